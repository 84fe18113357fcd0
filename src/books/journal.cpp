/*
 * Keeps the books' event journal: each booking gets an event row in 账簿事件, and every balance move
 * is written to 账簿变动 under it. Rows an event changes or deletes are saved as typed JSON in 账簿行记录
 * so they can be restored. currentEvent links these: one event number is cached per connection and
 * transaction serial, so each write in one transaction shares it, and beginEvent replaces the
 * cached entry. undoEvent first refuses when a later event still in force depends on the target.
 * It then opens an undo event, restores the saved rows, deletes the added rows and reverses every
 * recorded move.
 */
#include "books/journal.h"

#include "books/accounts.h"
#include "books/buckets.h"
#include "books/stock.h"
#include "books/tickets.h"
#include "data/clock.h"
#include "data/dates.h"
#include "data/session.h"
#include "data/sql.h"
#include "data/transactionserial.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

using namespace Qt::StringLiterals;

namespace wd::books {

namespace {

// The cached event of one connection, valid only while transactionSerial still returns the same
// transaction.
struct OpenEvent {
    quint64 transaction = 0;
    qint64 event = 0;
};

// Per connection, the event of its open transaction (a second desk in a test runs on another thread).
QHash<QString, OpenEvent>& openEvents()
{
    // Keyed by connection name and shared across threads, so every access goes through
    // openEventsLock.
    static QHash<QString, OpenEvent> events;
    return events;
}
QMutex& openEventsLock()
{
    static QMutex m;
    return m;
}

qint64 takeEvent(QSqlDatabase db)
{
    // The kind is written as '' so that nameEvent's coalesce(类型,'')='' filter still matches until
    // the operation names the event.
    Sql q(db, u"insert into 账簿事件 (类型,时间,操作员) values ('',:时间,:操作员)"_s,
          {{u"时间"_s, dates::isoDateTime(Clock::instance().now())}, {u"操作员"_s, Session::current().operatorName}});
    q.run();
    // The new event number is the row id the insert just created.
    return q.lastInsertId().toLongLong();
}

// The 客户资料 column behind each per-customer book; the other books return empty and are never passed
// here.
QString customerColumn(Book b)
{
    switch (b) {
    case Book::OrderQuantity:
        return u"订水总数量"_s;
    case Book::OrderAmount:
        return u"订水总金额"_s;
    case Book::OrderVisits:
        return u"订水总次数"_s;
    case Book::Points:
        return u"积分"_s;
    case Book::Prepaid:
        return u"预付款剩余"_s;
    default:
        return {};
    }
}

}  // namespace

// These are the names stored in 账簿变动.账目, and moveBack matches them back to books, so renaming one
// cuts it off from its past moves.
QString bookName(Book book)
{
    switch (book) {
    case Book::OrderQuantity:
        return u"客户累计数量"_s;
    case Book::OrderAmount:
        return u"客户累计金额"_s;
    case Book::OrderVisits:
        return u"客户累计次数"_s;
    case Book::Points:
        return u"积分"_s;
    case Book::Prepaid:
        return u"预付款剩余"_s;
    case Book::Card:
        return u"水卡余额"_s;
    case Book::Tickets:
        return u"水票余额"_s;
    case Book::TicketStock:
        return u"水票库存"_s;
    case Book::ProductStock:
        return u"商品库存"_s;
    case Book::BucketStock:
        return u"空桶库存"_s;
    case Book::RentalOut:
        return u"租桶未还"_s;
    case Book::RentalDeposit:
        return u"租桶押金"_s;
    case Book::LoanOut:
        return u"欠桶未还"_s;
    }
    // Reached only for a value outside the enum.
    return {};
}

// moveBack scans this list to turn a stored 账目 name back into a Book, so a book left out here
// cannot be reversed through the generic branch.
const QList<Book>& allBooks()
{
    static const QList<Book> all = {Book::OrderQuantity, Book::OrderAmount, Book::OrderVisits, Book::Points,
                                    Book::Prepaid,       Book::Card,        Book::Tickets,     Book::TicketStock,
                                    Book::ProductStock,  Book::BucketStock, Book::RentalOut,   Book::RentalDeposit,
                                    Book::LoanOut};
    return all;
}

qint64 currentEvent(QSqlDatabase db)
{
    // A serial of 0 means no transaction is open, so each call takes an event of its own and
    // nothing is cached.
    const quint64 tx = transactionSerial(db);
    if (tx == 0)
        return takeEvent(db);
    {
        const QMutexLocker lock(&openEventsLock());
        const OpenEvent e = openEvents().value(db.connectionName());
        // A cached entry from an earlier transaction on this connection has a different serial and
        // is not reused.
        if (e.transaction == tx)
            return e.event;
    }
    // The lock is not held here, so the insert runs without blocking other connections. The entry
    // is written afterwards.
    const qint64 event = takeEvent(db);
    const QMutexLocker lock(&openEventsLock());
    openEvents().insert(db.connectionName(), {tx, event});
    return event;
}

void describeEvent(QSqlDatabase db, const QString& kind, const QString& document, const QString& settings)
{
    // Empty document or settings are bound as typed NULL, so the columns hold NULL and not ''.
    sqlRun(db, u"update 账簿事件 set 类型=:类型,单据编号=:单据编号,设置=:设置 where 事件号=:事件号"_s,
           {{u"类型"_s, kind},
            {u"单据编号"_s, document.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(document)},
            {u"设置"_s, settings.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(settings)},
            {u"事件号"_s, currentEvent(db)}});
}

void nameEvent(QSqlDatabase db, const QString& kind)
{
    // Changes only an event that is still unnamed, so an operation that named the event first,
    // such as a collection, keeps its kind.
    sqlRun(db, u"update 账簿事件 set 类型=:类型 where 事件号=:事件号 and coalesce(类型,'')=''"_s,
           {{u"类型"_s, kind}, {u"事件号"_s, currentEvent(db)}});
}

void recordMove(QSqlDatabase db, Book book, const Subject& s, Money delta)
{
    // A zero move writes nothing, so the audit sum is unchanged and an undo has nothing to
    // reverse.
    if (delta.isZero())
        return;
    const QVariant noText(QMetaType(QMetaType::QString));
    const QVariant noId(QMetaType(QMetaType::LongLong));
    sqlRun(db, u"insert into 账簿变动 (事件号,账目,客户编号,名称,库房名称,记录id,变动) "
               "values (:事件号,:账目,:客户编号,:名称,:库房名称,:记录id,:变动)"_s,
           {{u"事件号"_s, currentEvent(db)},
            {u"账目"_s, bookName(book)},
            {u"客户编号"_s, s.customer ? QVariant(s.customer) : noId},
            {u"名称"_s, s.name.isNull() ? noText : QVariant(s.name)},
            {u"库房名称"_s, s.warehouse.isNull() ? noText : QVariant(s.warehouse)},
            {u"记录id"_s, s.row ? QVariant(s.row) : noId},
            {u"变动"_s, qint64(delta.units())}});
}

void recordCustomerAsStored(QSqlDatabase db, qint64 customerId)
{
    // Worked example: stored points 30, with moves already summing to 25, gives a move of 5.
    // Afterwards the sum of moves equals the stored figure for each of the five books.
    for (Book b : {Book::OrderQuantity, Book::OrderAmount, Book::OrderVisits, Book::Points, Book::Prepaid}) {
        const Money stored = Money::fromDb(
            sqlScalar(db, u"select %1 from 客户资料 where id=:id"_s.arg(customerColumn(b)), {{u"id"_s, customerId}}));
        const Money moved = Money::fromUnits(
            sqlScalar(db, u"select coalesce(sum(变动),0) from 账簿变动 where 账目=:账目 and 客户编号=:客户编号"_s,
                      {{u"账目"_s, bookName(b)}, {u"客户编号"_s, customerId}})
                .toLongLong());
        recordMove(db, b, {customerId, {}, {}, 0}, stored - moved);
    }
}

}  // namespace wd::books

namespace wd::books {

namespace {

// Both undoEvent and kInForce treat this kind as marking an undo event, which can never be undone
// itself.
const QString kUndoKind = u"撤销"_s;

// An event in force: not undone and not an undo.
const char* kInForce = "e.撤销事件号 is null and e.类型<>'撤销'";

// Saves every column with its type marked, so putBack can restore it. Integers become "#" plus
// their digits, so values above the 2^53 precision of JSON numbers survive. Doubles stay JSON
// numbers, NULL stays null, and all other values become "$" plus their text.
QJsonObject rowAsJson(QSqlDatabase db, const QString& table, qint64 rowid)
{
    // table is a name fixed in the calling code, never typed text.
    Sql q(db, u"select * from \"%1\" where rowid=:id"_s.arg(table), {{u"id"_s, rowid}});
    const auto rows = q.all();
    QJsonObject o;
    // A missing row gives an empty object, and keep then saves nothing.
    if (rows.isEmpty())
        return o;
    const QSqlRecord& r = rows.first();
    for (int i = 0; i < r.count(); ++i) {
        const QVariant v = r.value(i);
        if (v.isNull())
            o.insert(r.fieldName(i), QJsonValue::Null);
        else if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
            o.insert(r.fieldName(i), QString::number(v.toLongLong()).prepend(u'#'));  // exact integers
        else if (v.typeId() == QMetaType::Double)
            o.insert(r.fieldName(i), v.toDouble());
        else
            o.insert(r.fieldName(i), QJsonValue(u"$"_s + v.toString()));
    }
    return o;
}

// Reverses rowAsJson's marks. Null becomes a NULL string, a number becomes a double, "#12" becomes
// the integer 12, and "$abc" becomes the text "abc".
QVariant fromJson(const QJsonValue& v)
{
    if (v.isNull())
        return QVariant(QMetaType(QMetaType::QString));
    if (v.isDouble())
        return v.toDouble();
    const QString s = v.toString();
    if (s.startsWith(u'#'))
        return s.mid(1).toLongLong();
    return s.mid(1);
}

void keep(QSqlDatabase db, const QString& table, qint64 rowid, const char* action)
{
    const QJsonObject row = rowAsJson(db, table, rowid);
    // A row that no longer exists is not saved, so the undo has nothing to restore for it.
    if (row.isEmpty())
        return;
    sqlRun(db, u"insert into 账簿行记录 (事件号,表名,行id,动作,内容) values (:事件号,:表名,:行id,:动作,:内容)"_s,
           {{u"事件号"_s, currentEvent(db)},
            {u"表名"_s, table},
            {u"行id"_s, rowid},
            {u"动作"_s, QString::fromUtf8(action)},
            {u"内容"_s, QString::fromUtf8(QJsonDocument(row).toJson(QJsonDocument::Compact))}});
}

// A "删" snapshot is inserted again under its old rowid. Any other snapshot overwrites the live
// row's columns in place.
void putBack(QSqlDatabase db, const QString& table, qint64 rowid, const QString& action, const QString& content)
{
    // Each saved column is written back, 事件号 included, so a restored row carries the event that
    // originally added it.
    const QJsonObject row = QJsonDocument::fromJson(content.toUtf8()).object();
    QStringList columns, marks;
    QList<QVariant> values;
    for (auto it = row.begin(); it != row.end(); ++it) {
        // On a server rowid is a stored column of the row; it is bound on its own below.
        if (it.key() == u"rowid"_s)
            continue;
        columns << u"\"%1\""_s.arg(it.key());
        values << fromJson(it.value());
    }
    // Through the statement helper: each engine gets its own placeholders.
    for (qsizetype i = 0; i < columns.size(); ++i)
        marks << (action == u"删"_s ? u":c%1"_s.arg(i) : columns.at(i) + u"=:c%1"_s.arg(i));
    Sql q(db, action == u"删"_s
                  ? u"insert into \"%1\" (rowid,%2) values (:rowid,%3)"_s.arg(table, columns.join(u','), marks.join(u','))
                  : u"update \"%1\" set %2 where rowid=:rowid"_s.arg(table, marks.join(u',')));
    q.bind(u"rowid"_s, rowid);
    for (qsizetype i = 0; i < values.size(); ++i)
        q.bind(u"c%1"_s.arg(i), values.at(i));
    q.run();
}

// The stored balance of a move moved back by delta, as a move of the current event.
void moveBack(QSqlDatabase db, const QSqlRecord& m)
{
    // The row's own fields are read as text or number. The NULL check happens later, when the
    // Subject is built.
    const QString book = m.value(u"账目"_s).toString();
    const qint64 customer = m.value(u"客户编号"_s).toLongLong();
    const QString name = m.value(u"名称"_s).toString();
    const QString warehouse = m.value(u"库房名称"_s).toString();
    const qint64 row = m.value(u"记录id"_s).toLongLong();
    const Money back = -Money::fromUnits(m.value(u"变动"_s).toLongLong());
    const auto customerName = [&] {
        return sqlScalar(db, u"select 客户姓名 from 客户资料 where id=:id"_s, {{u"id"_s, customer}}).toString();
    };
    if (book == bookName(Book::Points)) {
        adjustPoints(db, customer, back);
    } else if (book == bookName(Book::Prepaid)) {
        adjustPrepaidBalance(db, customer, back);
    } else if (book == bookName(Book::Card)) {
        // Card, ticket and bucket books hold whole counts, so the stored units are divided by
        // Money::kScale. For example, a recorded move of 3 counts comes back as -3.
        adjustCardBalance(db, customer, customerName(), name, back.units() / Money::kScale);
    } else if (book == bookName(Book::Tickets)) {
        adjustTicketBalance(db, customer, customerName(), name, back.units() / Money::kScale);
    } else if (book == bookName(Book::TicketStock)) {
        adjustTicketStock(db, name, back.units() / Money::kScale);
    } else if (book == bookName(Book::ProductStock)) {
        adjustProductStock(db, warehouse, name, back);
    } else if (book == bookName(Book::BucketStock)) {
        adjustBucketStock(db, name, warehouse, back.units() / Money::kScale);
    } else {
        QString sql;
        if (book == bookName(Book::OrderQuantity))
            sql = u"update 客户资料 set 订水总数量=coalesce(订水总数量,0)+:v where id=:id"_s;
        else if (book == bookName(Book::OrderAmount))
            sql = u"update 客户资料 set 订水总金额=coalesce(订水总金额,0)+:v where id=:id"_s;
        else if (book == bookName(Book::OrderVisits))
            sql = u"update 客户资料 set 订水总次数=coalesce(订水总次数,0)+:v where id=:id"_s;
        else if (book == bookName(Book::RentalOut))
            sql = u"update 出租桶 set 未还数量=coalesce(未还数量,0)+:v where id=:id"_s;
        else if (book == bookName(Book::RentalDeposit))
            sql = u"update 出租桶 set 收取押金=coalesce(收取押金,0)+:v where id=:id"_s;
        else if (book == bookName(Book::LoanOut))
            sql = u"update 欠桶 set 未还数量=coalesce(未还数量,0)+:v where id=:id"_s;
        else
            throw SqlError(u"未知账目：%1"_s.arg(book));
        // Deposit and order amount are money and are bound at full precision with toDb. The other
        // books in this branch are counts and are bound as whole numbers.
        const bool count = book != bookName(Book::RentalDeposit) && book != bookName(Book::OrderAmount);
        sqlRun(db, sql, {{u"v"_s, count ? QVariant(qint64(back.units() / Money::kScale)) : back.toDb()},
                         {u"id"_s, row ? row : customer}});
        // Name and warehouse are rebuilt as NULL when they were stored as NULL, so the reversing
        // move is kept under the same subject as the original.
        const Subject s{customer, m.value(u"名称"_s).isNull() ? QString() : name,
                        m.value(u"库房名称"_s).isNull() ? QString() : warehouse, row};
        // This branch updates the table directly, so it records the reversing move itself.
        for (Book b : allBooks())
            if (bookName(b) == book)
                recordMove(db, b, s, back);
    }
}

// Fills in the in-force filter and the quoted table name. A query with no match gives a null min,
// which reads as 0, and refuseFor lets 0 pass.
qint64 laterEvent(QSqlDatabase db, const QString& sql, qint64 event, const QString& table = {})
{
    QString text = sql;
    text.replace(u"$IN_FORCE"_s, QString::fromUtf8(kInForce));
    if (!table.isEmpty())
        text.replace(u"$TABLE"_s, u"\"%1\""_s.arg(table));
    return sqlScalar(db, text, {{u"E"_s, event}}).toLongLong();
}

}  // namespace

// The event is taken outside the cache check, so it is always new even when the transaction
// already has one. The cache entry is then replaced, so later moves in the same transaction carry
// this event.
qint64 beginEvent(QSqlDatabase db, const QString& kind, const QString& document, const QString& settings)
{
    const quint64 tx = transactionSerial(db);
    const qint64 event = takeEvent(db);
    if (tx != 0) {
        const QMutexLocker lock(&openEventsLock());
        openEvents().insert(db.connectionName(), {tx, event});
    }
    describeEvent(db, kind, document, settings);
    return event;
}

void keepRow(QSqlDatabase db, const QString& table, qint64 rowid) { keep(db, table, rowid, "改"); }

// The snapshot must be saved before the delete, because rowAsJson cannot read a row once it is
// gone.
void dropRow(QSqlDatabase db, const QString& table, qint64 rowid)
{
    keep(db, table, rowid, "删");
    sqlRun(db, u"delete from \"%1\" where rowid=:id"_s.arg(table), {{u"id"_s, rowid}});
}

// undoEvent deletes the rows it finds by 事件号 only in these tables, and checks only these tables
// for later changes to rows the event added.
const QStringList& eventTables()
{
    static const QStringList tables = {u"费用登记表"_s, u"出租桶"_s,         u"出租桶明细"_s,     u"回收桶"_s,
                                       u"欠桶"_s,       u"欠桶明细表"_s,     u"还桶"_s,           u"空桶入库明细表"_s,
                                       u"空桶出库明细表"_s, u"水票销售明细"_s, u"水票跟踪"_s,     u"产品销售开票"_s,
                                       u"水票回收表"_s, u"欠桶转借表"_s,
                                       u"水卡销售明细"_s, u"预付款流水帐"_s, u"积分兑换记录"_s, u"饮水机租借表"_s,
                                       u"饮水机租借明细表"_s, u"饮水机归还明细表"_s, u"饮水机清洗记录表"_s};
    return tables;
}

qint64 rowEvent(QSqlDatabase db, const QString& table, qint64 rowid, const QString& keyColumn)
{
    // table and keyColumn are names fixed in the calling code, never typed text.
    Sql q(db, u"select 事件号,%1 from \"%2\" where rowid=:id"_s.arg(keyColumn.isEmpty() ? u"1"_s : keyColumn, table),
          {{u"id"_s, rowid}});
    const auto found = q.all();
    if (found.isEmpty())
        throw Refusal(u"该记录已经不存在，请重新查询！！"_s);
    if (found.first().value(0).isNull() || found.first().value(1).toString().trimmed().isEmpty())
        throw Refusal(u"该数据为老数据，无法删除！！"_s);
    return found.first().value(0).toLongLong();
}

QString eventText(QSqlDatabase db, qint64 event)
{
    Sql q(db, u"select 类型,单据编号 from 账簿事件 where 事件号=:e"_s, {{u"e"_s, event}});
    const auto rows = q.all();
    QString what = rows.isEmpty() ? QString() : rows.first().value(0).toString();
    if (!rows.isEmpty() && !rows.first().value(1).toString().isEmpty())
        what += u" "_s + rows.first().value(1).toString();
    // Worked example: event 12 of kind 水票销售 for document A1 reads "事件12（水票销售 A1）". With neither
    // field set it reads "事件12".
    return what.trimmed().isEmpty() ? u"事件%1"_s.arg(event) : u"事件%1（%2）"_s.arg(event).arg(what.trimmed());
}

void undoEvent(QSqlDatabase db, qint64 event)
{
    // All three refusals happen before anything is written, so a refused undo changes nothing.
    Sql find(db, u"select 类型,单据编号,撤销事件号 from 账簿事件 where 事件号=:e"_s, {{u"e"_s, event}});
    const auto found = find.all();
    if (found.isEmpty())
        throw Refusal(u"没有找到该操作的记录，不能撤销！！"_s);
    if (!found.first().value(2).isNull())
        throw Refusal(u"该操作已经撤销！！"_s);
    if (found.first().value(0).toString() == kUndoKind)
        throw Refusal(u"撤销操作不能再撤销！！"_s);

    const auto refuseFor = [&](qint64 later) {
        if (later > 0)
            throw Refusal(u"%1之后的%2用到了它的结果，请先撤销%2！！"_s.arg(eventText(db, event), eventText(db, later)));
    };
    // A later event moved a rental or loan this one moved.
    refuseFor(laterEvent(db, u"select min(m2.事件号) from 账簿变动 m1 join 账簿变动 m2 on m2.记录id=m1.记录id "
                             "and (m2.账目=m1.账目 or (m1.账目 in ('租桶未还','租桶押金') and m2.账目 in ('租桶未还','租桶押金'))) "
                             "join 账簿事件 e on e.事件号=m2.事件号 where m1.事件号=:E and m1.记录id is not null "
                             "and m2.事件号>:E and $IN_FORCE"_s,
                         event));
    // A later event changed or deleted a row this one added or changed.
    for (const QString& t : eventTables())
        refuseFor(laterEvent(db, u"select min(r.事件号) from 账簿行记录 r join 账簿事件 e on e.事件号=r.事件号 "
                                 "where r.表名='%1' and r.事件号>:E and $IN_FORCE and r.行id in "
                                 "(select rowid from $TABLE where 事件号=:E)"_s.arg(t),
                             event, t));
    refuseFor(laterEvent(db, u"select min(r2.事件号) from 账簿行记录 r1 join 账簿行记录 r2 on r2.表名=r1.表名 and r2.行id=r1.行id "
                             "join 账簿事件 e on e.事件号=r2.事件号 where r1.事件号=:E and r2.事件号>:E and $IN_FORCE"_s,
                         event));
    // Numbered tickets: one it sold was used since, or one it used was sold again.
    refuseFor(laterEvent(db, u"select min(使用事件号) from 水票跟踪 where 事件号=:E and 使用事件号 is not null"_s, event));
    refuseFor(laterEvent(db, u"select min(coalesce(t2.事件号,-1)) from 水票跟踪 t1 join 水票跟踪 t2 on t2.水票号码=t1.水票号码 "
                             "and t2.消费时间 is null where t1.使用事件号=:E"_s,
                         event));

    // The undo is a separate event in the caller's transaction. Everything below is recorded under
    // it, not under the event being undone.
    const qint64 undo = beginEvent(db, kUndoKind, found.first().value(1).toString());
    sqlRun(db, u"update 账簿事件 set 撤销事件号=:u where 事件号=:e"_s, {{u"u"_s, undo}, {u"e"_s, event}});

    // Rows it changed or deleted, newest first, so that each ends as it was before the event.
    Sql kept(db, u"select 表名,行id,动作,内容 from 账簿行记录 where 事件号=:e order by id desc"_s, {{u"e"_s, event}});
    for (const QSqlRecord& k : kept.all())
        putBack(db, k.value(0).toString(), k.value(1).toLongLong(), k.value(2).toString(), k.value(3).toString());
    // Numbered tickets it used are open again.
    sqlRun(db, u"update 水票跟踪 set 消费时间=null,消费人=null,消费地址=null,单据编号=null,收票人=null,使用事件号=null "
               "where 使用事件号=:e"_s,
           {{u"e"_s, event}});
    // Rows it added.
    for (const QString& t : eventTables())
        sqlRun(db, u"delete from \"%1\" where 事件号=:e"_s.arg(t), {{u"e"_s, event}});
    // Every balance it moved, moved back by exactly as much.
    Sql moves(db, u"select * from 账簿变动 where 事件号=:e order by id desc"_s, {{u"e"_s, event}});
    for (const QSqlRecord& m : moves.all())
        moveBack(db, m);
}

}  // namespace wd::books
