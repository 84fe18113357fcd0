#pragma once
// Shipping, without widgets: one order of the board with its delivery worker and a shipping
// number, or a batch of ticked order lines at once. Each shipment is one transaction that takes
// its shipping number under the write lock, so two desks never hand out the same number.

#include "data/money.h"
#include "data/sql.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QStringList>

namespace wd::orders {

// The shipping number of today: "yyyymmdd" and a running number from 0001, one above the
// highest number any line already carries for today. Call it inside the write transaction that
// stores it. Throws Refusal when the day's numbers are used up, SqlError on a database failure.
QString nextShippingNumber(QSqlDatabase db, const QDate& today);

// The order the single shipping form shows.
struct ShippingOrder {
    QString orderNumber;
    qint64 customerId = 0;
    RowSet lines;  // the unshipped lines: 时间,id,产品名称,数量,已发数量,客户编号,配送工,销售单价,电话,地址,单位,应付货款
    QString name, region, code, company, remark;  // from the customer record
    QString phone, address;                       // from the first line
    QString deliveryRemark;                       // 发货备注 of the line chosen
    QString previousWorkers;                      // names joined by two spaces
    QStringList workers;                          // the region's and "全部" workers
};

struct ShippingOpening {
    Status status;  // the refusal to show when nothing may open
    ShippingOrder order;
};

struct ShipResult {
    Status status;
    QString shippingNumber;
    QString time;  // 发货时间 as written
};

// A row of the batch list.
struct BatchLine {
    qint64 id = 0;
    QString orderNumber, product;
    Money quantity, amountDue;
    QString name, phone, address, paymentKind;
    qint64 customerId = 0;
};

struct BatchFilter {
    bool byWorker = false;
    QString worker{};
    bool byDate = false;
    QDate from{}, to{};
};

// Which lines a batch list shows: those not yet shipped, or not yet paid.
enum class OpenLines { Unshipped, Unpaid };

// The open lines of the batch lists, narrowed by the filter (its days as a half-open range);
// unshipped lines come in line order, unpaid ones by order so that an order's lines stand
// together. Throws SqlError.
QList<BatchLine> openLines(QSqlDatabase db, OpenLines which, const BatchFilter& filter);

struct BatchResult {
    Status status;
    QString shippingNumber;
    QString time;     // the shipping date-time text
    QString today;    // today's date text
    QString worker;   // the filter's worker, empty without it
    Money cashTotal;  // 现金 lines: amount due
    Money ticketTotal;  // 水票 lines: quantity
    QList<QSqlRecord> noteRows;  // the rows of 成批发货临时表, in list order
    int skipped = 0;  // ticked lines shipped or removed meanwhile by another desk
};

class ShippingService {
public:
    explicit ShippingService(QSqlDatabase db) : db_(std::move(db)) {}

    // The board's line: "请先选择订水单据！！" without one, "已经发货完毕了" when it is shipped.
    ShippingOpening open(const QString& orderNumber, qint64 lineId) const;

    // "确定": every line of the order shipped by worker (empty for self pick-up, which also
    // takes the delivery commission off), stamped with the time and a new shipping number.
    // Refused with "已经发货完毕了" when another desk shipped the whole order meanwhile.
    ShipResult ship(const QString& orderNumber, const QString& worker, bool pickup) const;

    // The SMS text of the order's unshipped lines.
    QString smsText(const ShippingOrder& order) const;

    // "查询未发货".
    QList<BatchLine> unshipped(const BatchFilter& filter) const;
    // "发货": the ticked lines shipped and copied into 成批发货临时表, in one transaction. A line
    // that another desk shipped or removed meanwhile is left out (counted in skipped).
    BatchResult shipBatch(const QList<qint64>& lineIds, const BatchFilter& filter) const;

    QStringList allWorkers() const;

private:
    QSqlDatabase db_;
};

}  // namespace wd::orders
