#pragma once
// Water tickets: the customers' balances, the station's ticket stock, sales and numbered tickets
// with their tracking rows. Moves run inside the caller's transaction (they never begin or commit
// one) and change balances by relative updates; an undo is the same move with the opposite sign,
// or, for numbered tickets, the named reverse move. They throw SqlError on a database failure and
// Refusal when a numbered ticket is not in the state the move needs, so that the caller's
// transaction rolls back whole.
//
// Paying an order line in tickets (collection), and undoing it when the order is edited, refunded
// or deleted:
//
//     const QStringList numbers = books::distinctTicketNumbers(typed);     // before the transaction
//     if (const QString n = books::firstClosedTicket(db, numbers); !n.isEmpty())
//         return Status::failure(books::ticketNotOpenForOrder(n));          // nothing written
//     inTransaction(db, [&] {
//         books::useNumberedTickets(db, numbers, {time, name, address, orderNumber, {}});
//         books::payInTickets(db, customerId, name, product, quantity, recycling);
//         const qint64 left = books::ticketsLeft(db, customerId);  // the line's 剩余水票
//         ...
//     });
//     // undo:
//     books::payInTickets(db, customerId, name, product, -quantity, recycling);
//     books::reopenTicketsOfOrder(db, orderNumber);

#include "data/money.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>

namespace wd::books {

// ---- Balances and stock

// Tickets a customer holds of one ticket product (客户水票总表.还剩数量), moved by delta. The
// balance may go negative. A missing row is added with the customer's current name (a single
// blank when the name is empty).
void adjustTicketBalance(QSqlDatabase db, qint64 customerId, const QString& customerName, const QString& product,
                         qint64 delta);

// Tickets the station holds for sale (水票库存表.数量), moved by delta; a missing row is added.
void adjustTicketStock(QSqlDatabase db, const QString& product, qint64 delta);

// The customer's tickets over every product (sum of 还剩数量), 0 when there are none: what an
// order line keeps as 剩余水票 and the order form shows.
qint64 ticketsLeft(QSqlDatabase db, qint64 customerId);

// The customer's tickets of one product (the row payInTickets moves), 0 when there is none.
qint64 ticketBalance(QSqlDatabase db, qint64 customerId, const QString& product);

// Tickets handed over to pay count units of an order line of product: the customer's balance
// goes down by count and, when the station recycles collected tickets (the switch 水票循环使用 is
// "是"), the ticket stock goes up by count. The undo is the same call with -count and the
// recycling switch the payment was booked with.
void payInTickets(QSqlDatabase db, qint64 customerId, const QString& customerName, const QString& product,
                  qint64 count, bool recycling);

// ---- Numbered tickets (水票跟踪)

// The typed numbers trimmed, empty ones dropped, each kept once, in the order typed.
QStringList distinctTicketNumbers(const QStringList& typed);

// A numbered ticket is open while it is sold and not used yet: a 水票跟踪 row with its number and
// no 消费时间.
bool isTicketOpen(QSqlDatabase db, const QString& number);
// The first of numbers that is not open, empty when all are. A check to run before the
// transaction; the moves below repeat it inside.
QString firstClosedTicket(QSqlDatabase db, const QStringList& numbers);

// The refusals for a ticket that is not open, as collection and the ticket return word them.
QString ticketNotOpenForOrder(const QString& number);   // "水票编号：…没有销售过或者销售后使用过"
QString ticketNotOpenForReturn(const QString& number);  // "水票编号：…存在问题"

// Who used numbered tickets, when, and for what.
struct TicketUse {
    QDateTime time;       // 消费时间
    QString user;         // 消费人
    QString address;      // 消费地址
    QString orderNumber;  // 单据编号: the order the tickets paid for; empty for none
    QString receiver;     // 收票人: the staff member who took them in; empty for none
};

// Marks each numbered ticket used. Only open rows are touched, so the record of an earlier use of
// the same number is kept. A number with no open row at the time of the write (not sold, or used
// meanwhile by another desk) throws Refusal with refusal(number), which defaults to
// ticketNotOpenForOrder. The undo of a use by an order is reopenTicketsOfOrder.
void useNumberedTickets(QSqlDatabase db, const QStringList& numbers, const TicketUse& use,
                        QString (*refusal)(const QString&) = ticketNotOpenForOrder);

// The tickets that paid for an order are open again (消费时间, 消费人, 消费地址 and 单据编号 are
// cleared), so they can be collected once more. Returns the number of tickets reopened.
int reopenTicketsOfOrder(QSqlDatabase db, const QString& orderNumber);

// The numbers "前缀" + n for n from "从" to "到" inclusive, ascending; nothing when "到" is below
// "从". padToTyped writes n with leading zeros to the length of the typed "从" (the sale and the
// return: "008" to "011" give 008, 009, 010, 011); otherwise n is plain decimal. Refused: a missing
// end ("请填写起始号码和结束号码"), an end that is not a whole number of at most ten digits ("起始号码和结束号码必须是整数！！"), and more
// than kMaxTicketRange numbers at once.
struct TicketRange {
    QString refusal;  // empty when the range is good
    QStringList numbers;
};
inline constexpr int kMaxTicketRange = 10000;
TicketRange ticketNumberRange(const QString& prefix, const QString& fromText, const QString& toText, bool padToTyped);

// ---- Sales

// A sale of water tickets to a customer.
struct TicketSale {
    qint64 customerId = 0;
    QString customerName;
    QString address;           // the customer's default address
    QString product;           // the ticket product (a 商品名称 of 水票库存表)
    qint64 quantity = 0;
    std::optional<Money> unitPrice;  // none is stored as NULL
    std::optional<Money> amountDue;
    Money amountPaid;
    std::optional<Money> profit;     // none when not computed
    QString remark;
    QString operatorName;      // who sold: the money row's 经手人 and the tracked tickets' 销售人
    QDateTime time;            // when; the money row and the tracked tickets take its date
    QStringList trackedNumbers;  // numbered tickets handed over, in order (may be empty)
    // Tickets given free with the sale, of giftProduct (may be the sold product).
    QString giftProduct;
    qint64 giftCount = 0;
    // A dispenser given free, out of the product stock of its warehouse.
    QString giftDispenser;
    qint64 giftDispenserCount = 0;
    QString giftWarehouse;
    // A customer who owes tickets (a negative balance) is let off them: the balance becomes the
    // tickets bought instead of growing by them.
    bool forgiveNegative = false;
};

// Books a ticket sale: the detail row of 水票销售明细 under a new sale number (时间编号), the
// customer's ticket balance up, the ticket stock down, the money row "水票销售" (收入, the amount
// paid, 单据编号 = the sale number) and one 水票跟踪 row per tracked number (销售编号 = the sale
// number, so that deleting the sale finds them). Gifted tickets move the balance and the stock of
// their product too; a gifted dispenser leaves its warehouse's stock (found is false when that
// warehouse holds no row for it: nothing is moved, and *dispenserFound says so). A tracked number
// that is already sold and not used yet refuses the sale (ticketAlreadyOut). Returns the sale number.
QString recordTicketSale(QSqlDatabase db, const TicketSale& sale, bool* dispenserFound = nullptr);
QString ticketAlreadyOut(const QString& number);  // "水票编号：…已经售出且未使用，不能重复销售！！"

// The undo of a sale, found by its sale number: every book the sale moved goes back (the money
// row, the balances and the stock of the sold and gifted tickets, the gifted dispenser, whose stock
// row is added when missing) and its tracked tickets and the sale row are deleted. A sale without a
// number (older data) or one whose debt has been partly repaid is refused.
void deleteTicketSale(QSqlDatabase db, qint64 saleId);

}  // namespace wd::books
