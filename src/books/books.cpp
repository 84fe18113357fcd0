/*
 * Shared ledger helpers: money rows in 费用登记表, per-day numbering counters in 编号计数 and event keys
 * unique in a given column. They run on the caller's connection; money rows are tagged with the
 * current journal event.
 */
#include "books/books.h"

#include "books/journal.h"
#include "data/clock.h"
#include "data/sql.h"

using namespace Qt::StringLiterals;

namespace wd::books {

namespace {

// A typed null string, so the column gets NULL rather than empty text.
QVariant textOrNull(const QString& s) { return s.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(s); }

}  // namespace

qint64 addMoneyRow(QSqlDatabase db, const MoneyRow& row)
{
    // Checked only in debug builds; a release build stores any kind text.
    Q_ASSERT(row.kind == QLatin1String(kIncome) || row.kind == QLatin1String(kExpense));
    Sql q(db, u"insert into 费用登记表 (资金名称,金额,经手人,时间,资金类型,录入类型,单据编号,开票id,备注,事件号) "
                             "values (:资金名称,:金额,:经手人,:时间,:资金类型,:录入类型,:单据编号,:开票id,:备注,:事件号)"_s,
          {{u"资金名称"_s, row.name},
           {u"金额"_s, row.amount},
           {u"经手人"_s, row.handler},
           {u"时间"_s, row.time},
           {u"资金类型"_s, row.kind},
           {u"录入类型"_s, row.entryKind},
           {u"单据编号"_s, textOrNull(row.documentNumber)},
           {u"开票id"_s, row.lineId ? QVariant(row.lineId) : QVariant(QMetaType(QMetaType::LongLong))},
           {u"备注"_s, textOrNull(row.remark)},
           {u"事件号"_s, currentEvent(db)}});
    q.run();
    // The new row's id, which the header calls 编号.
    return q.lastInsertId().toLongLong();
}

qint64 takeDayCounter(QSqlDatabase db, const QString& kind, const QDate& day, qint64 floor)
{
    const QString d = day.toString(u"yyyy-MM-dd"_s);
    const qint64 last = sqlScalar(db, u"select 值 from 编号计数 where 类型=:类型 and 日期=:日期"_s, {{u"类型"_s, kind}, {u"日期"_s, d}})
                            .toLongLong();
    // The next number is one past the larger of the stored value and floor: stored 5 with floor
    // 100 gives 101, stored 120 gives 121; a day with no row reads 0 and gives floor+1.
    const qint64 next = qMax(last, floor) + 1;
    // Update first; the row for this kind and day is inserted only when the update changed none.
    if (sqlRun(db, u"update 编号计数 set 值=:值 where 类型=:类型 and 日期=:日期"_s, {{u"值"_s, next}, {u"类型"_s, kind}, {u"日期"_s, d}}) == 0)
        sqlRun(db, u"insert into 编号计数 (类型,日期,值) values (:类型,:日期,:值)"_s, {{u"类型"_s, kind}, {u"日期"_s, d}, {u"值"_s, next}});
    return next;
}

QString newEventNumber(QSqlDatabase db, const QString& table, const QString& column)
{
    // table and column are names fixed in the calling code, never typed text.
    const QString taken = u"select count(*) from %1 where %2=:key"_s.arg(table, column);
    // Starts at the program clock in milliseconds; when key K is already held in the column it
    // tries K+1, and so on until one is free.
    qint64 key = Clock::instance().msecsSinceEpoch();
    for (;;) {
        const QString text = QString::number(key);
        if (sqlScalar(db, taken, {{u"key"_s, text}}).toLongLong() == 0)
            return text;
        ++key;
    }
}

}  // namespace wd::books
