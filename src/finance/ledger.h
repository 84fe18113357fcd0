#pragma once
// The money ledger 费用登记表 as the clerk keeps it by hand: other income and other expense
// named from two category lists, the ledger query with its sum, and changing or deleting the
// rows entered by hand. Business operations write their own rows through books::addMoneyRow.

#include "data/money.h"
#include "data/sql.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>

namespace wd::ledger {

using namespace Qt::StringLiterals;

// Which of the two manual forms: income is stored positive, expense negative.
enum class Side { Income, Expense };

QString kindText(Side side);  // "收入" or "支出"

// The category names offered for manual rows of that side (收入类别 or 支出类别), in stored order.
QStringList categories(QSqlDatabase db, Side side);
// The staff names offered as handlers (员工列表).
QStringList handlerNames(QSqlDatabase db);

// A manual row as the clerk typed it.
struct ManualEntry {
    QString name;        // 资金名称
    QString amountText;  // 金额 as typed
    QString handler;     // 经手人
    QDate date;          // 时间 (date only)
    QString remark;      // 备注
};

// A stored row, for the form that changes it.
struct StoredRow {
    qint64 id = 0;
    QString name, kind, entryKind, handler, remark, documentNumber;
    Money amount;
    QDate date;
};
std::optional<StoredRow> loadRow(QSqlDatabase db, qint64 id);

// Checks the entry and, when it passes, adds it (id 0) or changes the row of that 编号 (its
// entry type and 编号 stay). A refusal carries the exact text to show; nothing is written then.
// The new row's 编号 is left in newId when given.
Status saveManual(QSqlDatabase db, Side side, const ManualEntry& entry, qint64 id = 0, qint64* newId = nullptr);

// The conditions of the ledger query; an empty optional is an unticked condition.
struct Filter {
    QString kind;                     // "" for every type, "收入" or "支出"
    std::optional<QString> name;      // 资金名称
    std::optional<QString> handler;   // 经手人
    std::optional<QDate> from, to;    // both or neither: the days from..to, both included
    bool byEntryOrder = false;        // "录入顺序" (newest first), else by 单据编号
};
// Every column of the matching rows, read to the end.
RowSet query(QSqlDatabase db, const Filter& filter);
// The sum of 金额 over the matching rows.
Money total(QSqlDatabase db, const Filter& filter);

// Whether the row may be changed by hand: the refusal text for a business row.
Status checkEditable(QSqlDatabase db, qint64 id);

// Deletes a manual row, or a "水票销售签单还款" row after taking its repayment back from its
// ticket sale, in one transaction. Any other business row is refused and kept.
Status deleteRow(QSqlDatabase db, qint64 id);

// ---- Category lists (收入类别 / 支出类别), rows found by rowid
QList<QPair<qint64, QString>> categoryRows(QSqlDatabase db, Side side);
// Adds (rowid 0) or renames the row; returns the row's rowid in rowidOut.
Status saveCategory(QSqlDatabase db, Side side, qint64 rowid, const QString& name, qint64* rowidOut = nullptr);
Status deleteCategory(QSqlDatabase db, Side side, qint64 rowid);

}  // namespace wd::ledger
