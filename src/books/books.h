#pragma once
// The one way to move each ledger that several subsystems touch. Every move writes a balance
// and its detail row together, inside the caller's transaction (a move never begins or commits
// one), and changes balances by relative SQL updates, adding the balance row where it is missing.
// An undo is the same move with the opposite sign. Moves throw SqlError on a database failure,
// which rolls the caller's transaction back.

#include "data/money.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

namespace wd::books {

inline constexpr const char* kIncome = "收入";
inline constexpr const char* kExpense = "支出";
inline constexpr const char* kGenerated = "业务生成";
inline constexpr const char* kManual = "手工录入";

// One row of the money ledger 费用登记表. Income carries a positive amount, expense a negative
// one, so that a balance is the plain sum of 金额.
struct MoneyRow {
    QString name;                                // 资金名称, e.g. "水票销售"
    QString kind = QString::fromUtf8(kIncome);   // 资金类型: "收入" or "支出"
    Money amount;                                // 金额, signed
    QString handler;                             // 经手人: the operator
    QVariant time;                               // 时间: a QDate or QDateTime, stored as ISO text
    QString entryKind = QString::fromUtf8(kGenerated);  // 录入类型
    QString documentNumber;                      // 单据编号; empty is stored as NULL
    qint64 lineId = 0;                           // 开票id; 0 is stored as NULL
    QString remark;                              // 备注; empty is stored as NULL
};

// Adds the row and returns its 编号.
qint64 addMoneyRow(QSqlDatabase db, const MoneyRow& row);

// A key for one event, unique in table.column: the milliseconds since the epoch of the program
// clock as decimal text, bumped while another row already holds it. Call it inside the write
// transaction that inserts the row, so that no other desk can take the same key meanwhile.
QString newEventNumber(QSqlDatabase db, const QString& table, const QString& column);

}  // namespace wd::books

// The ticket moves (balances, ticket stock, sales, numbered tickets) have a header of their own.
#include "books/tickets.h"
