#pragma once
// Signed credit, without widgets: what customers owe for deliveries they signed for, and its
// repayment later, in money or in water tickets, for one line in part or for several lines in
// full; also the repayment of ticket sales made on credit. Each repayment is one transaction that
// checks everything first and re-checks under the write lock that the lines still owe what the
// window showed, so two desks never repay one debt twice.

#include "data/money.h"
#include "data/sql.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace wd::finance {

inline constexpr const char* kSigned = "签单";
inline constexpr const char* kSignedRepaid = "签单还款";
inline constexpr const char* kSignedReticketed = "签单还票";
inline constexpr const char* kRepayQuestion = "确实要还款或者还票操作吗？";
inline constexpr const char* kNothingTicked = "请勾选还款的单据！！";
inline constexpr const char* kNoTicketSaleTicked = "请勾选还款的水票销售单据！！";
inline constexpr const char* kChooseOneRecord = "请选择一条要归还的记录";
inline constexpr const char* kTrackingEmpty = "您选择了水票跟踪，但没有进行水票跟踪登记，操作被取消！！";
inline constexpr const char* kAboveOwed = "归还数量大于未还数量！！";
inline constexpr const char* kDataIncomplete = "数据不全，请退出后重新选择";
inline constexpr const char* kRepaidDone = "归还完毕";

// The query's filter: by customer number when one is set, else by name (contains).
struct CreditFilter {
    qint64 customerId = 0;
    QString customerName;
    QDate from, to;
};

struct CreditTotals {
    qint64 buckets = 0;  // 签单桶数合计
    Money due;           // 应收货款合计
};

// One ticked line, as the repayment window lists it.
struct SignedLine {
    qint64 id = 0;
    QString product, customerName;
    qint64 customerId = 0;
    qint64 owed = 0;  // 签单数
    Money unitPrice;  // 销售单价
};

// One row of the repayment summary: per product and customer.
struct RepaySummaryRow {
    QString product;
    qint64 customerId = 0;
    QString customerName;
    qint64 count = 0;
    Money amount;  // money mode: owed quantity × unit price over its lines
};

enum class RepayMode { Money, Tickets };

struct RepayInput {
    RepayMode mode = RepayMode::Money;
    QList<SignedLine> lines;
    QString count;   // single line: the buckets or tickets given back, as typed
    QString amount;  // single line, money mode: the money, as typed
    bool tracking = false;
    QStringList ticketNumbers;
};

class SignedCreditService {
public:
    explicit SignedCreditService(QSqlDatabase db) : db_(std::move(db)) {}

    // "查询": the signed lines and their totals; the ticket sales still owed (by name only).
    RowSet signedLines(const CreditFilter& f) const;
    CreditTotals totals(const CreditFilter& f) const;
    RowSet ticketSalesOnCredit(const CreditFilter& f) const;
    // "签单汇总": what each customer owes.
    RowSet summaryByCustomer() const;
    // The lines of ids as the repayment window lists them (still signed).
    QList<SignedLine> linesFor(const QList<qint64>& ids) const;

    static QList<RepaySummaryRow> summarize(const QList<SignedLine>& lines, RepayMode mode);

    // "确定" of the repayment window.
    Status repay(const RepayInput& in) const;
    // The checks of "确定" that come before its question; empty when it may ask.
    QString repayRefusal(const RepayInput& in) const;

    // "确定" of the ticket-sale repayment: amount (typed) added to the sale's paid money.
    Status repayTicketSale(qint64 saleId, const QString& amount) const;

    // The two histories: dates and name apply when given.
    RowSet moneyRepayments(const std::optional<std::pair<QDate, QDate>>& dates, const QString& customerName) const;
    RowSet ticketRepayments(const std::optional<std::pair<QDate, QDate>>& dates, const QString& customerName) const;

private:
    QSqlDatabase db_;
};

}  // namespace wd::finance
