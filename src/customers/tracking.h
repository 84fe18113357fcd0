#pragma once
// Everything one customer has done, read from every ledger that names the customer: orders,
// water tickets, rented and lent buckets, dispensers, water cards and money. Nothing is written.

#include "data/money.h"
#include "data/sql.h"

#include <QDate>
#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace wd::customers {

// The money received on some order lines: each order's paid amount once, although every line
// of an order carries it (the columns 单据编号 and 实付货款 of rows).
Money paidOnce(const RowSet& rows);

}  // namespace wd::customers

namespace wd::customers::tracking {

struct Header {
    bool found = false;
    QString name;           // 客户姓名
    QString phone;          // 联系电话
    QString address;        // 联系地址
    qint64 orderCount = 0;  // 订水总次数
    Money orderQuantity;    // 订水总数量
    QString lastOrder;      // 最后订水时间
    qint64 owedBuckets = 0; // 欠桶.未还数量, summed
    Money signedCount;      // 签单数 of the lines paid by signed credit
};
Header header(QSqlDatabase db, qint64 customerId);

// Every list the window shows, by page.
enum class List {
    Orders,             // 1 历史订水记录: the order lines ("流水帐")
    OrderSummary,       //   "按商品名称汇总": always every line
    TicketPurchases,    // 2 水票购买记录
    TicketBalances,     //   水票剩余情况: never by period
    TicketReturns,      //   退水票记录
    Rentals,            // 3 租桶总帐
    RentalLog,          //   租桶流水帐
    RentalReturns,      //   回收桶流水帐
    Loans,              // 4 借桶总帐
    LoanLog,            //   借桶流水帐
    LoanReturns,        //   还桶流水帐
    DispenserPurchases, // 5 饮水机购买记录 (the dispenser lines among the orders)
    Placements,         // 6 饮水机租借总帐
    PlacementLog,       //   饮水机租借流水帐
    DispenserReturns,   //   饮水机归还流水帐
    CardBalances,       // 7 水卡详细情况: never by period
    CardTopUps,         //   水卡续费记录
    PrepaidLog,         // 8 预付款流水帐
    CreditMoney,        //   签单还款
    CreditTickets,      //   签单还票
    Points,             //   积分兑换
    Cleanings,          // 6 饮水机清洗记录
};
inline constexpr int kListCount = int(List::Cleanings) + 1;

// "全部记录", or "任意时间段" from one day to another (both whole days).
struct Period {
    bool all = true;
    QDate from, to;
};

RowSet rows(QSqlDatabase db, qint64 customerId, List list, const Period& period);
// Several lists in one statement (a page of the window: one trip to a server), in the order asked.
QList<RowSet> rows(QSqlDatabase db, qint64 customerId, const QList<List>& lists, const Period& period);
// The window's pages of lists, after the first page's order lines come the tickets, the rented
// and the lent buckets, the dispensers sold, placed and cleaned, the cards and the money.
const QList<QList<List>>& pages();

// The table a list reads (for tests and the benchmark), and the columns it shows in order.
QString tableOf(List list);
QStringList columnsOf(List list);

// The quantity the customer ordered per month ("yyyy-MM") over all the order lines.
QList<QPair<QString, Money>> quantityByMonth(QSqlDatabase db, qint64 customerId);

// Footer figures of the order lines: quantity and tickets summed; money each order once; the
// average ordering interval (nothing when no line carries one).
struct OrderTotals {
    Money quantity;
    Money paid;
    Money tickets;
    std::optional<double> averageInterval;
};
OrderTotals orderTotals(const RowSet& lines);
// "平均#.##天", empty without an average.
QString averageText(const OrderTotals& totals);

}  // namespace wd::customers::tracking
