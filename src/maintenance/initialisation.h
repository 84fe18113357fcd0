#pragma once
// Emptying the station for a new start, by group, and deleting old orders: each in one
// transaction, so that a failure leaves the station as it was.

#include "data/sql.h"

#include <QDate>
#include <QSqlDatabase>
#include <QStringList>
#include <optional>

namespace wd::maintenance {

struct ClearGroups {
    bool customers = false;  // 客户数据
    bool products = false;   // 商品数据
    bool business = false;   // 业务数据
    bool orders = false;     // 订水数据
};

// The tables each group empties, in the order they are emptied.
QStringList customerTables();
QStringList productTables();
QStringList orderTables();
QStringList businessTables();

// Empties the ticked groups in the order customers, products, orders, business. Customer numbers
// go on from where they were: ledgers that are kept may still name the old ones.
Status clearData(QSqlDatabase db, const ClearGroups& groups);

struct DeletedOrders {
    Status status;
    int lines = 0;   // order lines deleted
    int ledger = 0;  // rows of the money ledger deleted
};
// Deletes the order lines dated from the earlier to the later of the two days, both included,
// and with withLedger the money rows of those days (their whole last day included).
DeletedOrders deleteOldOrders(QSqlDatabase db, const QDate& a, const QDate& b, bool withLedger);

// Opening figures. Stock and empty buckets of a warehouse are moved through the ledgers' own
// moves, by the difference to what the form showed; typed numbers are checked first.
enum class OpeningBook { Stock, Buckets };
Status addOpening(QSqlDatabase db, OpeningBook book, const QString& warehouse, const QString& product,
                  const QString& quantity);
Status changeOpening(QSqlDatabase db, OpeningBook book, const QString& warehouse, const QString& product,
                     const QString& shown, const QString& quantity);
Status removeOpening(QSqlDatabase db, OpeningBook book, const QString& warehouse, const QString& product);

// Signed credit customers owe from before: order lines paid by "签单" that repayment can find.
struct OpeningCredit {
    QString date;  // yyyy-MM-dd
    QString product;
    QString count;
    QString price;
    QString customerId;
    QString name, phone, region, subRegion, address;
};
// id 0 adds a line; otherwise the line of that id is changed.
Status saveOpeningCredit(QSqlDatabase db, qint64 id, const OpeningCredit& line);
Status removeOpeningCredit(QSqlDatabase db, qint64 id);
// The customer's name, phone, regions and address for a typed number, nothing when there is none.
std::optional<OpeningCredit> customerForCredit(QSqlDatabase db, const QString& customerId);

// The words the clerk types to confirm.
inline constexpr const char* kClearWord = "确认清除";
inline constexpr const char* kDeleteWord = "确认删除";

}  // namespace wd::maintenance
