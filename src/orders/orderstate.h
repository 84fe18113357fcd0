#pragma once
// The life of an order line: its state from the shipped and paid flags, the state a line starts
// in when an order is written, and the checks every follow-up command makes before it acts.
// The board's colours, editing, shipping, collection and returns all ask here, so the rules
// live in one place.

#include "data/money.h"

#include <QList>
#include <QSqlRecord>
#include <QString>

namespace wd::orders {

// The prepaid override wins over the other four.
enum class LineState {
    UnshippedUnpaid,     // "未发货并且未交款" (a new order)
    PaidUnshipped,       // "未发货，已收款"
    ShippedUnpaid,       // "已发货未交款"
    ShippedPaid,         // "已交款已发货"
    PrepaidUnregistered,  // shipped prepaid order whose receipt is not registered yet
};

// What the state rules read from a line of 产品销售开票.
struct LineFacts {
    qint64 id = 0;
    bool shipped = false;    // 发货完毕
    bool paid = false;       // 交款完毕
    QString kind;            // 收款方式
    QString receipt;         // 回单登记
    QString saleType;        // 销售类型
    Money quantity;          // 数量
    Money signedCount;       // 签单数
};
LineFacts lineFacts(const QSqlRecord& line);

LineState lineState(const LineFacts& line);
LineState lineState(bool shipped, bool paid, const QString& kind, const QString& receipt);
// The legend's name of a state ("未发货并且未交款", ...).
QString stateName(LineState state);

// How an order line starts when an order is written (entry and editing).
struct EntryState {
    bool shipped = false;
    bool paid = false;
    QString receipt;  // "否" for prepaid orders, empty otherwise
};
// Prepaid orders start paid with their receipt open; the others unpaid. A line starts shipped
// when the customer fetches the water himself or the station has no shipping step.
EntryState entryState(const QString& paymentKind, bool pickup, bool stationShips);
// Whether the station ships as a step of its own (setting 发货功能 is not "不需要").
bool stationShips();

// The checks of the follow-up commands: empty when the command may go on, else the message.
// Shipping: a shipped line cannot be shipped again.
QString shipRefusal(const LineFacts& line);
// Collection through the four unpaid commands.
QString collectRefusal(const LineFacts& line);
// "预付款回单登记".
QString receiptRefusal(const LineFacts& line);
// Return ("退货").
QString returnRefusal(const LineFacts& line);
// Refund ("退款") of the order the lines make up; prepaid orders are deleted instead (see
// refundGoesToDeletion). Settled or partly repaid signed credit on any line refuses.
QString refundRefusal(const QList<LineFacts>& order);
bool refundGoesToDeletion(const LineFacts& line);
// Deleting the order: any shipped line (while the station ships) or any paid line other than a
// prepaid one refuses.
QString deleteRefusal(const QList<LineFacts>& order);
// Editing the order: empty-bucket sales, and signed credit that has been settled or partly
// repaid (an edit would turn it unpaid while its repayment stays booked).
QString editRefusal(const QList<LineFacts>& order);

}  // namespace wd::orders
