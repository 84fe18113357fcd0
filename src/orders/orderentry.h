#pragma once
// Taking an order, without widgets: the basket of one order window in 销售临时表, finding and
// loading the customer, pricing and commission of the basket lines, and saving the basket as an
// order. The manual order form, the call order form and order editing each hold one OrderEntry
// and differ only in the rules they hand it.

#include "data/money.h"
#include "data/sql.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QTime>
#include <functional>
#include <optional>

namespace wd::orders {

using namespace Qt::StringLiterals;

inline constexpr const char* kNoCustomer = "无";
inline constexpr const char* kNoWorker = "暂不指定";

inline constexpr const char* kCash = "现金";
inline constexpr const char* kTickets = "水票";
inline constexpr const char* kSigned = "签单";
inline constexpr const char* kFree = "免费";
inline constexpr const char* kCard = "水卡";
inline constexpr const char* kPrepaid = "预付款";

// The payment kinds in the order the forms list them.
QStringList paymentKinds();

// What an order line may hold: beyond these a typed number is a slip of the hand.
inline constexpr qint64 kMaxQuantity = 99999;       // per line
inline constexpr qint64 kMaxPrice = 999999;         // per unit
inline constexpr qint64 kMaxAmount = 99999999;      // per line and per order
// The message for an amount beyond kMaxAmount.
QString amountTooLargeMessage();

// What the order forms do differently.
struct EntryRules {
    // Under "免费" a line added by double-click keeps the list or special price as 原价.
    bool freeKeepsOriginalPrice = false;
    // With an unknown commission mode, a double-click add says "请重新设置送水提成设置".
    bool warnUnknownCommissionMode = true;
    // Put before the database's text when the save's transaction fails.
    QString failurePrefix = u"下单失败:"_s;
    // "只保存新客户资料" asks for a phone and says "保存成功".
    bool customerOnlyNeedsPhone = true;
};

// One line of the basket as stored.
struct BasketLine {
    qint64 row = 0;  // the row's rowid: how the grid names a line
    QString product;
    QString productType;
    Money quantity;
    Money unitPrice;
    Money amount;                 // 总金额
    Money amountDue;              // 应付货款
    std::optional<Money> originalPrice;  // 原价, none when not set
    QString commission;           // 提成 as stored; empty means none
};

enum class LookupField { Phone, Name, Code, Address };

struct Lookup {
    enum Outcome {
        EmptySearch,  // nothing to search for: the picker opens
        NotFound,     // the form goes to "新客户" and shows message
        Found,        // customer holds the row to load
        Several,      // message, then the picker opens with the search
        Unchanged,    // nothing found where that changes nothing
    };
    Outcome outcome = EmptySearch;
    QSqlRecord customer;
    QString message;
};

struct TicketBalance {
    QString product;
    qint64 remaining = 0;
};

// What loading a customer puts into the form.
struct CustomerFacts {
    qint64 id = 0;
    QString type, region, code, name, company, subRegion, address, remark, phone;
    QString lastOrderTime;   // 最后订水时间 as text, empty when none
    QString cleaningInterval, lastCleaning, nextCleaning;
    QString prepaidBalance;  // "0" when empty
    Money rate;              // the customer's 提成
    QString paymentKind;     // proposed: 现金, 预付款 with a balance, 水票 with tickets left
    QStringList addresses;   // the default address, then the extra ones
    std::optional<QStringList> workers;  // "暂不指定" and the workers of the region; none keeps the list
    qint64 owedBuckets = 0;
    QString dispensers;      // "出租", "借用" or "无"
    Money signedCount;
    Money deposits;
    QString lastProduct, lastOrderNumber;
    QList<TicketBalance> tickets;
    qint64 ticketSum = 0;
    bool orderedToday = false;  // an order line of the customer is dated today
};

// What a caller-ID device's number finds (customers::customersByCallerNumber's rule).
struct CallerFound {
    QList<QSqlRecord> customers;           // oldest first
    std::optional<CustomerFacts> facts;    // loaded when exactly one customer holds the number
};

// The form's fields at the time of a save.
struct OrderInput {
    QString paymentKind;       // the kind shown; empty takes the entry's
    QString name, phone, code, type, company, region, subRegion, address, remark;
    QString warehouse;
    QString worker;            // a worker's name, "暂不指定", or empty
    bool pickup = false;       // 客户自提水
    bool appointment = false;  // 预约送水时间
    QDate appointmentDate;
    QTime appointmentTime;
    QString deliveryRemark;    // 本次发货备注
    bool smsWorker = false;    // 短信通知配送工
    QString lastOrderTime;     // 上次订水时间 as shown
    QString prepaidShown;      // 预付款剩余 as shown
    Money owedShown;           // 该用户欠桶数 as shown
    Money signedShown;         // 签单情况 as shown
    std::optional<QString> recordingFile;  // the call form's recording, written as 录音文件
};

// The basket as a save takes it: its lines up to the first without a product, and their totals.
struct CheckedBasket {
    QList<BasketLine> lines;
    Money total;     // the order total
    Money quantity;  // the quantity sum
    qint64 wholeQuantity() const { return quantity.units() / Money::kScale; }
};

// How a save (or an edit) changes a customer's totals; negative values take back.
struct CustomerChange {
    qint64 quantity = 0;  // 订水总数量
    Money amount;         // 订水总金额
    qint64 visits = 0;    // 订水总次数
    Money prepaid;        // taken from 预付款剩余 and added to 积分
    Money rate;           // the customer's 提成
};

// Where the lines of one order go: one number, one order date, one instant for every time column.
struct LineStamp {
    QString number;
    QDate orderDate;
    QDateTime at;
    QString orderTime;                 // 时间 when not the instant: an edited order keeps its own
    std::optional<QVariant> interval;  // 订水间隔天数 when not counted from the last order time
};

struct WrittenLines {
    QString smsText;           // the text for the worker's SMS
    qint64 ticketsLeft = 0;    // the customer's tickets as stored
};

struct SaveResult {
    Status status;
    bool checksPassed = false;  // the transaction ran (the board should be refreshed)
    QString orderNumber;
    QDate orderDate;
    Money total;
    qint64 remainingTickets = 0;
    qint64 customerId = 0;
};

class OrderEntry {
public:
    // basketKey empty takes a fresh key registered with the program's baskets. Nothing touches the
    // database here: rows left under a given key are the caller's to clear (clearBasket).
    explicit OrderEntry(QSqlDatabase db, EntryRules rules = {}, const QString& basketKey = {});
    ~OrderEntry();
    OrderEntry(const OrderEntry&) = delete;
    OrderEntry& operator=(const OrderEntry&) = delete;

    QSqlDatabase db() const { return db_; }
    const QString& basketKey() const { return key_; }
    const EntryRules& rules() const { return rules_; }

    // Deletes the basket's rows and gives the key back; the entry is unusable afterwards.
    void close();
    // Empties the basket, keeping the key.
    void clearBasket();

    // The customer chosen: 0 is "无" (a new customer).
    qint64 customerId() const { return customerId_; }
    QString customerNumberText() const;
    Money customerRate() const { return rate_; }
    // The form went to "新客户": no customer, no inherited commission rate.
    void setNewCustomer();

    QString paymentKind() const { return paymentKind_; }
    // Chooses the payment kind and re-prices the basket: 总金额 0 under "免费", else 数量 × 销售单价.
    // Throws SqlError when the basket cannot be written; the kind and the basket then stay as they were.
    void setPaymentKind(const QString& kind);

    // Lookups. A like-search escapes "%" and "_" typed by the clerk.
    Lookup lookup(LookupField field, const QString& text) const;
    // Choosing a name in the name list: exact, the first of several rows.
    Lookup lookupExactName(const QString& name) const;
    // Customers whose name (Name) or manual code (Code) is exactly text, oldest first.
    QList<QSqlRecord> customersExact(LookupField field, const QString& text) const;
    std::optional<QSqlRecord> customerById(qint64 id) const;
    // Every customer whose phone contains the text (the call form lists their addresses).
    QList<QSqlRecord> customersByPhone(const QString& phone) const;

    // Runs the loading steps on a found customer and makes it the entry's customer. Workers
    // are narrowed to the customer's region unless narrowWorkers is false. All or nothing: when
    // a read or the re-pricing fails (SqlError), the entry keeps its customer, rate and kind.
    CustomerFacts load(const QSqlRecord& customer, bool narrowWorkers = true);
    // The customers a caller's number belongs to (customers::customersByCallerNumber) and, when
    // it is one, that one loaded. Throws SqlError.
    CallerFound loadCaller(const QString& number);

    // The basket's lines, oldest first.
    QList<BasketLine> lines() const;

    struct Added {
        bool added = false;
        QString message;  // to show, even when the line was added
    };
    // Double-click in "待选商品". customerType is the form's type (a new customer in mode
    // "客户类型" takes that type's rate).
    Added addProduct(qint64 productId, const QString& customerType);
    // "自动成为本次订水信息": the product named in "上次订购产品".
    Added addLastProduct(const QString& productName, const QString& customerType);
    // Edits in the basket grid; the typed text must be a number within sense, a quantity above 0.
    // Basket writes join a transaction the caller holds open on the connection; otherwise each
    // runs in a short one of its own, retried a few times while another desk holds the lock.
    Status setQuantity(qint64 row, const QString& text);
    Status setPrice(qint64 row, const QString& text);
    void deleteLine(qint64 row);
    // Refills the basket with the customer's last order (nothing without a customer or order).
    Status reloadLastOrder();

    // The SMS text of the order; withRemark puts the delivery remark before the signature.
    QString smsText(const OrderInput& input, bool withRemark) const;

    // "订水(&S)": the checks, then one transaction that writes the order.
    SaveResult save(const OrderInput& input);

    // The steps of a save, for the forms that write orders their own way (order editing). The
    // write steps run inside a transaction the caller holds; all throw Refusal or SqlError.
    // The checks of the fields that need no basket (an empty name becomes a space, pick-up
    // drops the worker).
    Status checkInput(OrderInput& input) const;
    // The basket's lines and totals under a payment kind; refuses numbers that are not numbers
    // or beyond sense. Reads only.
    CheckedBasket checkBasket(const QString& paymentKind) const;
    // The checks of the order as a whole, in the order the clerk meets them: the prepaid balance
    // shown, worker, the customer's fields (trimmed in place), warehouse, an empty basket, stock,
    // a new customer's address.
    Status checkOrder(OrderInput& input, const QString& paymentKind, const CheckedBasket& basket) const;
    // The customer's own rules over the form's customer fields, trimmed in place; the name alone
    // may stay empty (it is written as a single space).
    static Status checkCustomerFields(OrderInput& input);
    // The stock check's message for the lines, empty when the warehouse has them.
    QString stockCheck(const QString& warehouse, const QList<BasketLine>& lines) const;
    // The next order number of the order date, taken under the caller's write lock.
    static QString takeOrderNumber(QSqlDatabase db, const QDate& orderDate);
    // Inserts the customer (customerId 0; the address must not be registered yet) or updates it
    // with the form's fields and the signed change of its totals; returns the customer's id.
    qint64 writeCustomer(qint64 customerId, const OrderInput& input, const CustomerChange& change);
    // Lowers the stock and inserts one order line per basket line, all with the stamp's number,
    // date and instant.
    WrittenLines writeLines(const OrderInput& input, const QString& paymentKind, const QList<BasketLine>& lines,
                            qint64 customerId, const LineStamp& stamp);
    // Queues the worker's SMS (nothing when the worker is not in the list).
    void queueSms(const QString& worker, const QString& text);
    // "只保存新客户资料".
    SaveResult saveCustomerOnly(const OrderInput& input);

    // Read-only lists the forms show.
    QStringList customerNames() const;
    QStringList customerTypes() const;
    QStringList regions() const;
    QStringList subRegions(const QString& region) const;
    QStringList warehouses() const;
    QStringList allWorkers() const;                       // "暂不指定" then every worker
    QStringList regionWorkers(const QString& region) const;  // "暂不指定" then the region's and "全部"
    QList<QSqlRecord> products() const;
    QList<TicketBalance> tickets(qint64 customerId) const;
    QString smsSignature() const;

    // Per-bucket commission of a product under the station's commission mode; none when the
    // mode is unknown.
    std::optional<Money> perBucketCommission(const QString& product) const;

private:
    // Runs a basket write: inside the caller's transaction when one is open, else in its own.
    void basketWrite(const std::function<void()>& body);
    // The same for an edit of the grid: a failure becomes its message.
    Status basketEdit(const std::function<void()>& body);
    // Writes 总金额 of every line for the kind; throws SqlError.
    void reprice(const QString& kind);
    void updateLine(qint64 row, const std::optional<Money>& amount, const std::optional<Money>& due,
                    const std::optional<QString>& commission, const std::optional<Money>& quantity = {},
                    const std::optional<Money>& price = {});
    void insertLine(const QString& product, const QString& type, Money quantity, Money price, Money amount,
                    Money due, const std::optional<Money>& original, const std::optional<Money>& commission);
    void takeTypeRate(const QString& customerType);

    QSqlDatabase db_;
    EntryRules rules_;
    QString key_;
    bool open_ = true;
    qint64 customerId_ = 0;
    Money rate_;
    QString paymentKind_ = QString::fromUtf8(kCash);
};

// Whole days from the previous order time to now, cut towards zero; none when unreadable.
std::optional<qint64> daysSince(const QString& previousOrderTime, const QDateTime& now);

}  // namespace wd::orders
