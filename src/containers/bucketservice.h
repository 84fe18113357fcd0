#pragma once
// The bucket operations of the desk: handing buckets out (rented against a deposit or lent),
// taking rented buckets back, returning and converting lent buckets, selling and exchanging
// buckets, moving bucket stock by hand, and undoing rentals and takings-back. Each takes what the
// clerk typed as text, checks it all before anything is written, and writes in one transaction
// through the bucket moves of books; the stored balances are re-read there.

#include "data/sql.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace wd::containers {

inline constexpr const char* kEmptyKindWarning = "产品名称为空，空桶库存会出现一条无产品名称的空桶";

// Lists the forms offer.
QStringList bucketKinds(QSqlDatabase db);       // the distinct 空桶名称 of 产品列表
QStringList waterBucketKinds(QSqlDatabase db);  // the 空桶名称 of the bucket-water products
QStringList suppliers(QSqlDatabase db);

// ---- Handing out ----
struct HandOutRequest {
    qint64 customerId = 0;
    QString kind;       // 产品名称 (bucket kind)
    QString warehouse;  // 库房名称
    QString count;      // 桶数
    QString deposit;    // 收取押金: 0 lends the buckets, anything else rents them
};
// Customers whose telephone, region, name and code contain the typed texts (empty: any).
RowSet findCustomers(QSqlDatabase db, const QString& phone, const QString& name, const QString& region,
                     const QString& code);
Status handOut(QSqlDatabase db, const HandOutRequest& r, const QString& operatorName);

// ---- Taking rented buckets back ----
// Open rentals whose customer columns contain the typed texts; a code matches the customer's
// 手工编码 exactly.
RowSet findOpenRentals(QSqlDatabase db, const QString& phone, const QString& name, const QString& region,
                       const QString& code);
RowSet customerRentals(QSqlDatabase db, qint64 customerId);  // also the ones fully returned
struct TakeBackRequest {
    qint64 rentalId = 0;
    QString outstanding;  // 未还桶数 as shown
    QString depositLeft;  // 还剩押金 as shown
    QString count;        // 本次收桶
    QString returned;     // 返回押金
    QString rent;         // 收取租金
    QString warehouse;
};
// The first refusal of the checks before the confirmation; empty when the request may go on.
QString takeBackRefusal(const TakeBackRequest& r);
Status takeBack(QSqlDatabase db, const TakeBackRequest& r, const QString& operatorName);

// ---- Rental and recycling ledgers ----
RowSet rentalHistory(QSqlDatabase db, const QDate& from, const QDate& to);      // 出租桶明细
RowSet outstandingRentals(QSqlDatabase db, const QDate& from, const QDate& to); // 出租桶 with buckets out
RowSet takeBackHistory(QSqlDatabase db, const QDate& from, const QDate& to);    // 回收桶
// event: the 事件号 of the row chosen (0 for rows of an older station, found by customer and time).
Status undoRental(QSqlDatabase db, qint64 customerId, const QDateTime& time, const QString& operatorName, qint64 event = 0);
Status undoTakeBack(QSqlDatabase db, qint64 customerId, const QDateTime& time, const QString& operatorName, qint64 event = 0);

// ---- Lent buckets ----
struct LoanFilter {
    bool byTime = false;
    QDate from, to;
    bool byCode = false;
    QString code;            // 手工编码, exact
    bool byCustomer = false;
    qint64 customerId = 0;   // 客户自动编号
    bool deletedCustomers = false;
};
RowSet findLoans(QSqlDatabase db, const LoanFilter& f);
RowSet loanSummary(QSqlDatabase db, bool byTime, const QDate& from, const QDate& to);
struct LoanReturnRequest {
    qint64 loanId = 0;     // 0: no loan clicked
    QString outstanding;   // 未还桶数 as shown
    QString count;         // 本次还桶
    QString warehouse;     // 放入库房
    QDate day;             // 还桶时间
};
QString loanReturnRefusal(const LoanReturnRequest& r);
Status returnLoan(QSqlDatabase db, const LoanReturnRequest& r, const QString& operatorName);
// Turns the loan into a rental of the buckets still owed.
Status convertLoan(QSqlDatabase db, qint64 loanId, const QString& deposit, const QString& operatorName);
// Returns of lent buckets: today's when byTime (as the day figure's "..." expects), all others
// not; name matches 客户姓名 exactly when not empty.
RowSet loanReturns(QSqlDatabase db, bool byTime, const QString& name);

// ---- Sale and exchange ----
struct SaleRequest {
    qint64 customerId = 0;
    QString kind, warehouse, unitPrice, quantity, amountDue, amountPaid, remark;
};
QString saleRefusal(const SaleRequest& r);
// Sells buckets: an order line (shipped and paid), stock down, the issue row and the money row.
// The order number is taken inside the transaction; *orderNumber receives it.
Status sellBuckets(QSqlDatabase db, const SaleRequest& r, const QString& operatorName, QString* orderNumber = nullptr);

struct ExchangeRequest {
    qint64 customerId = 0;
    QString inKind, inCount, deposit, inWarehouse;  // what the customer brings
    QString outKind, outCount, outWarehouse;        // what the customer takes
};
QString exchangeRefusal(const ExchangeRequest& r);
Status exchangeBuckets(QSqlDatabase db, const ExchangeRequest& r, const QString& operatorName);
RowSet openRentalsOf(QSqlDatabase db, qint64 customerId);

// ---- Bucket stock by hand ----
struct StockLine {
    QString kind;
    QString count;
};
// Lines without a kind are skipped; every other line is checked before anything is written.
Status issueByHand(QSqlDatabase db, const QList<StockLine>& lines, const QString& warehouse, const QString& remark,
                   const QString& supplier, const QDate& day, const QString& operatorName);
Status receiveByHand(QSqlDatabase db, const QList<StockLine>& lines, const QString& warehouse, const QString& remark,
                     const QDate& day, const QString& operatorName);
RowSet bucketStockRows(QSqlDatabase db);
RowSet intakeRows(QSqlDatabase db, const QDate& from, const QDate& to, const QString& kindContains);
RowSet issueRows(QSqlDatabase db, const QDate& from, const QDate& to);

// A customer's buckets out, for the windows that show them.
struct CustomerBuckets {
    qint64 rented = 0;
    QString deposit;  // money text
    qint64 owed = 0;
};
CustomerBuckets customerBuckets(QSqlDatabase db, qint64 customerId);

}  // namespace wd::containers
