/*
 * Carries out the three take-backs of an order (return, refund, deletion) and the board's
 * pre-checks that decide whether each window may open. The pre-checks read the lines fresh and
 * apply orderstate's rules. Each take-back runs its step through inTransaction and re-reads the
 * lines with linesAsShown, throwing Refusal when they differ from the TakeBackOrder that read
 * produced, so callers read first and hand that same order back. Refund and deletion collect the
 * events that booked the order, refuse if one of them also touched another order, mark the settled
 * days they change, undo the events newest first and then begin an event of their own.
 */
#include "orders/returns.h"

#include "books/journal.h"
#include "books/stock.h"
#include "data/session.h"
#include "orders/orderedit.h"
#include "orders/orderentry.h"
#include "orders/orderstate.h"

#include <algorithm>
#include <functional>

namespace wd::orders {

using namespace Qt::StringLiterals;

namespace {

const QString kOrderGone = u"没有找到该订单，可能已被删除！！"_s;
const QString kUnbookedPayment = u"该订单收款时没有记账记录，不能自动退款，请修改订单！！"_s;

// Ordered by id, so every reader sees the lines in the same order.
QList<QSqlRecord> linesOf(QSqlDatabase db, const QString& number)
{
    Sql q(db, u"select * from 产品销售开票 where 单据编号=:单据编号 order by id"_s, {{u"单据编号"_s, number}});
    return q.all();
}

QList<LineFacts> factsOf(const QList<QSqlRecord>& lines)
{
    QList<LineFacts> facts;
    for (const QSqlRecord& l : lines)
        facts << lineFacts(l);
    return facts;
}

// The board's line, or the order's first line when the board named none.
std::optional<QSqlRecord> boardLine(const QList<QSqlRecord>& lines, qint64 lineId)
{
    for (const QSqlRecord& l : lines)
        if (lineId == 0 || l.value(u"id"_s).toLongLong() == lineId)
            return l;
    return std::nullopt;
}

// The order's lines as stored now, under the write lock, still as the window showed them.
QList<QSqlRecord> linesAsShown(QSqlDatabase db, const TakeBackOrder& order)
{
    // An empty result means the order was deleted after it was read, and a different version means
    // its lines changed. Either one refuses before this step writes anything.
    const QList<QSqlRecord> lines = linesOf(db, order.orderNumber);
    if (lines.isEmpty())
        throw Refusal(kOrderGone);
    if (linesVersion(lines) != order.version)
        throw Refusal(QString::fromUtf8(kChangedMeanwhile));
    return lines;
}

// Drops the fraction, since Money holds Money::kScale units per whole: a Money of three and a half
// gives 3.
qint64 whole(Money m) { return m.units() / Money::kScale; }

// An event undone for this order must not have booked another order's lines too.
void refuseIfSharedWithOtherOrders(QSqlDatabase db, qint64 event, const QString& number)
{
    // Adds up the two ways an event can reach another order. The first is as the 事件号 or 收款事件号 of a
    // line with another number; the second is as a book row record on a 产品销售开票 line outside this
    // order. Any total above zero refuses and names the event.
    const qint64 others =
        sqlScalar(db, u"select count(*) from 产品销售开票 where (事件号=:e or 收款事件号=:e) and 单据编号<>:bh"_s,
                  {{u"e"_s, event}, {u"bh"_s, number}})
            .toLongLong()
        + sqlScalar(db, u"select count(*) from 账簿行记录 where 事件号=:e and 表名='产品销售开票' and 行id not in "
                        "(select id from 产品销售开票 where 单据编号=:bh)"_s,
                    {{u"e"_s, event}, {u"bh"_s, number}})
              .toLongLong();
    if (others > 0)
        throw Refusal(u"%1还涉及其他订单，不能在这里撤销！！"_s.arg(books::eventText(db, event)));
}

// The settled days whose figures the take-back changes (the order's day, the days its undone
// events booked money on) are to be settled again.
void markDaysToSettleAgain(QSqlDatabase db, const QString& number, const QList<qint64>& events)
{
    // Collects days from the order's 购物日期 and from each event's 费用登记表 times, cut to their first
    // ten characters. Each day then marks the 结帐总表 rows from that day up to the next, so every
    // time within the day matches.
    QStringList days = sqlColumn(db, u"select distinct 购物日期 from 产品销售开票 where 单据编号=:bh"_s, {{u"bh"_s, number}});
    for (qint64 e : events)
        days << sqlColumn(db, u"select distinct substr(时间,1,10) from 费用登记表 where 事件号=:e"_s, {{u"e"_s, e}});
    days.removeDuplicates();
    for (const QString& day : days) {
        // left(10) keeps the date part of a date-time. A value that is not an ISO date marks
        // nothing.
        const QDate d = QDate::fromString(day.left(10), Qt::ISODate);
        if (d.isValid())
            sqlRun(db, u"update 结帐总表 set 需要重新结帐=1 where 日期>=:从 and 日期<:到"_s,
                   {{u"从"_s, d.toString(Qt::ISODate)}, {u"到"_s, d.addDays(1).toString(Qt::ISODate)}});
    }
}

bool stationRecycles() { return Session::current().business.ticketRecycling == u"是"_s; }

}  // namespace

QList<qint64> eventsOfOrder(QSqlDatabase db, const QString& number)
{
    // Keeps only events still in force: not undone themselves (撤销事件号 null) and not of type 撤销.
    // Sorting descending lets callers undo later events before earlier ones.
    const QStringList found = sqlColumn(
        db,
        u"select e.事件号 from 账簿事件 e where e.撤销事件号 is null and e.类型<>'撤销' and e.事件号 in ("
        "select 事件号 from 产品销售开票 where 单据编号=:bh union select 收款事件号 from 产品销售开票 where 单据编号=:bh "
        "union select r.事件号 from 账簿行记录 r where r.表名='产品销售开票' and r.行id in "
        "(select id from 产品销售开票 where 单据编号=:bh)) order by e.事件号 desc"_s,
        {{u"bh"_s, number}});
    QList<qint64> events;
    for (const QString& e : found)
        events << e.toLongLong();
    return events;
}

std::optional<TakeBackOrder> ReturnsService::read(const QString& orderNumber, qint64 boardLineId) const
{
    TakeBackOrder o;
    o.orderNumber = orderNumber;
    o.lines = linesOf(db_, orderNumber);
    if (o.lines.isEmpty())
        return std::nullopt;
    // When boardLineId names no line, the kind is taken from the first line.
    o.boardKind = boardLine(o.lines, boardLineId).value_or(o.lines.first()).value(u"收款方式"_s).toString();
    o.version = linesVersion(o.lines);
    return o;
}

QString ReturnsService::returnCheck(const QString& orderNumber, qint64 boardLineId) const
{
    if (orderNumber.isEmpty())
        return QString::fromUtf8(kChooseOrder);
    const QList<QSqlRecord> lines = linesOf(db_, orderNumber);
    const auto line = boardLine(lines, boardLineId);
    if (!line)
        return QString::fromUtf8(kChooseOrder);
    // With no board line named, the return window may open if any line passes. When a line is
    // named, only that line's own check counts.
    if (boardLineId == 0) {
        for (const QSqlRecord& l : lines)
            if (returnRefusal(lineFacts(l)).isEmpty())
                return {};
    }
    return returnRefusal(lineFacts(*line));
}

RefundOpening ReturnsService::refundCheck(const QString& orderNumber, qint64 boardLineId) const
{
    RefundOpening r;
    if (orderNumber.isEmpty()) {
        r.message = QString::fromUtf8(kChooseOrder);
        return r;
    }
    const QList<QSqlRecord> lines = linesOf(db_, orderNumber);
    const auto line = boardLine(lines, boardLineId);
    if (!line) {
        r.message = QString::fromUtf8(kChooseOrder);
        return r;
    }
    const LineFacts f = lineFacts(*line);
    // The board's own line is checked before the order as a whole. If it is unpaid, the refund is
    // refused. If it is a paid 预付款 line, the route is deletion with a note. Otherwise
    // refundRefusal over every line chooses between Refund and Refuse.
    if (!f.paid) {
        r.message = u"此单还未交款！！"_s;
        return r;
    }
    if (refundGoesToDeletion(f)) {
        r.route = RefundRoute::Delete;
        r.message = QString::fromUtf8(kPrepaidRefundIsDeletion);
        return r;
    }
    r.message = refundRefusal(factsOf(lines));
    r.route = r.message.isEmpty() ? RefundRoute::Refund : RefundRoute::Refuse;
    return r;
}

QString ReturnsService::deleteCheck(const QString& orderNumber, qint64 boardLineId) const
{
    if (orderNumber.isEmpty())
        return QString::fromUtf8(kChooseOrder);
    const QList<QSqlRecord> lines = linesOf(db_, orderNumber);
    const auto line = boardLine(lines, boardLineId);
    if (!line)
        return QString::fromUtf8(kChooseOrder);
    const QString m = deleteRefusal(factsOf(lines));
    // The board's own line is unpaid, another line of its order is paid.
    const LineFacts f = lineFacts(*line);
    // Example: in a two-line order, the board's line is unpaid while the other line is paid in
    // cash. The clerk gets kOtherLinesPaid instead of the general paid message. When the board's
    // own line is the paid one, the general message stays.
    if (!m.isEmpty() && boardLineId != 0 && m.startsWith(u"此项定单已经收款完毕"_s) && !(f.paid && f.kind != QString::fromUtf8(kPrepaid)))
        return QString::fromUtf8(kOtherLinesPaid);
    return m;
}

TakeBackResult ReturnsService::returnGoods(const TakeBackOrder& order, const QMap<qint64, qint64>& counts) const
{
    TakeBackResult r;
    for (auto it = counts.begin(); it != counts.end(); ++it) {
        // Negative counts return before the transaction, so checksPassed stays false. Zero counts
        // are allowed and just skip their line.
        if (it.value() < 0) {
            r.status = Status::failure(u"数量必须是数字！！"_s);
            return r;
        }
    }
    r.checksPassed = true;
    r.status = inTransaction(db_, QString::fromUtf8(kRefundFailed) + u"："_s, [&] {
        const QList<QSqlRecord> lines = linesAsShown(db_, order);
        int returned = 0;
        bool booked = false;
        for (const QSqlRecord& l : lines) {
            const qint64 id = l.value(u"id"_s).toLongLong();
            // A line with no entry in counts gets 0 and is skipped.
            const qint64 n = counts.value(id, 0);
            if (n == 0)
                continue;
            const LineFacts f = lineFacts(l);
            if (const QString m = returnRefusal(f); !m.isEmpty())
                throw Refusal(m);
            const qint64 shipped = whole(Money::fromDb(l.value(u"已发数量"_s)));
            // shipped is counted in whole buckets, so returning more than were delivered refuses.
            if (n > shipped)
                throw Refusal(QString::fromUtf8(kReturnAboveShipped));
            ++returned;
            // Returning exactly the shipped count is the full return. Anything less goes on to the
            // partial return below.
            if (n == shipped) {
                // The delivery did not happen: the line waits to be shipped again. Shipping moves
                // no book, so neither does this, and a refund may still undo the collection.
                sqlRun(db_, u"update 产品销售开票 set 已发数量=:sl,发货完毕=:wb,发货时间=:发货时间,发货单号=:发货单号 where id=:id"_s,
                       {{u"sl"_s, 0}, {u"wb"_s, false}, {u"发货时间"_s, QVariant(QMetaType(QMetaType::QString))},
                        {u"发货单号"_s, QVariant(QMetaType(QMetaType::QString))}, {u"id"_s, id}});
                continue;
            }
            // Part of the delivery comes back: the order keeps the rest. A paid line would need
            // its payment split, so it is refunded first.
            if (f.paid)
                throw Refusal(QString::fromUtf8(kPartReturnOfPaidLine));
            // The 退货 event begins and the order's day is marked once, at the first partial return.
            // Full returns on their own never begin an event.
            if (!booked) {
                books::beginEvent(db_, u"退货"_s, order.orderNumber);
                markDaysToSettleAgain(db_, order.orderNumber, {});
            }
            booked = true;
            books::keepRow(db_, u"产品销售开票"_s, id);
            const Money quantity = Money::fromDb(l.value(u"数量"_s));
            const Money due = Money::fromDb(l.value(u"应付货款"_s));
            // The line's amount is shared out by whole buckets. Example: due 50.00 over quantity
            // 10, returning 3, gives a share of 15.00 and leaves 35.00 on the line. A zero
            // quantity gives no share.
            const Money share = quantity.isZero() ? Money() : Money::fromUnits(due.units() * n / whole(quantity));
            const QString product = l.value(u"产品名称"_s).toString();
            const QString warehouse = l.value(u"库房名称"_s).toString();
            sqlRun(db_, u"update 产品销售开票 set 数量=数量-:n,已发数量=已发数量-:n,应付货款=:应付货款 where id=:id"_s,
                   {{u"n"_s, n}, {u"应付货款"_s, due - share}, {u"id"_s, id}});
            // The stock goes back only where the order's save took it.
            const QVariant saved = l.value(u"事件号"_s);
            // A line saved without an event is judged by whether the warehouse has a stock row for
            // the product. A line with an event is judged by whether that save moved this
            // product's stock in this warehouse.
            const bool stockTaken =
                saved.isNull()
                    ? books::productStock(db_, warehouse, product).has_value()
                    : sqlScalar(db_, u"select count(*) from 账簿变动 where 事件号=:e and 账目=:账目 and 名称=:名称 and 库房名称=:库房名称"_s,
                                {{u"e"_s, saved.toLongLong()}, {u"账目"_s, books::bookName(books::Book::ProductStock)},
                                 {u"名称"_s, product}, {u"库房名称"_s, warehouse}})
                              .toLongLong()
                          > 0;
            if (stockTaken)
                books::adjustProductStock(db_, warehouse, product, Money::fromYuan(n), books::MissingStockRow::Leave);
            const qint64 customer = l.value(u"客户编号"_s).toLongLong();
            // Only lines with a customer number above zero lower the customer's totals and the
            // order-quantity and order-amount books, by the returned count and its share.
            if (customer > 0) {
                sqlRun(db_, u"update 客户资料 set 订水总数量=coalesce(订水总数量,0)-:数量,订水总金额=coalesce(订水总金额,0)-:金额 where id=:id"_s,
                       {{u"数量"_s, n}, {u"金额"_s, share}, {u"id"_s, customer}});
                const books::Subject who{customer, {}, {}, 0};
                books::recordCount(db_, books::Book::OrderQuantity, who, -n);
                books::recordMove(db_, books::Book::OrderAmount, who, -share);
            }
        }
        // If no line had a count above zero, the whole return refuses.
        if (returned == 0)
            throw Refusal(u"请填写退货数量！！"_s);
    });
    if (r.status)
        r.notices << QString::fromUtf8(kReturnDone);
    return r;
}

TakeBackResult ReturnsService::refund(const TakeBackOrder& order) const
{
    TakeBackResult r;
    r.checksPassed = true;
    bool ordinary = false;
    r.status = inTransaction(db_, QString::fromUtf8(kRefundFailed) + u"："_s, [&] {
        // Reset at the start of the step. It turns true only when an ordinary collection is
        // undone, and only then does the kRefundDone notice follow.
        ordinary = false;
        const QList<QSqlRecord> lines = linesAsShown(db_, order);
        if (const QString m = refundRefusal(factsOf(lines)); !m.isEmpty())
            throw Refusal(m);
        QList<qint64> events;
        // Keeps each event once, because several lines can carry the same collection event.
        const auto add = [&events](qint64 e) {
            if (!events.contains(e))
                events << e;
        };
        for (const QSqlRecord& l : lines) {
            const LineFacts f = lineFacts(l);
            if (!f.paid)
                continue;
            if (refundGoesToDeletion(f))
                throw Refusal(QString::fromUtf8(kPrepaidRefundIsDeletion));
            const QVariant collected = l.value(u"收款事件号"_s);
            // For each paid line: an empty-bucket sale undoes its save event, any other sale type
            // is left alone, and an ordinary line undoes its collection. If the needed event is
            // missing, the refund refuses with kUnbookedPayment.
            if (f.saleType == u"空桶销售"_s) {
                // A sale of empty buckets is paid as it is written: undoing it takes the line away.
                if (l.value(u"事件号"_s).isNull())
                    throw Refusal(kUnbookedPayment);
                add(l.value(u"事件号"_s).toLongLong());
            } else if (!f.saleType.isEmpty()) {
                continue;  // a dispenser sale keeps its line
            } else if (collected.isNull()) {
                throw Refusal(kUnbookedPayment);
            } else {
                add(collected.toLongLong());
                ordinary = true;
            }
        }
        // Events are taken newest first. Every one is checked against other orders before any of
        // them is undone.
        std::sort(events.begin(), events.end(), std::greater<>());
        for (qint64 e : events)
            refuseIfSharedWithOtherOrders(db_, e, order.orderNumber);
        markDaysToSettleAgain(db_, order.orderNumber, events);
        for (qint64 e : events)
            books::undoEvent(db_, e);
        // Undoing a collection puts its lines back as they were before it; the shipping done
        // since stays.
        books::beginEvent(db_, u"退款"_s, order.orderNumber);
        const QStringList shipping = {u"已发数量"_s, u"发货完毕"_s, u"发货时间"_s, u"发货单号"_s};
        // Compares each line's shipping columns now with their values read before the undo. Where
        // undoing a collection changed them, the old values are written back under the new 退款
        // event, with keepRow called before the update.
        for (const QSqlRecord& before : lines) {
            const qint64 id = before.value(u"id"_s).toLongLong();
            Sql now(db_, u"select 已发数量,发货完毕,发货时间,发货单号 from 产品销售开票 where id=:id"_s, {{u"id"_s, id}});
            const QList<QSqlRecord> found = now.all();
            if (found.isEmpty())
                continue;
            bool same = true;
            for (const QString& c : shipping)
                same = same && found.first().value(c) == before.value(c);
            if (same)
                continue;
            books::keepRow(db_, u"产品销售开票"_s, id);
            sqlRun(db_, u"update 产品销售开票 set 已发数量=:已发数量,发货完毕=:发货完毕,发货时间=:发货时间,发货单号=:发货单号 where id=:id"_s,
                   {{u"已发数量"_s, before.value(u"已发数量"_s)}, {u"发货完毕"_s, before.value(u"发货完毕"_s)},
                    {u"发货时间"_s, before.value(u"发货时间"_s)}, {u"发货单号"_s, before.value(u"发货单号"_s)},
                    {u"id"_s, id}});
        }
    });
    if (r.status && ordinary)
        r.notices << QString::fromUtf8(kRefundDone);
    return r;
}

TakeBackResult ReturnsService::deleteOrder(const TakeBackOrder& order) const
{
    TakeBackResult r;
    r.checksPassed = true;
    QStringList notices;
    // Read once, outside the transaction, and handed to reverseUnrecorded.
    const bool recycling = stationRecycles();
    r.status = inTransaction(db_, u"删除失败："_s, [&] {
        // Cleared at the start of the step, so the result carries only this step's notices.
        notices.clear();
        const QList<QSqlRecord> lines = linesAsShown(db_, order);
        if (const QString m = deleteRefusal(factsOf(lines)); !m.isEmpty())
            throw Refusal(m);
        const QList<qint64> events = eventsOfOrder(db_, order.orderNumber);
        for (qint64 e : events)
            refuseIfSharedWithOtherOrders(db_, e, order.orderNumber);
        // Checked on the lines read before the undo. Any line without a save event sends the lines
        // left over to reverseUnrecorded instead of being dropped.
        const bool unbooked = std::any_of(lines.begin(), lines.end(),
                                          [](const QSqlRecord& l) { return l.value(u"事件号"_s).isNull(); });
        markDaysToSettleAgain(db_, order.orderNumber, events);
        for (qint64 e : events)
            books::undoEvent(db_, e);
        books::beginEvent(db_, u"删除订单"_s, order.orderNumber);
        // Re-read after the undo, and only the lines still present are reversed or dropped.
        const QList<QSqlRecord> left = linesOf(db_, order.orderNumber);
        if (unbooked && !left.isEmpty()) {
            // Saved before the books recorded events: reversed from the lines themselves.
            EditedOrder old;
            old.orderNumber = order.orderNumber;
            reverseUnrecorded(db_, left, old, recycling, notices);
        } else {
            for (const QSqlRecord& l : left)
                books::dropRow(db_, u"产品销售开票"_s, l.value(u"id"_s).toLongLong());
        }
    });
    if (r.status)
        r.notices = notices;
    return r;
}

}  // namespace wd::orders
