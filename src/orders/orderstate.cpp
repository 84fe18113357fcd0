/*
 * Works out an order line's state from its shipped and paid flags, sets the flags a newly written
 * line starts with, and gives each follow-up command either a refusal message or an empty string.
 * lineFacts turns a row of 产品销售开票 into the LineFacts that every check reads. The order-wide checks
 * walk all the lines and return the first refusal they meet, so the order of their loops decides
 * which message the clerk sees.
 */
#include "orders/orderstate.h"

#include "data/session.h"

namespace wd::orders {

using namespace Qt::StringLiterals;

namespace {

const QString kPrepaid = u"预付款"_s;
const QString kSigned = u"签单"_s;
const QString kSignedRepaid = u"签单还款"_s;
const QString kSignedReticketed = u"签单还票"_s;
const QString kEmptyBucketSale = u"空桶销售"_s;

// A "签单" line that has been paid and whose signed count no longer equals its quantity was
// partly repaid or exchanged for tickets.
bool partlyRepaid(const LineFacts& l) { return l.paid && l.kind == kSigned && l.signedCount != l.quantity; }

}  // namespace

LineFacts lineFacts(const QSqlRecord& r)
{
    LineFacts f;
    f.id = r.value(u"id"_s).toLongLong();
    f.shipped = r.value(u"发货完毕"_s).toInt() != 0;
    f.paid = r.value(u"交款完毕"_s).toInt() != 0;
    f.kind = r.value(u"收款方式"_s).toString();
    f.receipt = r.value(u"回单登记"_s).toString();
    f.saleType = r.value(u"销售类型"_s).toString();
    f.quantity = Money::fromDb(r.value(u"数量"_s));
    f.signedCount = Money::fromDb(r.value(u"签单数"_s));
    return f;
}

LineState lineState(bool shipped, bool paid, const QString& kind, const QString& receipt)
{
    // This test comes first, so a shipped 预付款 line with receipt 否 is PrepaidUnregistered whatever
    // its paid flag. Once the receipt is anything else, the line falls through to the flag cases.
    if (kind == kPrepaid && shipped && receipt == u"否"_s)
        return LineState::PrepaidUnregistered;
    if (!paid && !shipped)
        return LineState::UnshippedUnpaid;
    if (paid && !shipped)
        return LineState::PaidUnshipped;
    if (!paid && shipped)
        return LineState::ShippedUnpaid;
    return LineState::ShippedPaid;
}

LineState lineState(const LineFacts& l) { return lineState(l.shipped, l.paid, l.kind, l.receipt); }

QString stateName(LineState s)
{
    switch (s) {
    case LineState::UnshippedUnpaid:
        return u"未发货并且未交款"_s;
    case LineState::PaidUnshipped:
        return u"未发货，已收款"_s;
    case LineState::ShippedUnpaid:
        return u"已发货未交款"_s;
    case LineState::ShippedPaid:
        return u"已交款已发货"_s;
    case LineState::PrepaidUnregistered:
        break;
    }
    return u"预付款未回单"_s;
}

// Only the exact text 不需要 turns the shipping step off. Any other value counts as shipping.
bool stationShips() { return Session::current().business.shippingStep != u"不需要"_s; }

EntryState entryState(const QString& kind, bool pickup, bool ships)
{
    EntryState e;
    // Example: a delivered order at a station that ships starts unshipped. The same order at a
    // station without a shipping step starts shipped, and so does any pickup.
    e.shipped = pickup || !ships;
    e.paid = kind == kPrepaid;
    if (e.paid)
        e.receipt = u"否"_s;
    return e;
}

QString shipRefusal(const LineFacts& l) { return l.shipped ? u"已经发货完毕了"_s : QString(); }

QString collectRefusal(const LineFacts& l) { return l.paid ? u"已经收款完毕，不能再收款了"_s : QString(); }

QString receiptRefusal(const LineFacts& l)
{
    if (l.kind != kPrepaid)
        return u"该功能是预付款订单或者免费订单回单登记，不能使用在收现金、水票、签单的收款方式上"_s;
    if (l.receipt == u"是"_s)
        return u"此单已经回单完毕！！"_s;
    return {};
}

QString returnRefusal(const LineFacts& l) { return l.shipped ? QString() : u"此单还没有发货，所以不能退货！！"_s; }

bool refundGoesToDeletion(const LineFacts& l) { return l.paid && l.kind == kPrepaid; }

QString refundRefusal(const QList<LineFacts>& order)
{
    bool anyPaid = false;
    for (const LineFacts& l : order) {
        if (!l.paid)
            continue;
        anyPaid = true;
        if (l.kind == kSignedRepaid)
            return u"该订单已经签单还款，无法退款"_s;
        if (l.kind == kSignedReticketed)
            return u"该订单已经签单还票，无法退款"_s;
        if (partlyRepaid(l))
            return u"该订单的收款方式为签单，但订单数量不等于签单数，说明已经部分还款或者换票了，所以退款失败，请全部归还后再删除订单"_s;
    }
    return anyPaid ? QString() : u"此单还未交款！！"_s;
}

QString deleteRefusal(const QList<LineFacts>& order)
{
    // The shipped pass runs over every line before the paid pass, so a line that is both shipped
    // and paid is told to be returned before refunded. Shipped lines block only while the station
    // ships, and paid 预付款 lines never block here.
    const bool ships = stationShips();
    for (const LineFacts& l : order) {
        if (ships && l.shipped)
            return u"此项定单已经发货完毕，不能退单，请退货后再退单！！"_s;
    }
    for (const LineFacts& l : order) {
        if (l.paid && l.kind != kPrepaid)
            return u"此项定单已经收款完毕，不能退单，请退款后再退单！！"_s;
    }
    return {};
}

QString editRefusal(const QList<LineFacts>& order)
{
    for (const LineFacts& l : order) {
        if (l.saleType == kEmptyBucketSale)
            return u"空桶销售不能直接修改订单，请先退货退款后删除订单后，重新录入"_s;
    }
    for (const LineFacts& l : order) {
        if (l.kind == kSignedRepaid)
            return u"该订单已经签单还款，无法修改订单"_s;
        if (l.kind == kSignedReticketed)
            return u"该订单已经签单还票，无法修改订单"_s;
        if (partlyRepaid(l))
            return u"该订单的收款方式为签单，但订单数量不等于签单数，说明已经部分还款或者换票了，所以无法修改订单"_s;
    }
    return {};
}

}  // namespace wd::orders
