#pragma once
// The monthly stock reconciliation per product: the month's opening balance (the previous
// month's saved closing balance), goods received, goods issued, goods sold by orders and the
// closing stock. Computing writes nothing; saving replaces the month in one transaction. No
// widgets, so that the benchmark can run it.

#include "data/money.h"
#include "data/sql.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace wd::monthly {

struct Row {
    QString product;  // 产品名称
    Money opening;    // 上月结存
    Money received;   // 本月入库
    Money issued;     // 本月出库
    Money sold;       // 本月销售
    Money closing;    // 本月结存: the stock over every warehouse when computed
    // What the month's moves leave unexplained (0 when the month balances).
    Money difference() const { return opening + received - issued - sold - closing; }
};

struct Month {
    int year = 0;
    int month = 0;
    QList<Row> rows;
    bool isEmpty() const { return rows.isEmpty(); }
};

// The year and month whose closing balances open this one (January opens from December).
std::pair<int, int> previousMonth(int year, int month);

// Every product of the product list, in list order, over the month's days (from the first
// day to the first day of the next month, excluded). Throws SqlError.
Month compute(QSqlDatabase db, int year, int month);

// Whether the month has been saved. Throws SqlError.
bool isSaved(QSqlDatabase db, int year, int month);

// Replaces the saved rows of the month the figures were computed for, in one transaction;
// "请先结算计算" when nothing was computed.
Status save(QSqlDatabase db, const Month& computed);

// The saved rows of a month: 产品名称, 上月结存, 本月入库, 本月出库, 本月销售, 本月结存, 结算年份, 结算月份.
RowSet savedMonth(QSqlDatabase db, int year, int month);

}  // namespace wd::monthly
