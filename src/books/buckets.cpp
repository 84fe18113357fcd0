/*
 * Books buckets that customers hold: rentals with deposits in 出租桶, loans in 欠桶, and empty-bucket
 * stock per kind and warehouse in 空桶库存表, with their take-backs and returns. Each public move names
 * its journal event, writes the balance row and its history row tagged with the current event,
 * records the change through recordCount or recordMove keyed by row id, adds money rows through
 * addMoneyRow, and moves stock through receiveBuckets or issueBuckets, both of which change stock
 * through adjustBucketStock. The undo functions either hand a whole event to undoEvent or, for
 * rows with no event number, find rows by customer and time stamp and reverse each write by hand.
 * Times are cut to whole seconds so that the stamps stored match the ones looked up later.
 */
#include "books/buckets.h"

#include "books/journal.h"
#include "data/dates.h"
#include "data/sql.h"

using namespace Qt::StringLiterals;

namespace wd::books {

namespace {

// A typed null string, so the column gets NULL rather than empty text.
QVariant textOrNull(const QString& s) { return s.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(s); }

// Drops milliseconds: 10:15:30.750 becomes 10:15:30, so the stamp written and the stamp later
// searched for agree.
QDateTime wholeSeconds(const QDateTime& t) { return QDateTime(t.date(), QTime(t.time().hour(), t.time().minute(), t.time().second())); }

// The text form the undo functions compare with stored 时间 columns.
QString stamp(const QDateTime& t) { return dates::isoDateTime(t); }

// Remarks written on stock-out rows; undoRental reads them back to tell a hand-out from an
// exchange.
const QString kOutOfStock = u"手工空桶出租"_s;
const QString kLentFromStock = u"手工空桶借用"_s;
const QString kExchangeOut = u"空桶兑换出桶"_s;

// Adds the loan row, owing count, and its history row; only the history row keeps the warehouse.
// count may be negative, as settleExtraReturn passes one for surplus buckets. The new id is
// written to loanId when a pointer is given.
void addLoanRows(QSqlDatabase db, const BucketHolder& h, const QString& kind, qint64 count, const QDateTime& time,
                 const QString& orderNumber, const QString& warehouse, qint64* loanId)
{
    Sql loan(db, u"insert into 欠桶 (产品名称,客户编号,桶数,时间,单据编号,客户姓名,联系地址,联系电话,客户地区,未还数量,事件号) "
                 "values (:产品名称,:客户编号,:桶数,:时间,:单据编号,:客户姓名,:联系地址,:联系电话,:客户地区,:未还数量,:事件号)"_s,
             {{u"产品名称"_s, kind},
              {u"客户编号"_s, h.id},
              {u"桶数"_s, count},
              {u"时间"_s, time},
              {u"单据编号"_s, textOrNull(orderNumber)},
              {u"客户姓名"_s, h.name},
              {u"联系地址"_s, h.address},
              {u"联系电话"_s, h.phone},
              {u"客户地区"_s, h.region},
              {u"未还数量"_s, count}, {u"事件号"_s, currentEvent(db)}});
    loan.run();
    const qint64 id = loan.lastInsertId().toLongLong();
    // Journaled against the new row's id, the key the audit groups loans by.
    recordCount(db, Book::LoanOut, {h.id, kind, {}, id}, count);
    if (loanId)
        *loanId = id;
    sqlRun(db, u"insert into 欠桶明细表 (产品名称,客户编号,桶数,时间,单据编号,客户姓名,联系地址,联系电话,客户地区,库房名称,事件号) "
               "values (:产品名称,:客户编号,:桶数,:时间,:单据编号,:客户姓名,:联系地址,:联系电话,:客户地区,:库房名称,:事件号)"_s,
           {{u"产品名称"_s, kind},
            {u"客户编号"_s, h.id},
            {u"桶数"_s, count},
            {u"时间"_s, time},
            {u"单据编号"_s, textOrNull(orderNumber)},
            {u"客户姓名"_s, h.name},
            {u"联系地址"_s, h.address},
            {u"联系电话"_s, h.phone},
            {u"客户地区"_s, h.region},
            {u"库房名称"_s, textOrNull(warehouse)}, {u"事件号"_s, currentEvent(db)}});
}

// Builds a stock move with no order number or line id, so both are stored as NULL.
BucketStockMove stockMove(const QString& kind, const QString& warehouse, qint64 count, const QDateTime& time,
                          const QString& operatorName, const QString& remark)
{
    BucketStockMove m;
    m.kind = kind;
    m.warehouse = warehouse;
    m.count = count;
    m.time = time;
    m.operatorName = operatorName;
    m.remark = remark;
    return m;
}

// A money row with the ledger's default entry kind and no document number, line or remark unless
// the caller sets them.
MoneyRow bucketMoney(const char* name, const char* kind, Money amount, const QString& handler, const QVariant& time)
{
    MoneyRow row;
    row.name = QString::fromUtf8(name);
    row.kind = QString::fromUtf8(kind);
    row.amount = amount;
    row.handler = handler;
    row.time = time;
    return row;
}

}  // namespace

// A default-made holder comes back when the customer has no row.
BucketHolder bucketHolder(QSqlDatabase db, qint64 customerId)
{
    Sql q(db, u"select id,客户姓名,联系地址,联系电话,客户地区 from 客户资料 where id=:id"_s, {{u"id"_s, customerId}});
    const auto rows = q.all();
    BucketHolder h;
    if (rows.isEmpty())
        return h;
    const QSqlRecord& r = rows.first();
    h.id = r.value(0).toLongLong();
    h.name = r.value(1).toString();
    h.address = r.value(2).toString();
    h.phone = r.value(3).toString();
    h.region = r.value(4).toString();
    return h;
}

void adjustBucketStock(QSqlDatabase db, const QString& kind, const QString& warehouse, qint64 delta)
{
    // A kind left blank is one row of its own, however the blank came (NULL or empty text).
    const int changed = sqlRun(db, u"update 空桶库存表 set 数量=coalesce(数量,0)+:数量 where coalesce(产品名称,'')=:产品名称 and 库房名称=:库房名称"_s,
                               {{u"数量"_s, delta}, {u"产品名称"_s, kind.isNull() ? u""_s : kind}, {u"库房名称"_s, warehouse}});
    // No stock row yet for this kind and warehouse: one is inserted holding delta, which may be
    // negative.
    if (changed == 0)
        sqlRun(db, u"insert into 空桶库存表 (产品名称,库房名称,数量) values (:产品名称,:库房名称,:数量)"_s,
               {{u"产品名称"_s, kind.isNull() ? u""_s : kind}, {u"库房名称"_s, warehouse}, {u"数量"_s, delta}});
    recordCount(db, Book::BucketStock, {0, kind, warehouse, 0}, delta);
}

qint64 bucketStock(QSqlDatabase db, const QString& kind, const QString& warehouse)
{
    // Sums every row for the exact kind and warehouse; with no row the NULL sum reads as 0.
    return sqlScalar(db, u"select sum(数量) from 空桶库存表 where 产品名称=:产品名称 and 库房名称=:库房名称"_s,
                     {{u"产品名称"_s, kind}, {u"库房名称"_s, warehouse}})
        .toLongLong();
}

void receiveBuckets(QSqlDatabase db, const BucketStockMove& m)
{
    // The stock changes first, then the receipt history row is added; a line id of 0 is stored as
    // NULL.
    adjustBucketStock(db, m.kind, m.warehouse, m.count);
    sqlRun(db, u"insert into 空桶入库明细表 (产品名称,数量,时间,操作员,库房名称,入库备注,订水单据编号,销售开票id,事件号) "
               "values (:产品名称,:数量,:时间,:操作员,:库房名称,:入库备注,:订水单据编号,:销售开票id,:事件号)"_s,
           {{u"产品名称"_s, m.kind},
            {u"数量"_s, m.count},
            {u"时间"_s, m.time},
            {u"操作员"_s, m.operatorName},
            {u"库房名称"_s, m.warehouse},
            {u"入库备注"_s, m.remark},
            {u"订水单据编号"_s, textOrNull(m.orderNumber)},
            {u"销售开票id"_s, m.lineId ? QVariant(m.lineId) : QVariant(QMetaType(QMetaType::LongLong))}, {u"事件号"_s, currentEvent(db)}});
}

void issueBuckets(QSqlDatabase db, const BucketStockMove& m)
{
    // Subtracts count without checking what is on hand, so stock may fall below zero.
    adjustBucketStock(db, m.kind, m.warehouse, -m.count);
    sqlRun(db, u"insert into 空桶出库明细表 (产品名称,数量,时间,操作员,库房名称,出库备注,事件号) "
               "values (:产品名称,:数量,:时间,:操作员,:库房名称,:出库备注,:事件号)"_s,
           {{u"产品名称"_s, m.kind},
            {u"数量"_s, m.count},
            {u"时间"_s, m.time},
            {u"操作员"_s, m.operatorName},
            {u"库房名称"_s, m.warehouse},
            {u"出库备注"_s, m.remark}, {u"事件号"_s, currentEvent(db)}});
}

// Does not use the database; it only cuts the wanted time to whole seconds.
QDateTime newBucketEventTime(QSqlDatabase, const QDateTime& wanted) { return wholeSeconds(wanted); }

bool extraReturnsAllowed(QSqlDatabase db)
{
    // Reads 允许多返空桶 from the first row of 提成方式; any value other than "是", or no row, means no.
    return sqlScalar(db, u"select 允许多返空桶 from 提成方式"_s).toString() == u"是"_s;
}

RentalEvent rentBuckets(QSqlDatabase db, const Rental& r)
{
    // The event's name follows the source: a loan conversion, an exchange, or else a plain rental.
    nameEvent(db, r.source == RentalSource::Conversion ? u"欠桶转租桶"_s : r.source == RentalSource::Exchange ? u"空桶兑换"_s : u"租桶"_s);
    RentalEvent ev;
    ev.time = newBucketEventTime(db, r.time);
    const bool exchange = r.source == RentalSource::Exchange;
    // The rental row keeps a warehouse only for an exchange; the history row below keeps the
    // warehouse for every source.
    Sql rental(db, u"insert into 出租桶 (产品名称,客户编号,客户姓名,联系地址,联系电话,桶数,收取押金,客户地区,时间,未还数量,单据编号,库房名称,事件号) "
                   "values (:产品名称,:客户编号,:客户姓名,:联系地址,:联系电话,:桶数,:收取押金,:客户地区,:时间,:未还数量,:单据编号,:库房名称,:事件号)"_s,
               {{u"产品名称"_s, r.kind},
                {u"客户编号"_s, r.holder.id},
                {u"客户姓名"_s, r.holder.name},
                {u"联系地址"_s, r.holder.address},
                {u"联系电话"_s, r.holder.phone},
                {u"桶数"_s, r.count},
                {u"收取押金"_s, r.deposit},
                {u"客户地区"_s, r.holder.region},
                {u"时间"_s, ev.time},
                {u"未还数量"_s, r.count},
                {u"单据编号"_s, textOrNull(r.orderNumber)},
                {u"库房名称"_s, textOrNull(exchange ? r.warehouse : QString())}, {u"事件号"_s, currentEvent(db)}});
    rental.run();
    ev.rentalId = rental.lastInsertId().toLongLong();
    // Count and deposit are journaled against the new rental id, the key the audit groups rentals
    // by.
    recordCount(db, Book::RentalOut, {r.holder.id, r.kind, {}, ev.rentalId}, r.count);
    recordMove(db, Book::RentalDeposit, {r.holder.id, r.kind, {}, ev.rentalId}, r.deposit);
    sqlRun(db, u"insert into 出租桶明细 (产品名称,客户编号,客户姓名,联系地址,联系电话,桶数,收取押金,客户地区,时间,库房名称,单据编号,事件号) "
               "values (:产品名称,:客户编号,:客户姓名,:联系地址,:联系电话,:桶数,:收取押金,:客户地区,:时间,:库房名称,:单据编号,:事件号)"_s,
           {{u"产品名称"_s, r.kind},
            {u"客户编号"_s, r.holder.id},
            {u"客户姓名"_s, r.holder.name},
            {u"联系地址"_s, r.holder.address},
            {u"联系电话"_s, r.holder.phone},
            {u"桶数"_s, r.count},
            {u"收取押金"_s, r.deposit},
            {u"客户地区"_s, r.holder.region},
            {u"时间"_s, ev.time},
            {u"库房名称"_s, textOrNull(r.warehouse)},
            {u"单据编号"_s, textOrNull(r.orderNumber)}, {u"事件号"_s, currentEvent(db)}});
    // A money row only for a nonzero deposit. From an order it is dated by day and tied to the
    // order and its line; otherwise it carries the full stamp, which is how undoRental finds it
    // again.
    if (!r.deposit.isZero()) {
        const bool byOrder = r.source == RentalSource::Order;
        MoneyRow m = bucketMoney(kDepositTaken, kIncome, r.deposit, r.operatorName,
                                 byOrder ? QVariant(ev.time.date()) : QVariant(ev.time));
        if (byOrder) {
            m.documentNumber = r.orderNumber;
            m.lineId = r.lineId;
        }
        addMoneyRow(db, m);
    }
    // Only hand-outs and exchanges take buckets from stock; every other source issues none here.
    if (r.source == RentalSource::HandOut || exchange)
        issueBuckets(db, stockMove(r.kind, r.warehouse, r.count, ev.time, r.operatorName, exchange ? kExchangeOut : kOutOfStock));
    return ev;
}

// A positive event number finds the rental by event; otherwise by the exact time stamp. The first
// row by id is the one undone.
void undoRental(QSqlDatabase db, qint64 customerId, const QDateTime& time, const QString& operatorName,
                const QDateTime& now, qint64 event)
{
    const QString t = stamp(time);
    Sql find(db, event > 0 ? u"select id,产品名称,桶数,未还数量,收取押金,单据编号,库房名称,客户姓名,联系地址,联系电话,客户地区,事件号 "
                              "from 出租桶 where 客户编号=:客户编号 and 事件号=:事件号 order by id"_s
                           : u"select id,产品名称,桶数,未还数量,收取押金,单据编号,库房名称,客户姓名,联系地址,联系电话,客户地区,事件号 "
                              "from 出租桶 where 客户编号=:客户编号 and 时间=:时间 order by id"_s);
    find.bind(u"客户编号"_s, customerId);
    if (event > 0)
        find.bind(u"事件号"_s, event);
    else
        find.bind(u"时间"_s, t);
    const auto rows = find.all();
    if (rows.isEmpty())
        throw Refusal(u"该出租桶记录已经回收完毕，不能删除！！"_s);
    const QSqlRecord& r = rows.first();
    const qint64 id = r.value(0).toLongLong();
    const QString kind = r.value(1).toString();
    const qint64 count = r.value(2).toLongLong();
    // Refused once any bucket came back, when 未还数量 no longer equals 桶数, or when a take-back row
    // carries this rental's time as its 收押金时间.
    if (count != r.value(3).toLongLong()
        || sqlScalar(db, u"select count(*) from 回收桶 where 客户编号=:客户编号 and 收押金时间=:时间"_s,
                     {{u"客户编号"_s, customerId}, {u"时间"_s, t}}).toLongLong() > 0)
        throw Refusal(u"该出租桶记录已经有回收记录，不能删除，否则会出现数据错误！！"_s);
    const QString orderNumber = r.value(5).toString();

    // Where the buckets came from decides what undoing gives back.
    Sql issued(db, u"select 出库备注,库房名称 from 空桶出库明细表 where 时间=:时间 and 产品名称=:产品名称 and 出库备注 in (:a,:b)"_s,
               {{u"时间"_s, t}, {u"产品名称"_s, kind}, {u"a"_s, kOutOfStock}, {u"b"_s, kExchangeOut}});
    const auto issue = issued.all();
    // Rows without an event number, or from an order, are undone by hand below; the rest are
    // undone as a whole event, once the event is known not to be an exchange. Exchanges are
    // refused on both paths.
    if (r.value(11).isNull() || !orderNumber.isEmpty()) {
        if (!issue.isEmpty() && issue.first().value(0).toString() == kExchangeOut)
            throw Refusal(u"该出租桶记录由空桶对换产生，不能删除！！"_s);
    } else {
        // Booked with events: a hand-out or a loan turned into a rental is undone as it was booked.
        if (sqlScalar(db, u"select 类型 from 账簿事件 where 事件号=:e"_s, {{u"e"_s, r.value(11)}}).toString() == u"空桶兑换"_s)
            throw Refusal(u"该出租桶记录由空桶对换产生，不能删除！！"_s);
        undoEvent(db, r.value(11).toLongLong());
        return;
    }

    // The history row and the deposit row of this rental alone: rentals of one second (two
    // orders collected at once) share time, customer and kind, so the row is matched by its
    // order, event, count and deposit too, and only one row goes.
    const QVariant rentalEvent = r.value(11);
    // With no event the clause tests for NULL, and the 事件号 bind below is skipped.
    const QString sameEvent = rentalEvent.isNull() ? u"事件号 is null"_s : u"事件号=:事件号"_s;
    Sql history(db, u"select min(id),min(库房名称) from 出租桶明细 where 客户编号=:客户编号 and 时间=:时间 and 产品名称=:产品名称 "
                    "and coalesce(单据编号,'')=:单据编号 and 桶数=:桶数 and coalesce(收取押金,0)=:收取押金 and "_s + sameEvent,
                {{u"客户编号"_s, customerId}, {u"时间"_s, t}, {u"产品名称"_s, kind}, {u"单据编号"_s, orderNumber},
                 {u"桶数"_s, count}, {u"收取押金"_s, Money::fromDb(r.value(4))}});
    if (!rentalEvent.isNull())
        history.bind(u"事件号"_s, rentalEvent);
    const auto historyRows = history.all();
    const QVariant historyId = historyRows.isEmpty() ? QVariant() : historyRows.first().value(0);
    const QString histWarehouse = historyRows.isEmpty() ? QString() : historyRows.first().value(1).toString();
    // The rental row goes, and its journal is reversed with the negated count and deposit.
    sqlRun(db, u"delete from 出租桶 where id=:id"_s, {{u"id"_s, id}});
    recordCount(db, Book::RentalOut, {customerId, kind, {}, id}, -count);
    recordMove(db, Book::RentalDeposit, {customerId, kind, {}, id}, -Money::fromDb(r.value(4)));
    if (!historyId.isNull())
        sqlRun(db, u"delete from 出租桶明细 where id=:id"_s, {{u"id"_s, historyId}});
    // An order's deposit row was dated by day, so it is matched by day, order, amount and event,
    // and min(编号) removes a single row. Otherwise the row is matched by name and the full stamp
    // alone.
    if (!orderNumber.isEmpty()) {
        // An order's rental: its deposit row is keyed by the order and its line.
        Sql money(db, u"delete from 费用登记表 where 编号=(select min(编号) from 费用登记表 where 资金名称=:资金名称 "
                      "and 单据编号=:单据编号 and 金额=:金额 and 时间=:时间 and "_s + sameEvent + u")"_s,
                  {{u"资金名称"_s, kDepositTaken}, {u"单据编号"_s, orderNumber}, {u"金额"_s, Money::fromDb(r.value(4))},
                   {u"时间"_s, time.date()}});
        if (!rentalEvent.isNull())
            money.bind(u"事件号"_s, rentalEvent);
        money.run();
    } else {
        sqlRun(db, u"delete from 费用登记表 where 资金名称=:资金名称 and 时间=:时间"_s,
               {{u"资金名称"_s, kDepositTaken}, {u"时间"_s, t}});
    }
    // Buckets issued from stock go back to that warehouse, stamped now. Without an issue row or an
    // order, the rental came from a loan, and a loan is booked again under the rental's stamp and
    // the history row's warehouse.
    if (!issue.isEmpty()) {
        receiveBuckets(db, stockMove(kind, issue.first().value(1).toString(), count, now, operatorName, u"空桶出租删除"_s));
    } else if (orderNumber.isEmpty()) {
        // A rental made from a loan: the buckets are still out, owed again.
        BucketHolder h;
        h.id = customerId;
        h.name = r.value(7).toString();
        h.address = r.value(8).toString();
        h.phone = r.value(9).toString();
        h.region = r.value(10).toString();
        Sql loan(db, u"insert into 欠桶 (产品名称,客户编号,桶数,时间,客户姓名,联系地址,联系电话,客户地区,未还数量,库房名称,事件号) "
                     "values (:产品名称,:客户编号,:桶数,:时间,:客户姓名,:联系地址,:联系电话,:客户地区,:未还数量,:库房名称,:事件号)"_s,
                 {{u"产品名称"_s, kind}, {u"客户编号"_s, h.id}, {u"桶数"_s, count}, {u"时间"_s, t}, {u"客户姓名"_s, h.name},
                  {u"联系地址"_s, h.address}, {u"联系电话"_s, h.phone}, {u"客户地区"_s, h.region}, {u"未还数量"_s, count},
                  {u"库房名称"_s, textOrNull(histWarehouse)}, {u"事件号"_s, currentEvent(db)}});
        loan.run();
        recordCount(db, Book::LoanOut, {customerId, kind, {}, loan.lastInsertId().toLongLong()}, count);
    }
}

// The part of the deposit held that count buckets carry, out of those still outstanding: quotient
// and remainder are scaled apart so no product of held and count is formed, giving
// floor(held*count/outstanding). With 10000 units held, 3 out and 2 taken back: 3333*2 + 1*2/3 =
// 6666 units. Nothing outstanding or all taken back returns all held; no buckets return nothing.
Money refundableDeposit(Money held, qint64 outstanding, qint64 count)
{
    if (outstanding <= 0)
        return held;
    if (count <= 0)
        return Money();
    if (count >= outstanding)
        return held;
    return Money::fromUnits(held.units() / outstanding * count + (held.units() % outstanding) * count / outstanding);
}

QDateTime takeBackRental(QSqlDatabase db, const TakeBack& tb)
{
    nameEvent(db, u"租桶回收"_s);
    Sql find(db, u"select 产品名称,客户编号,客户姓名,联系地址,联系电话,客户地区,未还数量,收取押金,时间 from 出租桶 where id=:id"_s,
             {{u"id"_s, tb.rentalId}});
    const auto rows = find.all();
    if (rows.isEmpty())
        throw Refusal(u"请重新选择租桶记录"_s);
    const QSqlRecord& r = rows.first();
    const qint64 outstanding = r.value(6).toLongLong();
    const Money held = Money::fromDb(r.value(7));
    if (tb.count > outstanding)
        throw Refusal(u"回收桶数量大于租桶数量！！"_s);
    // When the count shown on screen differs from the stored one, another desk changed the rental
    // meanwhile.
    if (tb.shownOutstanding && *tb.shownOutstanding != outstanding)
        throw Refusal(u"数据已被其他操作员修改，请重新打开后再操作！！"_s);
    // Paying back more than the returned buckets' share of the deposit is refused.
    if (tb.depositReturned > refundableDeposit(held, outstanding, tb.count))
        throw Refusal(u"返回押金不能大于这些桶的押金！！"_s);
    // The deposit kept is what the clerk left, but never more than the deposit less what is paid back.
    const Money left = qMin(tb.depositLeft.value_or(held - tb.depositReturned), held - tb.depositReturned);
    if (left.isNegative())
        throw Refusal(u"还剩押金不能小于0！！"_s);
    const QString kind = r.value(0).toString();
    const QDateTime t = newBucketEventTime(db, tb.time);
    sqlRun(db, u"insert into 回收桶 (产品名称,客户编号,客户姓名,联系地址,联系电话,桶数,收取押金,客户地区,收押金时间,回收桶时间,收取租金,返还押金,库房名称,事件号) "
               "values (:产品名称,:客户编号,:客户姓名,:联系地址,:联系电话,:桶数,:收取押金,:客户地区,:收押金时间,:回收桶时间,:收取租金,:返还押金,:库房名称,:事件号)"_s,
           {{u"产品名称"_s, kind},
            {u"客户编号"_s, r.value(1).toLongLong()},
            {u"客户姓名"_s, r.value(2).toString()},
            {u"联系地址"_s, r.value(3).toString()},
            {u"联系电话"_s, r.value(4).toString()},
            {u"桶数"_s, tb.count},
            {u"收取押金"_s, held},
            {u"客户地区"_s, r.value(5).toString()},
            {u"收押金时间"_s, r.value(8).toString()},
            {u"回收桶时间"_s, t},
            {u"收取租金"_s, tb.rent},
            {u"返还押金"_s, tb.depositReturned},
            {u"库房名称"_s, tb.warehouse}, {u"事件号"_s, currentEvent(db)}});
    // A take-back of zero buckets, for deposit or rent alone, moves no stock.
    if (tb.count != 0)
        receiveBuckets(db, stockMove(kind, tb.warehouse, tb.count, t, tb.operatorName, u"租桶回收"_s));
    if (!tb.depositReturned.isZero())
        addMoneyRow(db, bucketMoney(kDepositReturned, kExpense, -tb.depositReturned, tb.operatorName, t));
    // The rent row is written every time, even for a rent of zero.
    addMoneyRow(db, bucketMoney(kRentCharged, kIncome, tb.rent, tb.operatorName, t));
    // The rental's deposit drops by held less left: with 30 held and 15 left, 15 comes off
    // although only 10 was paid back.
    sqlRun(db, u"update 出租桶 set 未还数量=未还数量-:桶数,收取押金=coalesce(收取押金,0)-:押金 where id=:id"_s,
           {{u"桶数"_s, tb.count}, {u"押金"_s, held - left}, {u"id"_s, tb.rentalId}});
    const qint64 holderId = r.value(1).toLongLong();
    recordCount(db, Book::RentalOut, {holderId, kind, {}, tb.rentalId}, -tb.count);
    // The journal moves by left less held, the same amount the update takes off.
    recordMove(db, Book::RentalDeposit, {holderId, kind, {}, tb.rentalId}, left - held);
    return t;
}

void undoTakeBack(QSqlDatabase db, qint64 customerId, const QDateTime& takeBackTime, const QString& operatorName,
                  const QDateTime& now, qint64 event)
{
    const QString t = stamp(takeBackTime);
    // With an event number the whole event is undone, once a take-back row for this customer and
    // event is known to exist.
    if (event > 0) {
        if (sqlScalar(db, u"select count(*) from 回收桶 where 客户编号=:客户编号 and 事件号=:事件号"_s,
                      {{u"客户编号"_s, customerId}, {u"事件号"_s, event}}).toLongLong() == 0)
            throw Refusal(u"该回收桶记录已经删除！！"_s);
        undoEvent(db, event);
        return;
    }
    Sql find(db, u"select 产品名称,桶数,收押金时间,返还押金,库房名称 from 回收桶 where 客户编号=:客户编号 and 回收桶时间=:时间"_s,
             {{u"客户编号"_s, customerId}, {u"时间"_s, t}});
    const auto rows = find.all();
    if (rows.isEmpty())
        throw Refusal(u"该回收桶记录已经删除！！"_s);
    const QSqlRecord& r = rows.first();
    const QString kind = r.value(0).toString();
    const qint64 count = r.value(1).toLongLong();
    // Normalized so the stored text matches the form of the rental's 时间 column.
    const QString rentalTime = dates::normalize(r.value(2).toString());
    const Money returned = Money::fromDb(r.value(3));
    const QString warehouse = r.value(4).toString();
    // The first rental of that second, kind and customer takes the buckets back.
    const QVariant rental = sqlScalar(db, u"select min(id) from 出租桶 where 客户编号=:客户编号 and 时间=:时间 and 产品名称=:产品名称"_s,
                                      {{u"客户编号"_s, customerId}, {u"时间"_s, rentalTime}, {u"产品名称"_s, kind}});
    if (rental.isNull())
        throw Refusal(u"该回收桶记录对应的出租记录已经删除，不能删除！！"_s);
    sqlRun(db, u"update 出租桶 set 未还数量=未还数量+:桶数,收取押金=coalesce(收取押金,0)+:押金 where id=:id"_s,
           {{u"桶数"_s, count}, {u"押金"_s, returned}, {u"id"_s, rental.toLongLong()}});
    recordCount(db, Book::RentalOut, {customerId, kind, {}, rental.toLongLong()}, count);
    recordMove(db, Book::RentalDeposit, {customerId, kind, {}, rental.toLongLong()}, returned);
    // The deposit-paid-back and rent rows are matched by name and the take-back stamp.
    for (const char* name : {kDepositReturned, kRentCharged})
        sqlRun(db, u"delete from 费用登记表 where 资金名称=:资金名称 and 时间=:时间"_s,
               {{u"资金名称"_s, name}, {u"时间"_s, t}});
    // Buckets received at the take-back leave stock again, stamped now and from the take-back's
    // warehouse.
    if (count != 0)
        issueBuckets(db, stockMove(kind, warehouse, count, now, operatorName, u"回收桶记录删除"_s));
    // Every take-back row of this customer at this stamp is removed.
    sqlRun(db, u"delete from 回收桶 where 客户编号=:客户编号 and 回收桶时间=:时间"_s, {{u"客户编号"_s, customerId}, {u"时间"_s, t}});
}

qint64 lendBuckets(QSqlDatabase db, const Loan& loan)
{
    nameEvent(db, u"借桶"_s);
    // The loan is stamped in whole seconds, and the same stamp goes on the stock-out row.
    const QDateTime t = newBucketEventTime(db, loan.time);
    qint64 id = 0;
    // The history row names the warehouse only when the buckets leave stock.
    addLoanRows(db, loan.holder, loan.kind, loan.count, t, loan.orderNumber, loan.fromStock ? loan.warehouse : QString(),
                &id);
    if (loan.fromStock)
        issueBuckets(db, stockMove(loan.kind, loan.warehouse, loan.count, t, loan.operatorName, kLentFromStock));
    return id;
}

void returnLoan(QSqlDatabase db, const LoanReturn& ret)
{
    nameEvent(db, u"还桶"_s);
    Sql find(db, u"select 产品名称,客户编号,客户姓名,联系地址,联系电话,客户地区,未还数量,单据编号,库房名称 from 欠桶 where id=:id"_s,
             {{u"id"_s, ret.loanId}});
    const auto rows = find.all();
    if (rows.isEmpty())
        throw Refusal(u"您没有选择借桶信息！！"_s);
    const QSqlRecord& r = rows.first();
    const qint64 owed = r.value(6).toLongLong();
    // Returning more than is still owed is refused.
    if (ret.count > owed)
        throw Refusal(u"本次还桶数量大于借桶数量！！"_s);
    const QString kind = r.value(0).toString();
    // The clerk's day with the current time of day in whole seconds: day d at 14:03:07.4 gives d
    // 14:03:07.
    const QDateTime t = newBucketEventTime(db, QDateTime(ret.day, wholeSeconds(ret.now).time()));
    sqlRun(db, u"insert into 还桶 (产品名称,客户编号,桶数,时间,单据编号,客户姓名,联系地址,联系电话,客户地区,库房名称,事件号) "
               "values (:产品名称,:客户编号,:桶数,:时间,:单据编号,:客户姓名,:联系地址,:联系电话,:客户地区,:库房名称,:事件号)"_s,
           {{u"产品名称"_s, kind},
            {u"客户编号"_s, r.value(1).toLongLong()},
            {u"桶数"_s, ret.count},
            {u"时间"_s, t},
            {u"单据编号"_s, r.value(7)},
            {u"客户姓名"_s, r.value(2).toString()},
            {u"联系地址"_s, r.value(3).toString()},
            {u"联系电话"_s, r.value(4).toString()},
            {u"客户地区"_s, r.value(5).toString()},
            {u"库房名称"_s, r.value(8)}, {u"事件号"_s, currentEvent(db)}});
    // The stock receipt is stamped with the full current time, not with t.
    receiveBuckets(db, stockMove(kind, ret.warehouse, ret.count, ret.now, ret.operatorName, u"欠桶归还"_s));
    sqlRun(db, u"update 欠桶 set 未还数量=未还数量-:桶数 where id=:id"_s, {{u"桶数"_s, ret.count}, {u"id"_s, ret.loanId}});
    recordCount(db, Book::LoanOut, {r.value(1).toLongLong(), kind, {}, ret.loanId}, -ret.count);
    // Read back after the update; a loan owing exactly 0 is dropped.
    if (sqlScalar(db, u"select 未还数量 from 欠桶 where id=:id"_s, {{u"id"_s, ret.loanId}}).toLongLong() == 0)
        dropRow(db, u"欠桶"_s, ret.loanId);
}

RentalEvent convertLoan(QSqlDatabase db, qint64 loanId, Money deposit, const QString& operatorName, const QDateTime& now)
{
    Sql find(db, u"select 产品名称,客户编号,客户姓名,联系地址,联系电话,客户地区,未还数量,库房名称 from 欠桶 where id=:id"_s,
             {{u"id"_s, loanId}});
    const auto rows = find.all();
    if (rows.isEmpty())
        throw Refusal(u"您没有选择借桶信息！！"_s);
    const QSqlRecord& r = rows.first();
    // A loan with nothing left owing, or with a surplus, cannot be turned into a rental.
    if (r.value(6).toLongLong() <= 0)
        throw Refusal(u"没有欠桶数据！！"_s);
    Rental rental;
    rental.holder = {r.value(1).toLongLong(), r.value(2).toString(), r.value(3).toString(), r.value(4).toString(),
                     r.value(5).toString()};
    rental.kind = r.value(0).toString();
    rental.count = r.value(6).toLongLong();  // what is still owed, not what was lent at first
    rental.deposit = deposit;
    rental.time = now;
    rental.warehouse = r.value(7).toString();
    rental.operatorName = operatorName;
    rental.source = RentalSource::Conversion;
    // As a conversion, rentBuckets takes no buckets from stock; they are already with the
    // customer.
    const RentalEvent ev = rentBuckets(db, rental);
    // Moved to zero, then dropped as kept, so that undoing the conversion brings the loan back.
    sqlRun(db, u"update 欠桶 set 未还数量=0 where id=:id"_s, {{u"id"_s, loanId}});
    // The loan's journal falls by the full count still owed, matching the update to 0.
    recordCount(db, Book::LoanOut, {rental.holder.id, rental.kind, {}, loanId}, -rental.count);
    dropRow(db, u"欠桶"_s, loanId);
    return ev;
}

// Applies buckets returned beyond those expected to the customer's loans of this kind, oldest
// first by time then id. A row already in surplus (owed below 0) is taken whole, which adds its
// surplus to extra; whatever remains becomes one new loan row owing a negative count. With rows
// owing -1 and 2 and extra 3: the first goes to 0 and extra becomes 4, the second goes to 0 and
// extra becomes 2, and a row owing -2 is added.
void settleExtraReturn(QSqlDatabase db, const BucketHolder& holder, const QString& kind, qint64 extra,
                       const QDateTime& time, const QString& orderNumber)
{
    if (extra <= 0)
        return;
    Sql loans(db, u"select id,未还数量 from 欠桶 where 客户编号=:客户编号 and 产品名称=:产品名称 order by 时间,id"_s,
              {{u"客户编号"_s, holder.id}, {u"产品名称"_s, kind}});
    for (const QSqlRecord& l : loans.all()) {
        if (extra <= 0)
            break;
        const qint64 owed = l.value(1).toLongLong();
        const qint64 take = owed < 0 ? owed : qMin(owed, extra);  // a surplus row joins the new one
        // A row owing nothing is left as it is.
        if (take == 0)
            continue;
        sqlRun(db, u"update 欠桶 set 未还数量=未还数量-:n where id=:id"_s, {{u"n"_s, take}, {u"id"_s, l.value(0).toLongLong()}});
        recordCount(db, Book::LoanOut, {holder.id, kind, {}, l.value(0).toLongLong()}, -take);
        extra -= take;
    }
    if (extra > 0)
        addLoanRows(db, holder, kind, -extra, time, orderNumber, QString(), nullptr);
}

// Rented buckets and deposits are summed over the customer's rentals, owed buckets over the loans;
// an aggregate always returns one row, and NULL sums read as 0.
BucketsOut bucketsOut(QSqlDatabase db, qint64 customerId)
{
    BucketsOut out;
    Sql q(db, u"select sum(未还数量),sum(收取押金) from 出租桶 where 客户编号=:客户编号"_s, {{u"客户编号"_s, customerId}});
    const auto rows = q.all();
    out.rented = rows.first().value(0).toLongLong();
    out.deposit = Money::fromDb(rows.first().value(1));
    out.owed = sqlScalar(db, u"select sum(未还数量) from 欠桶 where 客户编号=:客户编号"_s, {{u"客户编号"_s, customerId}})
                   .toLongLong();
    return out;
}

}  // namespace wd::books
