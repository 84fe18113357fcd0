/*
 * Carries out the ledger's reads and writes on 费用登记表 and the two category tables with
 * parameterised SQL. query and total build their conditions with the same whereOf, so the sum
 * covers the same conditions as the list. Each write runs in inTransaction, where a Refusal thrown
 * inside ends the write with that text as the failure. Manual rows are added through
 * books::addMoneyRow. Changes and deletes first read the row's 录入类型 to tell manual rows from
 * business rows.
 */
#include "finance/ledger.h"

#include "books/books.h"
#include "data/dates.h"
#include "data/referencelists.h"

#include <QPair>

namespace wd::ledger {

namespace {

// Each category table's single column has the table's own name, so this string is spliced into the
// statements as both; it is always one of two fixed names, never text the user typed.
QString categoryTable(Side side) { return side == Side::Income ? u"收入类别"_s : u"支出类别"_s; }

const QString kGone = u"该记录已不存在！！"_s;
const QString kTicketRepayment = u"水票销售签单还款"_s;

// The statement text and its values for a filter, from "where 1=1" on.
struct Where {
    QString text;
    QList<QPair<QString, QVariant>> values;
};

Where whereOf(const Filter& f)
{
    // Starting from 1=1 lets each condition be appended with a leading "and" no matter which
    // conditions came before it.
    Where w{u" where 1=1"_s, {}};
    if (!f.kind.isEmpty()) {
        w.text += u" and 资金类型=:资金类型"_s;
        w.values.append({u"资金类型"_s, f.kind});
    }
    if (f.name) {
        w.text += u" and 资金名称=:资金名称"_s;
        w.values.append({u"资金名称"_s, *f.name});
    }
    if (f.handler) {
        w.text += u" and 经手人=:经手人"_s;
        w.values.append({u"经手人"_s, *f.handler});
    }
    // A period is applied only when both ends are set; one end alone is ignored.
    if (f.from && f.to) {
        // Half-open: the last day is in whatever time of day a business row carries.
        const dates::DayRange range = dates::dayRange(*f.from, *f.to);
        w.text += u" and 时间>=:sj1 and 时间<:sj2"_s;
        w.values.append({u"sj1"_s, range.from});
        w.values.append({u"sj2"_s, range.to});
    }
    return w;
}

Sql& bound(Sql& q, const Where& w)
{
    // Values are bound by name after the statement is built, so no filter text is spliced into the
    // SQL. Returning q lets callers chain rowSet() or scalar().
    for (const auto& [name, value] : w.values)
        q.bind(name, value);
    return q;
}

}  // namespace

QString kindText(Side side) { return QString::fromUtf8(side == Side::Income ? books::kIncome : books::kExpense); }

QStringList categories(QSqlDatabase db, Side side)
{
    const QString table = categoryTable(side);
    QStringList names = sqlColumn(db, u"select "_s + table + u" from "_s + table + u" order by rowid"_s);
    // Rows whose name is null or empty are left out of the offered list.
    names.removeAll(QString());
    return names;
}

QStringList handlerNames(QSqlDatabase db) { return workerNames(db); }

std::optional<StoredRow> loadRow(QSqlDatabase db, qint64 id)
{
    Sql q(db, u"select * from 费用登记表 where 编号=:编号"_s, {{u"编号"_s, id}});
    const RowSet rows = q.rowSet();
    // An unknown 编号 gives no rows, and so no StoredRow.
    if (rows.isEmpty())
        return std::nullopt;
    StoredRow r;
    r.id = id;
    r.name = rows.value(0, u"资金名称"_s).toString();
    r.kind = rows.value(0, u"资金类型"_s).toString();
    r.entryKind = rows.value(0, u"录入类型"_s).toString();
    r.handler = rows.value(0, u"经手人"_s).toString();
    r.remark = rows.value(0, u"备注"_s).toString();
    r.documentNumber = rows.value(0, u"单据编号"_s).toString();
    r.amount = Money::fromDb(rows.value(0, u"金额"_s));
    r.date = dates::parseDate(rows.value(0, u"时间"_s).toString());
    return r;
}

Status saveManual(QSqlDatabase db, Side side, const ManualEntry& entry, qint64 id, qint64* newId)
{
    if (entry.name.trimmed().isEmpty())
        return Status::failure(u"请选择资金名称"_s);
    if (entry.amountText.trimmed().isEmpty())
        return Status::failure(u"请填写金额"_s);
    if (entry.handler.trimmed().isEmpty())
        return Status::failure(u"请填写经手人"_s);
    // The column would take any text, so the amount is read here or refused.
    std::optional<Money> amount = Money::parse(entry.amountText);
    if (!amount)
        return Status::failure(u"金额必须是数字！！"_s);
    // Zero passes on both sides; only a negative income is refused.
    if (side == Side::Income && amount->isNegative())
        return Status::failure(u"收入金额不能小于0"_s);
    // An expense is stored below zero; the clerk may type what was paid, 50 as well as -50.
    if (side == Side::Expense && *amount > Money())
        amount = -*amount;
    const QDate date = entry.date.isValid() ? entry.date : QDate();
    if (!date.isValid())
        return Status::failure(u"请选择时间"_s);

    return inTransaction(db, [&] {
        // Id 0 means a new row: it is added as a manual row of this side, and its new 编号 is passed
        // back.
        if (id == 0) {
            books::MoneyRow row;
            row.name = entry.name.trimmed();
            row.kind = kindText(side);
            row.amount = *amount;
            row.handler = entry.handler.trimmed();
            row.time = date;
            row.entryKind = QString::fromUtf8(books::kManual);
            row.remark = entry.remark;
            const qint64 added = books::addMoneyRow(db, row);
            if (newId)
                *newId = added;
            return;
        }
        // Only a row entered by hand is changed, and only while it still exists.
        const QVariant entryKind = Sql(db, u"select 录入类型 from 费用登记表 where 编号=:编号"_s, {{u"编号"_s, id}}).scalar();
        if (!entryKind.isValid())
            throw Refusal(kGone);
        if (entryKind.toString() != QString::fromUtf8(books::kManual))
            throw Refusal(u"该记录是业务自动产生的不能修改！！"_s);
        // The update leaves 录入类型, 单据编号 and 编号 as they are, and it stores an empty remark as NULL.
        sqlRun(db,
               u"update 费用登记表 set 资金名称=:资金名称,金额=:金额,经手人=:经手人,时间=:时间,资金类型=:资金类型,"
               "备注=:备注 where 编号=:编号"_s,
               {{u"资金名称"_s, entry.name.trimmed()},
                {u"金额"_s, *amount},
                {u"经手人"_s, entry.handler.trimmed()},
                {u"时间"_s, date},
                {u"资金类型"_s, kindText(side)},
                {u"备注"_s, entry.remark.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(entry.remark)},
                {u"编号"_s, id}});
    });
}

RowSet query(QSqlDatabase db, const Filter& filter)
{
    const Where w = whereOf(filter);
    // Entry order puts the newest 编号 first; otherwise rows sort by 单据编号, with 编号 breaking ties.
    const QString order = filter.byEntryOrder ? u" order by 编号 desc"_s : u" order by 单据编号, 编号"_s;
    Sql q(db, u"select * from 费用登记表"_s + w.text + order);
    return bound(q, w).rowSet();
}

Money total(QSqlDatabase db, const Filter& filter)
{
    const Where w = whereOf(filter);
    Sql q(db, u"select sum(金额) from 费用登记表"_s + w.text);
    return Money::fromDb(bound(q, w).scalar());
}

Status checkEditable(QSqlDatabase db, qint64 id)
{
    // Unlike the writes, this runs outside inTransaction, so an SqlError is caught here and
    // returned as a failure.
    try {
        const std::optional<StoredRow> row = loadRow(db, id);
        if (!row)
            return Status::failure(kGone);
        if (row->entryKind != QString::fromUtf8(books::kManual))
            return Status::failure(u"该记录是业务自动产生的不能修改！！"_s);
        return Status::success();
    } catch (const SqlError& e) {
        return Status::failure(e.text());
    }
}

Status deleteRow(QSqlDatabase db, qint64 id)
{
    return inTransaction(db, [&] {
        const std::optional<StoredRow> row = loadRow(db, id);
        if (!row)
            throw Refusal(kGone);
        // Of the business rows, only a ticket sale repayment may be deleted.
        if (row->entryKind != QString::fromUtf8(books::kManual)) {
            if (row->name != kTicketRepayment)
                throw Refusal(u"该记录是业务自动产生的不能删除！！"_s);
            // The repayment comes off the ticket sale it paid, in the same transaction as the
            // delete, so that it can never be taken off twice.
            sqlRun(db, u"update 水票销售明细 set 实付货款=coalesce(实付货款,0)-:本次支付 where id=:id"_s,
                   {{u"本次支付"_s, row->amount}, {u"id"_s, row->documentNumber.toLongLong()}});
        }
        // The ledger row is deleted last, so a failing update above never reaches the delete.
        sqlRun(db, u"delete from 费用登记表 where 编号=:编号"_s, {{u"编号"_s, id}});
    });
}

QList<QPair<qint64, QString>> categoryRows(QSqlDatabase db, Side side)
{
    const QString table = categoryTable(side);
    Sql q(db, u"select rowid, "_s + table + u" from "_s + table + u" order by rowid"_s);
    const RowSet rows = q.rowSet();
    QList<QPair<qint64, QString>> out;
    for (int i = 0; i < rows.count(); ++i)
        out.append({rows.value(i, 0).toLongLong(), rows.value(i, 1).toString()});
    return out;
}

Status saveCategory(QSqlDatabase db, Side side, qint64 rowid, const QString& name, qint64* rowidOut)
{
    const QString text = name.trimmed();
    if (text.isEmpty())
        return Status::failure(u"请填写类别名称"_s);
    const QString table = categoryTable(side);
    return inTransaction(db, [&] {
        // Counts the other rows that already carry the trimmed name. Renaming a row to its own
        // name passes because its own rowid is excluded.
        const int same = sqlScalar(db, u"select count(*) from "_s + table + u" where "_s + table +
                                           u"=:名称 and rowid<>:rowid"_s,
                                   {{u"名称"_s, text}, {u"rowid"_s, rowid}})
                             .toInt();
        if (same > 0)
            throw Refusal(u"该类别已经存在！！"_s);
        if (rowid == 0) {
            Sql q(db, u"insert into "_s + table + u" ("_s + table + u") values (:名称)"_s, {{u"名称"_s, text}});
            q.run();
            if (rowidOut)
                *rowidOut = q.lastInsertId().toLongLong();
            return;
        }
        // If no row was updated, the category was deleted in the meantime, and this is reported as
        // the record being gone.
        if (sqlRun(db, u"update "_s + table + u" set "_s + table + u"=:名称 where rowid=:rowid"_s,
                   {{u"名称"_s, text}, {u"rowid"_s, rowid}}) == 0)
            throw Refusal(kGone);
        if (rowidOut)
            *rowidOut = rowid;
    });
}

Status deleteCategory(QSqlDatabase db, Side side, qint64 rowid)
{
    const QString table = categoryTable(side);
    return inTransaction(db, [&] {
        // A rowid that is no longer present deletes nothing and still succeeds. Ledger rows keep
        // their 资金名称, since they store the name text and not the rowid.
        sqlRun(db, u"delete from "_s + table + u" where rowid=:rowid"_s, {{u"rowid"_s, rowid}});
    });
}

}  // namespace wd::ledger
