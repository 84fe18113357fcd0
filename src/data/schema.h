#pragma once
// The station database layout: one description of every table, from which the
// CREATE statements, the indexes and the upgrade of older files are generated.

#include <QList>
#include <QSqlDatabase>
#include <QSet>
#include <QString>
#include <QStringList>

namespace wd::schema {

enum class ColType {
    AutoId,     // INTEGER PRIMARY KEY AUTOINCREMENT: ids are never reused
    Text,       // TEXT
    Integer,    // INTEGER
    YesNo,      // INTEGER NOT NULL DEFAULT 0, bound as bool
    Number,     // REAL (whole or decimal quantity)
    Money,      // REAL, four decimals
    DateTime,   // DATETIME, ISO text "yyyy-MM-dd" or "yyyy-MM-dd hh:mm:ss"
    IntegerZero,// INTEGER NOT NULL DEFAULT 0 (counts that older files held as NULL)
    NumberZero, // REAL NOT NULL DEFAULT 0
    MoneyZero,  // REAL NOT NULL DEFAULT 0
};

struct Column {
    QString name;
    ColType type;
};

struct Table {
    QString name;
    QList<Column> columns;
};

struct Index {
    QString name;
    QString table;
    QStringList columns;
    bool unique = false;
    QString where{};  // a partial index: only the rows this condition holds for
};

// Every table of the station database, in a stable order.
const QList<Table>& tables();
// Every index created with the schema (the unique "sy" on 客户资料.id among them).
const QList<Index>& indexes();
const Table* findTable(const QString& name);

// The declared SQL type (with constraints) of a column type, e.g. "REAL NOT NULL DEFAULT 0".
QString columnDeclaration(ColType type);
// The same on a PostgreSQL server: money numeric(19,4), numbers double precision, dates as ISO text.
QString serverColumnDeclaration(ColType type);
// The bare declared type name, as PRAGMA table_info reports it: "TEXT", "INTEGER", "REAL", "DATETIME".
QString declaredType(ColType type);
QString createTableSql(const Table& table, bool postgres = false);
// On a PostgreSQL server every table carries a "rowid" column, as SQLite's tables do: the id
// itself where the table has one (kept equal by a trigger), else a serial of its own.
QStringList serverRowidSql(const Table& table);
QString createIndexSql(const Index& index);

// Creates whatever is missing: tables, columns (added at the end), indexes, and the
// one row of each one-row settings table with its defaults, the product types, a default
// warehouse and the initial operator when the tables are empty. Running it on a complete
// database changes nothing. Returns false with the database's error text on failure.
bool ensureSchema(QSqlDatabase db, QString* error = nullptr);

// The tables and the columns of a table the database holds now, on either engine.
QSet<QString> existingTables(QSqlDatabase db);
QSet<QString> existingColumns(QSqlDatabase db, const QString& table);

// The initial operator of a new station; the login form's hint names them.
inline constexpr const char* kInitialOperator = "管理员";
inline constexpr const char* kInitialPassword = "888888";
inline constexpr const char* kDefaultWarehouse = "主库房";
// How many rights each group right1 … right9 holds, one character per right; the initial
// operator has every one of them.
inline constexpr int kRightsGroupLengths[9] = {9, 16, 32, 4, 8, 5, 12, 8, 2};

}  // namespace wd::schema
