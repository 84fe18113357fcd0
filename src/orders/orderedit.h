#pragma once
// Editing a saved order, without widgets: its lines are copied into the editing window's own
// basket, and saving replaces the order in one transaction. Everything the old lines wrote is
// reversed first (stock back to each line's own warehouse, the returned buckets and their stock,
// the bucket ledgers of the line's bucket product, the money ledger, tickets, card units, points,
// numbered-ticket tracking and the customer's totals), then the basket is written as the new
// lines under the same order number.

#include "orders/orderentry.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

namespace wd::orders {

// The order as it was when the editing window opened.
struct EditedOrder {
    QString orderNumber;
    qint64 customerId = 0;  // 0 when the order has no known customer ("无")
    QString worker, deliveryRemark, paymentKind, orderTime, saleType, address, warehouse;
    QDate orderDate;
    QVariant interval;  // 订水间隔天数, null when empty
    Money quantity;     // the old total quantity
    Money amount;       // the old total amount
    Money prepaidTaken;  // what the old order took from the prepaid balance
    std::optional<QString> recordingFile;
    // The lines as the window showed them (payment, shipping, the events that booked them): the
    // save goes ahead only while the stored lines still read the same.
    QString version;
    struct Line {
        QString product, productType, commission;
        Money quantity, unitPrice, amount;
        std::optional<Money> originalPrice;
    };
    QList<Line> lines;
};

struct EditResult {
    Status status;
    bool checksPassed = false;  // the transaction ran
    QStringList notices;        // messages about single lines, to show after the commit
    QDate orderDate;            // the date the new lines carry
};

inline constexpr const char* kEditSaved = "修改成功";
inline constexpr const char* kEditFailed = "修改失败:";
inline constexpr const char* kChangedMeanwhile = "数据已被其他操作员修改，请重新打开后再操作！！";
inline constexpr const char* kSettledDayQuestion = "该订单所在日期已经结帐，修改后需要重新结帐，是否继续？";
inline constexpr const char* kBackToUnshipped = "由于修改订单，该订单重新变回未发货状态";

// What another desk may have changed on an order's lines since a window showed them.
QString linesVersion(const QList<QSqlRecord>& lines);

// An order booked before its events were recorded: what each of its lines wrote (stock, buckets,
// money, tickets, card, points, the customer's totals) is reversed line by line from the lines
// themselves, and the lines are deleted. Runs inside the caller's transaction.
void reverseUnrecorded(QSqlDatabase db, const QList<QSqlRecord>& lines, const EditedOrder& old, bool ticketRecycling,
                       QStringList& notices);

class OrderEditService {
public:
    explicit OrderEditService(QSqlDatabase db) : db_(std::move(db)) {}

    // The order's lines and the values the form keeps; none when the order is not there.
    std::optional<EditedOrder> read(const QString& orderNumber) const;
    // Puts the old lines into the basket of key (its rows are replaced).
    void fillBasket(const QString& basketKey, const EditedOrder& order) const;

    // Whether the day of the order is settled already: the window asks
    // kSettledDayQuestion before saving, and the save marks that settlement 需要重新结帐.
    bool daySettled(const EditedOrder& order) const;

    // "订水(&S)" of the editing window: the checks, then one transaction. entry holds the
    // window's basket and customer; in holds its fields.
    EditResult save(OrderEntry& entry, const EditedOrder& old, const OrderInput& in) const;

private:
    QSqlDatabase db_;
};

}  // namespace wd::orders
