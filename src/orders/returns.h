#pragma once
// Taking an order back, without widgets: a return of goods, a refund of its payment and the
// deletion of the order. Each is one transaction that re-reads the order under the write lock and
// goes ahead only while its lines are still what the window showed; what is reversed is what the
// books recorded for the order (its save, its collections), never rows found by number or time.

#include "data/sql.h"

#include <QList>
#include <QMap>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <optional>

namespace wd::orders {

inline constexpr const char* kChooseOrder = "请先选择订水单据！！";
inline constexpr const char* kReturnDone = "退货登记完毕！！";
inline constexpr const char* kRefundDone = "单项退款登记完毕，空桶也自动出库了！！";
inline constexpr const char* kRefundFailed = "退款失败";
inline constexpr const char* kPrepaidRefundIsDeletion = "预付款定单请直接删除订单";
inline constexpr const char* kDeleteQuestion = "确实要删除此订货单吗？";
inline constexpr const char* kOtherLinesPaid =
    "该订单包含多个商品，其他商品已经付款，不能删除该订单，请先将其他商品退款再删除该订单";
inline constexpr const char* kPartReturnOfPaidLine = "此单已经收款，部分退货请先退款！！";
inline constexpr const char* kReturnAboveShipped = "退货数量大于已发数量！！";

// The order as a take-back window shows it.
struct TakeBackOrder {
    QString orderNumber;
    QString boardKind;         // 收款方式 of the board's line
    QList<QSqlRecord> lines;   // every line of the order, in id order
    QString version;           // the lines as shown (see linesVersion)
};

struct TakeBackResult {
    Status status;
    bool checksPassed = false;  // the transaction ran
    QStringList notices;        // to show after the commit
};

// What "退款" on the board does with the order of the current line.
enum class RefundRoute { Refuse, Refund, Delete };
struct RefundOpening {
    RefundRoute route = RefundRoute::Refuse;
    QString message;  // the refusal, or the note shown before the deletion runs instead
};

// The events in force that booked or changed the order's lines (its save, collections, returns,
// refunds), newest first: what undoing the whole order undoes.
QList<qint64> eventsOfOrder(QSqlDatabase db, const QString& orderNumber);

class ReturnsService {
public:
    explicit ReturnsService(QSqlDatabase db) : db_(std::move(db)) {}

    // The order's lines and version; none when the order is gone.
    std::optional<TakeBackOrder> read(const QString& orderNumber, qint64 boardLineId = 0) const;

    // The board's checks on its current line; empty when the window may open.
    QString returnCheck(const QString& orderNumber, qint64 boardLineId) const;
    RefundOpening refundCheck(const QString& orderNumber, qint64 boardLineId) const;
    QString deleteCheck(const QString& orderNumber, qint64 boardLineId) const;

    // "确定" of the return window: counts holds the buckets (or units) that come back per line id.
    // A line's whole shipped quantity makes it unshipped again (the delivery did not happen); a part
    // of it comes back to the line's warehouse and the order keeps the rest (an unpaid line only).
    TakeBackResult returnGoods(const TakeBackOrder& order, const QMap<qint64, qint64>& counts) const;
    // "退款": every collection of the order is undone as it was booked; the lines keep their
    // shipping, a sale of empty buckets is undone with its line.
    TakeBackResult refund(const TakeBackOrder& order) const;
    // "退单": the order's save (and a prepaid order's receipt) undone as booked, the lines gone.
    TakeBackResult deleteOrder(const TakeBackOrder& order) const;

private:
    QSqlDatabase db_;
};

}  // namespace wd::orders
