#pragma once
// Collecting payment, without widgets: what came back from the door for one order (how it was
// paid, empty buckets returned, buckets rented or lent) or for a batch of ticked lines. Each
// collection is one transaction that re-checks under the write lock that its lines are still
// unpaid, so two desks collecting the same order pay it once.

#include "data/money.h"
#include "data/sql.h"
#include "orders/shipping.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>

namespace wd::orders {

// The kind buttons of the collection window.
enum class PayKind { Cash, Tickets, Signed, Card, PrepaidReceipt, Free };
// The 收款方式 a kind writes ("现金", "水票", "签单", "水卡", "预付款", "免费").
QString payKindText(PayKind kind);
// The button's caption ("现金", "水票", "签单", "使用水卡", "预付款回单", "免费").
QString payKindCaption(PayKind kind);

// The board commands that open the collection window.
enum class CollectCommand {
    Cash,            // "单一收款"
    Tickets,         // "收票", "单一收票"
    Signed,          // "签单", "单一签单"
    Card,            // "卡付款"
    PrepaidReceipt,  // "预付款回单登记"
};

// One row of the window's line grid, as 收款临时表 holds it.
struct CollectionRow {
    qint64 lineId = 0;  // 销售id
    QString product, productType, bucketName;
    Money quantity, unitPrice, due, deposit;
    qint64 returned = 0, lent = 0, rented = 0;  // 空桶入库, 借桶, 租桶
};

// The order as the window shows it.
struct CollectionOrder {
    QString key;  // the window's rows in 收款临时表
    QString orderNumber;
    qint64 customerId = 0;
    QString name, region, phone, address, code;
    QString worker, warehouse;  // from the first line
    Money due;                  // 应收货款 of the lines to collect
    PayKind preselected = PayKind::Cash;
    QList<PayKind> enabled;
    bool prepaidReceipt = false;  // opened by "预付款回单登记"
    QStringList workers, warehouses, bucketNames;
};

struct CollectionOpening {
    Status status;
    CollectionOrder order;
};

// What the clerk entered on the window.
struct CollectionInput {
    PayKind kind = PayKind::Cash;
    QString warehouse;  // for returned buckets
    QString worker;     // decides the delivery commission only
    QString received;   // 实收货款 as typed
    QDateTime time;     // 收款时间
    QString signer;     // 签单人
    bool tracking = false;
    QStringList ticketNumbers;
};

struct CollectionResult {
    Status status;
    bool checksPassed = false;  // the transaction ran
    QStringList notices;        // messages about single lines, to show after the commit
};

enum class WorkerCommission { Earns, None, Unknown };

// The batch list's lines and filter are the batch shipping's.
using UnpaidLine = BatchLine;
using UnpaidFilter = BatchFilter;

struct BatchCollectionResult {
    Status status;
    QStringList notices;
    int collected = 0;  // lines paid by this batch
    int skipped = 0;    // ticked lines another desk paid or removed meanwhile
};

inline constexpr const char* kCollectionFailed = "收款失败";
inline constexpr const char* kCollectionDone = "收款完毕";
inline constexpr const char* kBatchNote = "成批收款将默认把空桶自动入库，如果产生租桶和借桶业务，请在桶管理里手工录入";
inline constexpr const char* kUnknownWorker = "您选择的配送工没有不存在，系统默认不享用提成";

class CollectionService {
public:
    explicit CollectionService(QSqlDatabase db) : db_(std::move(db)) {}

    // The checks of the board command on the board's line, then the order's lines to collect
    // copied into 收款临时表 under a key of their own.
    CollectionOpening open(const QString& orderNumber, qint64 lineId, CollectCommand command) const;
    // The window's rows.
    QList<CollectionRow> rows(const QString& key) const;
    // What the clerk typed into one row of the grid.
    void setRow(const QString& key, const CollectionRow& row) const;
    // Choosing a kind: cash prices the rows again, prepaid and free set them to 0; returns the
    // new 应收货款, none when the kind leaves the amounts alone.
    std::optional<Money> chooseKind(const QString& key, PayKind kind) const;
    // Whether the worker named earns delivery commission.
    WorkerCommission commission(const QString& worker) const;
    // "确定": the checks, then one transaction. order is what open() returned.
    CollectionResult collect(const CollectionOrder& order, const CollectionInput& in) const;
    // The window closes: its rows go.
    void release(const QString& key) const;

    // "查询未收款".
    QList<UnpaidLine> unpaid(const UnpaidFilter& filter) const;
    // "确定" of the batch window: every unpaid line of each order that has a ticked line, in
    // one transaction; kind overrides the lines' own 收款方式 when given.
    BatchCollectionResult collectBatch(const QList<qint64>& lineIds, const std::optional<PayKind>& kind,
                                       const QString& warehouse) const;

    QStringList allWorkers() const;
    QStringList warehouses() const;

private:
    QSqlDatabase db_;
};

}  // namespace wd::orders
