#pragma once
// The daily settlement: the day's money and quantity figures computed from the money ledger,
// the order lines and the ticket, bucket and dispenser ledgers; stored as one row of 结帐总表
// with snapshots of the product and empty-bucket stock; looked at and deleted again later; and
// the settled day handed to the order-line uploader.

#include "data/money.h"
#include "data/sql.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace wd::settlement {

using namespace Qt::StringLiterals;

// One figure: its caption on the form, its column of 结帐总表, its name in the printed report,
// whether it is money (else a count), and the unit shown after a count.
struct Figure {
    const char* caption;
    const char* column;
    const char* variable;
    bool money;
    const char* unit;
};
// Every figure in the order the form shows them: the money figures first.
const QList<Figure>& figures();

inline constexpr const char* kSettleQuestion = "确定要结帐吗？";
inline constexpr const char* kOverwriteQuestion = "今日结帐数据已经存在，是否覆盖？";
inline constexpr const char* kDone = "结帐完毕！";
inline constexpr const char* kDeleteQuestion = "确实要删除结帐数据吗？";

// The figures of one day by column of 结帐总表.
struct DayFigures {
    QDate day;
    QHash<QString, Money> values;
    Money value(const QString& column) const { return values.value(column); }
};

// Computes every figure for the day (a read; no transaction of its own).
DayFigures compute(QSqlDatabase db, const QDate& day);

struct SettleOutcome {
    Status status;
    bool alreadySettled = false;  // the day had a stored settlement and overwrite was not given
    DayFigures figures;           // what was stored
};
// Stores the day's settlement in one transaction: the figures are computed inside it, so
// they hold what every desk had committed, and the stock is snapshotted with them. A day that
// is already settled is refused (alreadySettled, the question as message) unless overwrite is
// given, in which case its row and snapshots are replaced, never doubled.
SettleOutcome settle(QSqlDatabase db, const QDate& day, bool overwrite);

// The stored settlement of a day, none when the day is not settled.
std::optional<DayFigures> stored(QSqlDatabase db, const QDate& day);
// Deletes the day's settlement row and both snapshots in one transaction.
Status remove(QSqlDatabase db, const QDate& day);

// The stored snapshots and the day's summaries of the query form.
RowSet stockSnapshot(QSqlDatabase db, const QDate& day);    // 结帐明细表
RowSet bucketSnapshot(QSqlDatabase db, const QDate& day);   // 空桶结账明细表
RowSet deliverySummary(QSqlDatabase db, const QDate& day);  // 产品名称, 总数量 of the day's order lines
RowSet cardSummary(QSqlDatabase db, const QDate& day);      // 商品名称, 总数量 of water cards sold
RowSet receiptSummary(QSqlDatabase db, const QDate& day);   // 产品名称, 总数量 of goods received
RowSet currentStock(QSqlDatabase db);                       // 库存总表
RowSet currentBucketStock(QSqlDatabase db);                 // 空桶库存表

// Sales (order-line quantities) of the days from..to, both included, summed by product or by
// delivery worker, largest first.
enum class SalesBy { Product, Worker };
QList<QPair<QString, Money>> sales(QSqlDatabase db, const QDate& from, const QDate& to, SalesBy by);

// After a settlement is stored: writes the day to kf.ini for the uploader and, when uploading
// is enabled (moshi.ini), starts ledgerlift from programFolder in the station folder. A failure
// says what did not happen; the stored settlement stays.
Status handOverToUploader(const QString& stationFolder, const QDate& day, const QString& programFolder);

}  // namespace wd::settlement
