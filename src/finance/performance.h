#pragma once
// Sales and commission figures read from the order lines: the order query with its two charts,
// the salesmen's commission, the sales per product and per worker of a period, and the batch
// change of the customers' delivery commission. Only the batch change writes.

#include "data/money.h"
#include "data/sql.h"

#include <QDate>
#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QString>

namespace wd::performance {

// What the order query's ticks ask for. Dates include both ends; texts are bound, never pasted.
struct OrderFilter {
    bool byOrderDate = false;   // "下单日期"
    QDate orderFrom, orderTo;   // the charts follow these even when the tick is clear
    bool bySettleDate = false;  // "结账日期"
    QDate settleFrom, settleTo;
    bool free = false;          // "免费"
    bool cash = false;          // "现金": money was paid
    bool tickets = false;       // "水票": tickets were paid
    bool signedCredit = false;  // "签单"
    bool byName = false;        // "客户姓名": contains on the lines, equal on the orders and charts
    QString name;
    bool byAddress = false;     // "客户地址": narrows the lines only
    QString address;
    bool byRegion = false;      // "区域"
    QString region;
    bool byType = false;        // "产品类型"
    QString type;
    bool byProduct = false;     // "产品名称"
    QString product;
    bool byWorker = false;      // "配送工"
    QString worker;
};

using NamedAmounts = QList<QPair<QString, Money>>;

// Page "订单明细": one row per line.
RowSet orderLines(QSqlDatabase db, const OrderFilter& f);
// Page "订单查询": one row per order, its paid amount once and its tickets summed over its lines.
RowSet orders(QSqlDatabase db, const OrderFilter& f);
// The quantity per product and per order date over the order dates.
NamedAmounts quantityByProduct(QSqlDatabase db, const OrderFilter& f);
NamedAmounts quantityByDate(QSqlDatabase db, const OrderFilter& f);

// The plain sum of one column over rows.
Money columnSum(const RowSet& rows, const QString& column);

// ---- salesman commission
struct SalesmanTotal {
    QString salesman;  // 业务员
    Money quantity;    // what his customers bought
    Money commission;  // quantity × the station's rate per unit
};
// The station's salesman rate per unit (提成方式.业务员提成单价).
Money salesmanRate(QSqlDatabase db);
// Per salesman with customers, over every line or, with a period, the lines ordered in it.
// Payment and shipping play no part. Ordered by salesman.
QList<SalesmanTotal> salesmanTotals(QSqlDatabase db, bool byPeriod, const QDate& from, const QDate& to);
// Every line of one salesman's customers, in order-date order, with the salesman beside them.
RowSet salesmanLines(QSqlDatabase db, const QString& salesman, bool byPeriod, const QDate& from, const QDate& to);

// ---- sales of a period
// Quantity per product, the product with the most money first (columns 产品名称, 总数量).
RowSet productSales(QSqlDatabase db, const QDate& from, const QDate& to);
// Quantity per delivery worker, most first (lines without a worker under "未指定").
NamedAmounts workerSales(QSqlDatabase db, const QDate& from, const QDate& to);

// ---- batch change of the delivery commission rate
// Every customer, those of a region or those of a sub-region. The rate must be money.
Status setRegionCommission(QSqlDatabase db, const QString& region, const QString& subRegion, const QString& rateText);
// The customers of a type and the type itself; with no type, every customer. A type with an
// empty rate changes nothing (and is no failure).
Status setTypeCommission(QSqlDatabase db, const QString& type, const QString& rateText);

inline constexpr const char* kBadRate = "送水提成必须是数字！！";

}  // namespace wd::performance
