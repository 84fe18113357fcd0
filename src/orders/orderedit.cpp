#include "orders/orderedit.h"

#include "books/accounts.h"
#include "books/books.h"
#include "books/buckets.h"
#include "books/journal.h"
#include "books/stock.h"
#include "books/tickets.h"
#include "data/clock.h"
#include "data/dates.h"
#include "data/session.h"
#include "orders/orderstate.h"
#include "orders/returns.h"

#include <algorithm>
#include <functional>


namespace wd::orders {

using namespace Qt::StringLiterals;

namespace {

const QString kOrderGone = u"没有找到该订单，可能已被删除！！"_s;
const QString kPrepaidShort = u"预付款金额不足！！"_s;

QVariant nullNumber() { return QVariant(QMetaType(QMetaType::Double)); }

QList<QSqlRecord> storedLines(QSqlDatabase db, const QString& number)
{
    Sql q(db, u"select * from 产品销售开票 where 单据编号=:单据编号 order by id"_s, {{u"单据编号"_s, number}});
    return q.all();
}

qint64 whole(Money m) { return m.units() / Money::kScale; }

}  // namespace

QString linesVersion(const QList<QSqlRecord>& lines)
{
    QStringList parts;
    for (const QSqlRecord& l : lines) {
        QStringList f;
        for (const char* c : {"id", "事件号", "收款事件号", "交款完毕", "收款方式", "实付货款", "回单登记", "发货完毕", "已发数量",
                              "发货单号", "数量", "应付货款", "产品名称"})
            f << l.value(QString::fromUtf8(c)).toString();
        parts << f.join(u'|');
    }
    return parts.join(u';');
}

namespace {

QString versionOf(const QList<QSqlRecord>& lines) { return linesVersion(lines); }

// The events that booked the order (its save and its collections), newest first; empty when a
// line was booked before events were recorded.
QList<qint64> bookingEvents(const QList<QSqlRecord>& lines)
{
    QList<qint64> events;
    for (const QSqlRecord& l : lines) {
        if (l.value(u"事件号"_s).isNull())
            return {};
        for (const char* c : {"事件号", "收款事件号"}) {
            const QVariant v = l.value(QString::fromUtf8(c));
            if (!v.isNull() && !events.contains(v.toLongLong()))
                events << v.toLongLong();
        }
    }
    std::sort(events.begin(), events.end(), std::greater<>());
    return events;
}

// The collections of the order booked as events, newest first.
QList<qint64> collectionEvents(const QList<QSqlRecord>& lines)
{
    QList<qint64> events;
    for (const QSqlRecord& l : lines) {
        const QVariant v = l.value(u"收款事件号"_s);
        if (!v.isNull() && !events.contains(v.toLongLong()))
            events << v.toLongLong();
    }
    std::sort(events.begin(), events.end(), std::greater<>());
    return events;
}

}  // namespace

void reverseUnrecorded(QSqlDatabase db, const QList<QSqlRecord>& lines, const EditedOrder& old, bool ticketRecycling,
                       QStringList& notices)
{
    const qint64 oldCustomer = lines.first().value(u"客户编号"_s).toLongLong();
    const QString oldKind = lines.first().value(u"收款方式"_s).toString();
    Money oldAmount, oldQuantity, pointsBack;
    bool cashCounted = false;
    bool ticketsUsed = false;
    for (const QSqlRecord& l : lines) {
        const qint64 id = l.value(u"id"_s).toLongLong();
        const QString product = l.value(u"产品名称"_s).toString();
        const Money q = Money::fromDb(l.value(u"数量"_s));
        const Money due = Money::fromDb(l.value(u"应付货款"_s));
        const QString lineKind = l.value(u"收款方式"_s).toString();
        const bool paid = l.value(u"交款完毕"_s).toInt() != 0;
        const QString customerName = l.value(u"客户姓名"_s).toString();
        oldAmount += due;
        oldQuantity += q;
        // Stock back to the warehouse the line took it from, by the rule it was taken by.
        books::adjustProductStock(db, l.value(u"库房名称"_s).toString(), product, q, books::MissingStockRow::Leave);
        // Buckets taken back at delivery: out of the stock of the bucket product they went into.
        Sql intake(db, u"select 数量,库房名称,产品名称 from 空桶入库明细表 where 订水单据编号=:订水单据编号 and 销售开票id=:销售开票id"_s,
                   {{u"订水单据编号"_s, old.orderNumber}, {u"销售开票id"_s, id}});
        for (const QSqlRecord& row : intake.all()) {
            const qint64 n = row.value(0).toLongLong();
            if (n == 0)
                continue;
            if (row.value(2).toString().trimmed().isEmpty())
                notices << u"空桶名称为空，空桶库存会出现一条无产品名称的空桶"_s;
            books::adjustBucketStock(db, row.value(2).toString(), row.value(1).toString(), -n);
        }
        sqlRun(db, u"delete from 空桶入库明细表 where 订水单据编号=:订水单据编号 and 销售开票id=:销售开票id"_s,
               {{u"订水单据编号"_s, old.orderNumber}, {u"销售开票id"_s, id}});
        // Rented and lent buckets were booked under the bucket product, not the water.
        const QString bucket = l.value(u"回桶名称"_s).toString();
        if (!bucket.trimmed().isEmpty()) {
            for (const char* table : {"欠桶", "欠桶明细表", "出租桶", "出租桶明细"})
                sqlRun(db, u"delete from %1 where 单据编号=:单据编号 and 产品名称=:产品名称"_s.arg(QString::fromUtf8(table)),
                       {{u"单据编号"_s, old.orderNumber}, {u"产品名称"_s, bucket}});
        }
        if (!paid)
            continue;
        if (lineKind == QString::fromUtf8(kTickets)) {
            books::payInTickets(db, oldCustomer, customerName, product, -whole(q), ticketRecycling);
            ticketsUsed = true;
        } else if (lineKind == QString::fromUtf8(kCard)) {
            books::adjustCardBalance(db, oldCustomer, customerName, product, whole(q));
        }
        // Collection added the amount received to the points, once per order for cash (every
        // line carries the whole amount); a prepaid order's points came at entry.
        if (lineKind == QString::fromUtf8(kCash)) {
            if (!cashCounted)
                pointsBack += Money::fromDb(l.value(u"实付货款"_s));
            cashCounted = true;
        } else if (lineKind != QString::fromUtf8(kPrepaid)) {
            pointsBack += due;
        }
    }
    // Only the money its collection booked: another document may carry the same number.
    sqlRun(db, u"delete from 费用登记表 where 单据编号=:单据编号 and 事件号 is null and 资金名称 in ('送水收款','租桶押金')"_s,
           {{u"单据编号"_s, old.orderNumber}});
    if (ticketsUsed)
        books::reopenTicketsOfOrder(db, old.orderNumber);

    // 10. The old order's share of the customer's totals.
    const Money oldTaken = oldKind == QString::fromUtf8(kPrepaid) ? oldAmount : Money();
    if (oldCustomer > 0)
        sqlRun(db,
               u"update 客户资料 set 订水总数量=coalesce(订水总数量,0)-:订水总数量,订水总金额=coalesce(订水总金额,0)-:订水总金额,"
               "订水总次数=coalesce(订水总次数,0)-1,预付款剩余=coalesce(预付款剩余,0)+:修改前用预付款,积分=coalesce(积分,0)-:积分 where id=:id"_s,
               {{u"订水总数量"_s, whole(oldQuantity)},
                {u"订水总金额"_s, oldAmount},
                {u"修改前用预付款"_s, oldTaken},
                {u"积分"_s, oldTaken},
                {u"id"_s, oldCustomer}});
    if (oldCustomer > 0) {
        const books::Subject who{oldCustomer, {}, {}, 0};
        books::recordCount(db, books::Book::OrderQuantity, who, -whole(oldQuantity));
        books::recordMove(db, books::Book::OrderAmount, who, -oldAmount);
        books::recordCount(db, books::Book::OrderVisits, who, -1);
        books::recordMove(db, books::Book::Prepaid, who, oldTaken);
        books::recordMove(db, books::Book::Points, who, -oldTaken);
    }
    if (oldCustomer > 0)
        books::adjustPoints(db, oldCustomer, -pointsBack);
    // 11.
    sqlRun(db, u"delete from 产品销售开票 where 单据编号=:单据编号"_s, {{u"单据编号"_s, old.orderNumber}});
}

std::optional<EditedOrder> OrderEditService::read(const QString& orderNumber) const
{
    const QList<QSqlRecord> lines = storedLines(db_, orderNumber);
    if (lines.isEmpty())
        return std::nullopt;
    const QSqlRecord& first = lines.first();
    EditedOrder o;
    o.orderNumber = orderNumber;
    o.customerId = first.value(u"客户编号"_s).toLongLong();
    o.worker = first.value(u"配送工"_s).toString();
    o.deliveryRemark = first.value(u"发货备注"_s).toString();
    o.paymentKind = first.value(u"收款方式"_s).toString();
    o.orderTime = first.value(u"时间"_s).toString();
    o.orderDate = dates::parseDate(first.value(u"购物日期"_s).toString());
    o.saleType = first.value(u"销售类型"_s).toString();
    o.address = first.value(u"地址"_s).toString();
    o.warehouse = first.value(u"库房名称"_s).toString();
    const QVariant interval = first.value(u"订水间隔天数"_s);
    if (!interval.isNull() && !interval.toString().isEmpty())
        o.interval = interval;
    for (const QSqlRecord& r : lines) {
        const QString recording = r.value(u"录音文件"_s).toString();
        if (!o.recordingFile && !recording.isEmpty())
            o.recordingFile = recording;
        EditedOrder::Line l;
        l.product = r.value(u"产品名称"_s).toString();
        l.productType = r.value(u"产品类型"_s).toString();
        l.quantity = Money::fromDb(r.value(u"数量"_s));
        l.unitPrice = Money::fromDb(r.value(u"销售单价"_s));
        l.amount = Money::fromDb(r.value(u"应付货款"_s));
        l.commission = Money::fromDb(r.value(u"提成"_s)).toString();
        if (!r.value(u"原价"_s).isNull())
            l.originalPrice = Money::fromDb(r.value(u"原价"_s));
        o.quantity += l.quantity;
        o.amount += l.amount;
        o.lines << l;
    }
    if (o.paymentKind == QString::fromUtf8(kPrepaid))
        o.prepaidTaken = o.amount;
    o.version = versionOf(lines);
    return o;
}

void OrderEditService::fillBasket(const QString& key, const EditedOrder& o) const
{
    const Status s = inTransaction(db_, [&] {
        sqlRun(db_, u"delete from 销售临时表 where 电话号码=:电话号码"_s, {{u"电话号码"_s, key}});
        for (const EditedOrder::Line& l : o.lines)
            sqlRun(db_,
                   u"insert into 销售临时表 (电话号码,产品名称,数量,总金额,提成,销售单价,产品类型,应付货款,原价) "
                   "values (:电话号码,:产品名称,:数量,:总金额,:提成,:销售单价,:产品类型,:应付货款,:原价)"_s,
                   {{u"电话号码"_s, key},
                    {u"产品名称"_s, l.product},
                    {u"数量"_s, l.quantity.toString()},
                    {u"总金额"_s, l.amount.toString()},
                    {u"提成"_s, l.commission},
                    {u"销售单价"_s, l.unitPrice.toString()},
                    {u"产品类型"_s, l.productType},
                    {u"应付货款"_s, l.amount},
                    {u"原价"_s, l.originalPrice ? l.originalPrice->toDb() : nullNumber()}});
    });
    if (!s)
        throw SqlError(s.message);
}

bool OrderEditService::daySettled(const EditedOrder& order) const
{
    return sqlScalar(db_, u"select count(*) from 结帐总表 where 日期>=:从 and 日期<:到"_s,
                     {{u"从"_s, dates::isoDate(order.orderDate)}, {u"到"_s, dates::isoDate(order.orderDate.addDays(1))}})
               .toLongLong()
           > 0;
}

EditResult OrderEditService::save(OrderEntry& entry, const EditedOrder& old, const OrderInput& input) const
{
    EditResult r;
    const auto refuse = [&r](const QString& text) {
        r.status = Status::failure(text);
        return r;
    };
    OrderInput in = input;
    if (in.paymentKind.isEmpty())
        in.paymentKind = entry.paymentKind();
    const QString kind = in.paymentKind;
    const bool prepaid = kind == QString::fromUtf8(kPrepaid);

    // 1. to 5.: the fields, and what the stored order allows.
    if (const Status s = entry.checkInput(in); !s)
        return refuse(s.message);
    QList<QSqlRecord> stored;
    CheckedBasket basket;
    try {
        stored = storedLines(db_, old.orderNumber);
        basket = entry.checkBasket(kind);
    } catch (const Refusal& e) {
        return refuse(e.text());
    } catch (const SqlError& e) {
        return refuse(QString::fromUtf8(kEditFailed) + e.text());
    }
    if (stored.isEmpty())
        return refuse(kOrderGone);
    QList<LineFacts> facts;
    for (const QSqlRecord& l : stored)
        facts << lineFacts(l);
    if (const QString m = editRefusal(facts); !m.isEmpty())
        return refuse(m);
    if (in.worker.isEmpty() && !in.pickup)
        return refuse(u"请选择配送工！！"_s);
    // The customer's own rules, as order entry holds them (the empty address among them).
    if (const Status s = OrderEntry::checkCustomerFields(in); !s)
        return refuse(s.message);
    if (in.warehouse.isEmpty())
        return refuse(u"请填写库房信息！！"_s);
    // An edit that empties the basket would delete the order and book a visit with nothing in it.
    if (basket.lines.isEmpty())
        return refuse(u"请输入订水内容！！"_s);
    // 8. the balance shown, with what the old order took back in.
    if (prepaid && Money::parse(in.prepaidShown).value_or(Money()) < basket.total - old.prepaidTaken)
        return refuse(kPrepaidShort);

    const QDateTime now = Clock::instance().now();
    const QDate orderDate = in.appointment ? in.appointmentDate : old.orderDate;
    const bool ships = stationShips();
    const EntryState state = entryState(kind, in.pickup, ships);
    const bool checkStock = Session::current().station.stockWarning.isEmpty()
                            || Session::current().station.stockWarning == u"提示"_s;
    const bool ticketRecycling = Session::current().business.ticketRecycling == u"是"_s;
    in.recordingFile = old.recordingFile;
    r.checksPassed = true;
    r.orderDate = orderDate;

    QStringList notices;
    r.status = inTransaction(db_, QString::fromUtf8(kEditFailed), [&] {
        notices.clear();
        // The order as stored now, under the write lock.
        const QList<QSqlRecord> lines = storedLines(db_, old.orderNumber);
        if (lines.isEmpty())
            throw Refusal(kOrderGone);
        QList<LineFacts> nowFacts;
        for (const QSqlRecord& l : lines)
            nowFacts << lineFacts(l);
        if (const QString m = editRefusal(nowFacts); !m.isEmpty())
            throw Refusal(m);
        // Another desk collected, shipped or edited the order since the window showed it.
        if (versionOf(lines) != old.version)
            throw Refusal(QString::fromUtf8(kChangedMeanwhile));

        // 9. Reverse what the old order booked: its collections and its save, each exactly as
        // recorded. Lines booked before events were recorded are reversed line by line.
        if (!bookingEvents(lines).isEmpty()) {
            // Returns and refunds since the save changed its lines: they go first.
            for (qint64 e : eventsOfOrder(db_, old.orderNumber))
                books::undoEvent(db_, e);
        } else {
            // Saved before events were recorded: collections booked since are undone as recorded,
            // then the lines as they were before them are reversed one by one.
            for (qint64 e : collectionEvents(lines))
                books::undoEvent(db_, e);
            reverseUnrecorded(db_, storedLines(db_, old.orderNumber), old, ticketRecycling, notices);
        }
        books::beginEvent(db_, u"修改订单"_s, old.orderNumber);
        // The settled figures of the order's day no longer hold: that day is to be settled again.
        sqlRun(db_, u"update 结帐总表 set 需要重新结帐=1 where 日期>=:从 and 日期<:到"_s,
               {{u"从"_s, dates::isoDate(old.orderDate)}, {u"到"_s, dates::isoDate(old.orderDate.addDays(1))}});


        // 12. A stock warning; the save goes on.
        if (checkStock) {
            if (const QString m = entry.stockCheck(in.warehouse, basket.lines); !m.isEmpty())
                notices << m;
        }
        // 13. to 17.: the new order, written as order entry writes one, under the same number,
        // date and time; the prepaid balance is checked against what is stored now.
        const Money spent = prepaid ? basket.total : Money();
        // The balance as stored now, with the old order's share given back above.
        if (prepaid) {
            const Money balance = entry.customerId() > 0 ? Money::fromDb(sqlScalar(db_, u"select 预付款剩余 from 客户资料 where id=:id"_s,
                                                                                   {{u"id"_s, entry.customerId()}}))
                                                         : Money();
            if (balance < spent)
                throw Refusal(kPrepaidShort);
        }
        const qint64 customerId = entry.writeCustomer(
            entry.customerId(), in, CustomerChange{basket.wholeQuantity(), basket.total, 1, spent, entry.customerRate()});
        const LineStamp stamp{old.orderNumber, orderDate, now, old.orderTime,
                              old.interval.isValid() ? old.interval : QVariant(QMetaType(QMetaType::LongLong))};
        const WrittenLines written = entry.writeLines(in, kind, basket.lines, customerId, stamp);
        if (!state.paid) {
            for (qsizetype i = 0; i < basket.lines.size(); ++i)
                notices << QString::fromUtf8(kBackToUnshipped);
        }
        if (in.smsWorker)
            entry.queueSms(in.worker, written.smsText);
        sqlRun(db_, u"update 客户资料 set 最后订水时间=:最后订水时间 where id=:id"_s,
               {{u"最后订水时间"_s, dates::isoDate(now.date())}, {u"id"_s, customerId}});
    });
    if (r.status) {
        r.notices = notices;
        r.status.message = QString::fromUtf8(kEditSaved);
    }
    return r;
}

}  // namespace wd::orders
