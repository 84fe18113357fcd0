#pragma once
// Goods received from suppliers and goods issued from a warehouse: checks, numbering, the stock
// and money moves of one document in one transaction, the document lists and the stock view.
// Lines are kept by the form in memory, so two desks typing documents never mix their lines.

#include "data/money.h"
#include "data/sql.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>

namespace wd::stockinout {

using namespace Qt::StringLiterals;

// The money ledger's names of the two documents.
inline constexpr const char* kPurchasePayment = "进货付款";
inline constexpr const char* kIssueIncome = "出货返款";

// ---- Goods received

// One receipt line as typed.
struct ReceiptLine {
    qint64 productId = 0;     // 产品编号: the product's id
    QString product;          // 产品名称
    QString size;             // 规格
    QString unitPrice;        // 单价
    QString quantity;         // 数量
    QString amount;           // 金额
    QString commission;       // 业务员提成
    QString bucketsReturned;  // 返厂空桶数: empty buckets handed back to the supplier
};

struct Receipt {
    QString supplierNumber;  // 原始单据编号: the supplier's document number
    QDate date;              // 单据日期
    QString remark;          // 备注
    QString warehouse;       // 放入库房
    QString supplier;        // 供货商, may be empty
    QList<ReceiptLine> lines;
    QString paid;            // 实付货款 as typed; empty counts as 0
    QString operatorName;
};

// The line form's checks: "请填写数量！！", "请填写入库单价！！" and the numbers; empty when the line may go in.
QString receiptLineRefusal(const ReceiptLine& line);
// Quantity times price, none when either does not parse.
std::optional<Money> lineAmount(const QString& unitPrice, const QString& quantity);

struct Totals {
    Money quantity;  // 数量
    Money amount;    // 应付货款 / 总金额
};
// Lines whose numbers do not parse count as 0.
Totals receiptTotals(const QList<ReceiptLine>& lines);

// The saved document's number and what could not be booked (shown after the commit).
struct Saved {
    QString number;
    QStringList warnings;
};

// Checks every field and number first; then, in one transaction: the receipt number (document
// date and a running number per warehouse and day), the stock of every line, the detail rows,
// the returned empty buckets, the expense "进货付款" and the supplier's unpaid amount.
Status saveReceipt(QSqlDatabase db, const Receipt& receipt, Saved* saved = nullptr);

// Takes a receipt back out of the stock, removes its expense row and its lines, in one
// transaction. Receipt numbers restart per warehouse, so the warehouse is part of the key.
// Returned buckets and supplier balances stay as they are.
Status deleteReceipt(QSqlDatabase db, const QString& number, const QString& warehouse);

// ---- Goods issued

struct IssueLine {
    qint64 productId = 0;
    QString product;
    QString unitPrice;
    QString quantity;
    QString amount;
};

struct Issue {
    QString supplierNumber;  // 原始单据编号
    QDate date;              // 单据日期
    QString remark;
    QString warehouse;       // 库房
    QList<IssueLine> lines;
    QString paid;            // 实际付款 as typed; empty counts as 0
    QString operatorName;
};

// The issue line form's check against the stock row's quantity ("出库数量不能大于库存数量！！").
QString issueLineRefusal(const IssueLine& line, Money inStock);
Totals issueTotals(const QList<IssueLine>& lines);

// Checks every field and number first; then, in one transaction: every product's stock in the
// warehouse holds what goes out, the issue number, the stock moves, the detail rows and the
// income "出货返款".
Status saveIssue(QSqlDatabase db, const Issue& issue, Saved* saved = nullptr);

// ---- Lists

QStringList supplierNames(QSqlDatabase db);
// Products to receive: id, 产品名称, 产品类型, 进货价, 业务员提成.
RowSet receivableProducts(QSqlDatabase db);
// The stock rows of one warehouse, for the issue line form.
RowSet warehouseStock(QSqlDatabase db, const QString& warehouse);

// Optional conditions of the receipt list; a null date range or an empty text is not applied.
struct ReceiptFilter {
    QDate from, to;  // 入库时间 from the first day to the last, both included
    QString number;          // 入库单号
    QString supplierNumber;  // 原始单据编号
};
RowSet receiptRows(QSqlDatabase db, const ReceiptFilter& filter);
// By date range when number is empty, else by number.
RowSet issueRows(QSqlDatabase db, const QDate& from, const QDate& to, const QString& number);
// 产品名称, 总数量, 总金额 per product, over the days when from is valid.
RowSet receiptSummary(QSqlDatabase db, const QDate& from, const QDate& to);

// ---- Stock view

// Drops the rows without a warehouse whose quantity is 0 (as the view opens).
void dropEmptyOrphanRows(QSqlDatabase db);
// Bucket water, and every other product.
RowSet waterStock(QSqlDatabase db);
RowSet otherStock(QSqlDatabase db);
// Deletes one stock row when its stored quantity is 0, else "非零库存，请先出库，然后再删除".
Status deleteZeroStock(QSqlDatabase db, const QString& warehouse, const QString& product);

// ---- Printing

// The printed receipt or issue, as HTML.
QString documentHtml(const QString& title, const QString& numberLabel, const QString& number,
                     const QString& supplierNumber, const QDate& date, const QString& warehouse,
                     const QList<QStringList>& lines, const Totals& totals, const QDate& printedOn);

}  // namespace wd::stockinout
