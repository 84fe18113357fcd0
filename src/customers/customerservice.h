#pragma once
// Customer records: creating and changing a customer (with the quick ticket sale of a new
// customer), renaming, deleting, special prices and extra addresses. No widgets: every operation
// takes what the clerk typed, checks it before anything is written, and writes in one transaction.

#include "data/money.h"
#include "data/referencelists.h"
#include "data/sql.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <optional>

namespace wd::customers {

// The record page as the clerk filled it. Numbers are the typed text; the service reads them.
struct CustomerInput {
    qint64 id = 0;  // 0 for a new customer
    QString type;       // 客户类型
    QString region;     // 客户地区
    QString subRegion;  // 小区域
    QString name;       // 客户姓名
    QString phone;      // 联系电话
    QString code;       // 手工编码
    QString address;    // 联系地址
    QString company;    // 客户单位
    QString idCard;     // 身份证号
    QString birthday;   // 生日
    QString remark;     // 备用1
    QString cleaningInterval;  // 洗机频率: whole days, or empty
    QString salesman;   // 业务员
    QString commission; // 提成: money, or empty
    QString orderCycle; // 订水周期: whole days, or empty
    QString product;    // 产品名称 (关注商品)
    // Points and the last order time are kept by other operations too: they are written only
    // when set, i.e. when the clerk may change them and did. An invalid time clears it.
    std::optional<QString> points;            // 积分
    std::optional<QDateTime> lastOrderTime;   // 最后订水时间
};

// Where a customer's columns were typed. The rules are the same everywhere; only the order forms
// may leave the name empty (it is then written as a single space).
enum class CustomerSource { CustomerForm, OrderForm, Import };

// The rules of every column of a customer, in one place for the customer form, the order forms and
// the import: texts are trimmed (blanks around are never kept); name, address, telephone, type and
// region are required; no text is longer than its column takes; the telephone holds digits and the
// usual separators; the numbers parse and are not negative. Trims in's texts in place and gives the
// first refusal, in the order the customer form shows the fields, with the customer form's messages.
Status checkCustomer(CustomerInput& in, CustomerSource source);
// The same rules over the customer fields another form holds (the order forms): trimmed in place.
struct CustomerTexts {
    QString *name, *phone, *code, *type, *company, *region, *subRegion, *address, *remark;
};
Status checkCustomerTexts(const CustomerTexts& texts, CustomerSource source);
// The longest text a customer column takes ("客户姓名" -> 50); 0 for a column that is not text.
int customerMaxLength(const QString& column);

// The ticket page of a new customer.
struct QuickTicketSale {
    bool enabled = false;   // "水票销售" ticked
    QString product;        // ticket product
    QString unitPrice;      // "单价"
    QString quantity;       // "购买数量"
    QString amountDue;      // "应付货款"
    QString amountPaid;     // "实付货款"
    QString remark;         // "销售备注"
    bool tracking = false;  // "水票跟踪" ticked
    QStringList numbers;    // the tracked ticket numbers, in order
};

struct SaveResult {
    Status status;
    qint64 id = 0;           // the customer saved
    QString saleNumber;      // the quick ticket sale's number, when one was booked
};

// "确定": checks, then in one transaction either the new customer (with its ticket sale) or the
// changes to an existing one (with its new name carried into the ledgers that copy it).
SaveResult saveCustomer(QSqlDatabase db, const CustomerInput& input, const QuickTicketSale& sale,
                        const QString& operatorName);

// The tables that carry a copy of the customer's name and take over a new one, with the name
// column of each.
struct NameCopy {
    const char* table;
    const char* column;
};
const QList<NameCopy>& nameCopies();

// Deletes the customer record. Refused while the customer still holds or owes anything
// (tickets, card units, prepaid money, rented or lent buckets, dispensers, signed credit):
// those books would be left with nobody to settle them.
Status deleteCustomer(QSqlDatabase db, qint64 customerId);
// What the customer still holds or owes, as the clerk reads it ("剩余水票5张"); empty when nothing.
QStringList openBooks(QSqlDatabase db, qint64 customerId);

inline constexpr const char* kDeleteQuestion = "如果删除该客户，该客户对应的所有信息将全部丢失，确实删除该客户吗？";
inline constexpr const char* kNothingFound = "没有找到任何数据！！";

// Special prices: one row per customer and product.
Status setSpecialPrice(QSqlDatabase db, qint64 customerId, const QString& customerName, const QString& product,
                       const QString& priceText);
Status removeSpecialPrice(QSqlDatabase db, qint64 customerId, const QString& product);
QList<QSqlRecord> specialPrices(QSqlDatabase db, qint64 customerId);

// Extra delivery addresses.
Status addAddress(QSqlDatabase db, qint64 customerId, const QString& address);
Status removeAddress(QSqlDatabase db, qint64 customerId, const QString& address);
QList<QSqlRecord> addresses(QSqlDatabase db, qint64 customerId);

// The ticket numbers "前缀" + n for n from "从" to "到"; nothing when "到" is below "从".
struct NumberRange {
    Status status;
    QStringList numbers;
};
NumberRange ticketNumberRange(const QString& prefix, const QString& fromText, const QString& toText);
inline constexpr int kMaxTicketRange = 10000;

// Reading for the form.
std::optional<QSqlRecord> customerRow(QSqlDatabase db, qint64 customerId);
struct Figures {
    QString dispensers;     // 饮水机租借数
    QString rentedBuckets;  // 租空桶数
    QString deposit;        // 租桶押金
    QString tickets;        // 剩余水票
    QString lentBuckets;    // 借空桶数 (0 when none)
    QString signedBuckets;  // 签单桶数
};
Figures figures(QSqlDatabase db, qint64 customerId);
QStringList customerTypeNames(QSqlDatabase db);
QStringList salesmanNames(QSqlDatabase db);
QList<QSqlRecord> productRows(QSqlDatabase db);
std::optional<Money> ticketPrice(QSqlDatabase db, const QString& product);

// Reads a typed amount; empty text is "none". Sets *bad when the text is not a number.
std::optional<Money> typedMoney(const QString& text, bool* bad);
// Reads a stored amount that older files may hold as text; nothing when it is not a number.
std::optional<Money> storedMoney(const QVariant& value);
// Text for a number read back from a sum or a money column ("" for NULL).
QString displayNumber(const QVariant& value);

}  // namespace wd::customers
