#pragma once
// Water tickets at the desk: registering printed tickets, taking them out of stock, selling them
// (with gifts), taking them back, correcting a customer's balance, entering a used numbered ticket
// by hand, and the lists the ticket queries show. No widgets. Each operation takes the fields as
// the clerk typed them, checks them all before writing, and writes in one transaction; the result
// is success or the exact text to show.

#include "data/money.h"
#include "data/sql.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <optional>

namespace wd::prepaid {

// ---- Customers as the ticket forms find them

struct Customer {
    qint64 id = 0;
    QString name, phone, address, type, region, company, idCard, birthday, code;
};
std::optional<Customer> customerById(QSqlDatabase db, qint64 id);

enum class CustomerKey { Phone, PhonePart, Address, Code };
// Telephone (exact, or contains for PhonePart), address (contains) and manual code (exact):
// exactly one customer, "数据不唯一！！" for several. found is empty when nobody matches.
struct CustomerFound {
    QString refusal;
    std::optional<Customer> customer;
};
CustomerFound findCustomer(QSqlDatabase db, CustomerKey key, const QString& typed);

// ---- Registration and stock-out

struct Registration {
    QString product;      // 商品名称
    QString unitPrice;    // 单价
    QString count;        // 登记数量
    QString amount;       // 金额
    QString prefix;       // 前缀
    QString startNumber;  // 起始号码, as typed (its length pads the printed numbers)
    bool print = true;    // "不打印水票，加快登记速度" not ticked
};
struct Registered {
    Status status;
    QStringList numbers;  // the numbers to print (empty without printing)
};
inline constexpr int kMaxPrintedTickets = 5000;
Registered registerTickets(QSqlDatabase db, const Registration& r);
// 单价 × 登记数量 as "金额" shows it, empty when either is not a number.
QString registrationAmount(const QString& unitPrice, const QString& count);
// The product's 水票优惠单价, none when it has none.
std::optional<Money> ticketPrice(QSqlDatabase db, const QString& product);

Status takeTicketsOut(QSqlDatabase db, const QString& product, const QString& count);

// ---- Sale

struct SaleInput {
    qint64 customerId = 0;
    QString customerName, address;
    QString product, unitPrice, quantity, amountDue, amountPaid, remark;
    bool giftTickets = false;
    QString giftProduct, giftCount;
    bool giftDispenser = false;
    QString dispenser, dispenserCount, warehouse;
    bool tracking = false;
    QStringList numbers;
    bool forgiveNegative = false;
};
// Every check of the sale, before the confirmation. On success, confirmText is what to ask.
struct SaleCheck {
    Status status;
    QString confirmText;
};
SaleCheck checkSale(QSqlDatabase db, const SaleInput& in);
struct SaleDone {
    Status status;
    QString saleNumber;
    QStringList notices;  // to show after the commit
};
SaleDone sellTickets(QSqlDatabase db, const SaleInput& in, const QString& operatorName);
// "该用户该产品签单数为：" with the customer's open signed credit of the product, empty when none.
QString signedCreditNote(QSqlDatabase db, qint64 customerId, const QString& product);
// 购买数量 × 单价 as "应付货款" shows it, empty when either is unreadable.
QString amountDue(const QString& quantity, const QString& unitPrice);

Status deleteSale(QSqlDatabase db, qint64 saleId);

// ---- Return and correction

struct ReturnInput {
    qint64 customerId = 0;
    QString customerName, phone, address;
    QString product, count, cash, receiver;
    bool tracking = false;
    QStringList numbers;
};
Status returnTickets(QSqlDatabase db, const ReturnInput& in, const QString& operatorName);

struct Correction {
    qint64 customerId = 0;
    QString customerName;
    QString product;
    qint64 shownCount = 0;  // "还剩数量" as the form showed it
    QString newCount;       // "修改后数量"
    QString reason;         // 修改原因
};
Status correctBalance(QSqlDatabase db, const Correction& c);
// The stored balance of a customer's product, none when there is no row.
std::optional<qint64> balanceOf(QSqlDatabase db, qint64 customerId, const QString& product);

// ---- Numbered tickets entered by hand

struct OpenTicket {
    QString number, buyer, address, product;
    qint64 buyerId = 0;
};
inline constexpr const char* kTicketNotTracked = "该水票没有进行跟踪登记，或者已经被使用过！！";
std::optional<OpenTicket> openTicket(QSqlDatabase db, const QString& number);
struct UsedTicketInput {
    QString number, consumer, address, receiver;
    QDate date;
};
Status enterUsedTicket(QSqlDatabase db, const UsedTicketInput& in);

// ---- Lists

QStringList productsOfType(QSqlDatabase db, const QString& type);
QStringList staffNames(QSqlDatabase db);

struct SaleFilter {
    std::optional<qint64> customerId;
    std::optional<QPair<QDate, QDate>> days;  // both days included
    bool freeOnly = false;
    QString product;
};
RowSet saleRows(QSqlDatabase db, const SaleFilter& f);
struct ReturnFilter {
    std::optional<QPair<QDate, QDate>> days;
    QString receiver;
};
RowSet returnRows(QSqlDatabase db, const ReturnFilter& f);
RowSet balanceRows(QSqlDatabase db, std::optional<qint64> customerId, const QString& product);
// Deletes a balance row only while it holds 0 ("非0数据不能删除" otherwise).
Status deleteEmptyBalance(QSqlDatabase db, qint64 balanceId);
struct TrackingFilter {
    QString buyer, orderNumber;  // contains
    std::optional<QPair<QDate, QDate>> bought, used;
};
RowSet trackingRows(QSqlDatabase db, const TrackingFilter& f);
RowSet stockRows(QSqlDatabase db);
RowSet registrationRows(QSqlDatabase db);
RowSet stockOutRows(QSqlDatabase db);
RowSet creditTicketRows(QSqlDatabase db, std::optional<QPair<QDate, QDate>> days, const QString& customerName);

}  // namespace wd::prepaid
