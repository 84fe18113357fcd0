#pragma once
// "客户订水情况统计": how much each customer ordered in a date range, by the name, telephone and
// address its order lines carry. No widgets.

#include "data/money.h"
#include "data/sql.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace wd::customers {

struct PurchaseFilter {
    QDate from;  // both days included
    QDate to;
    bool byName = false;     // "按姓名": name contains
    QString name;
    bool byType = false;     // "客户类型"
    QString type;
    bool byProduct = false;  // "按产品"
    QString product;
    bool byCode = false;     // "手工编号": equal
    QString code;
    bool byNumber = false;   // "自动编号": the customer number
    QString number;
};

struct PurchaseRow {
    QVariant customerId;  // 客户编号 (NULL on lines without one)
    QString code;         // 手工编号
    QString name;         // 客户姓名
    QString phone;        // 电话
    QString address;      // 地址
    double quantity = 0;  // 总数量
    QString type;         // 客户类型
    Money paid;           // what the customer paid in the range, each order counted once
};

struct PurchaseResult {
    Status status;
    QList<PurchaseRow> rows;  // the customers who paid most first
};

// One row per customer number, name, telephone, address, type and code found on the order lines
// of the range. The money that orders the rows counts each order's paid amount once, although
// every line of an order carries it.
PurchaseResult customerPurchases(QSqlDatabase db, const PurchaseFilter& filter);

}  // namespace wd::customers
