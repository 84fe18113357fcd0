#pragma once
// Statements are written whole, with Chinese named parameters (":客户编号"). Qt's own
// placeholder parser only knows ASCII names, so this helper rewrites the names to
// positional markers and binds values by name. It also turns "select top n" into
// "limit n" on engines that need it. Values are always bound, never pasted into text.

#include "data/money.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <utility>

struct sqlite3;

namespace wd {

using namespace Qt::StringLiterals;

// A failed statement; what() and text() carry the database's error text.
class SqlError : public std::runtime_error {
public:
    explicit SqlError(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
    const QString& text() const { return text_; }

private:
    QString text_;
};

// A business refusal raised inside a service: the transaction rolls back and the text is
// shown to the clerk as it stands.
class Refusal : public std::runtime_error {
public:
    explicit Refusal(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
    const QString& text() const { return text_; }

private:
    QString text_;
};

// One value as a statement binds it: Money, dates and bools become what the columns store.
QVariant toBindValue(const QVariant& v);
inline QVariant toBindValue(Money m) { return m.toDb(); }

struct Param {
    QString name;
    QVariant value;
    Param(QString n, const QVariant& v) : name(std::move(n)), value(toBindValue(v)) {}
    Param(QString n, Money m) : name(std::move(n)), value(m.toDb()) {}
    Param(QString n, const char* s) : name(std::move(n)), value(QString::fromUtf8(s)) {}
    Param(QString n, const QString& s) : name(std::move(n)), value(s) {}
    Param(QString n, int i) : name(std::move(n)), value(i) {}
    Param(QString n, qint64 i) : name(std::move(n)), value(i) {}
    Param(QString n, double d) : name(std::move(n)), value(d) {}
    Param(QString n, bool b) : name(std::move(n)), value(b ? 1 : 0) {}
};
using Params = std::initializer_list<Param>;

// The statement text after rewriting, with its parameter names in order of appearance.
struct RewrittenSql {
    QString text;
    QStringList names;
    bool returnsId = false;  // the text returns the new row's id (an insert on a server)
};
RewrittenSql rewriteSql(const QString& text, const QString& driverName = u"QSQLITE"_s);

// Rows read to the end, kept lean: the column names and their record shape once, and each row's
// values in one flat list. A grid over a year of order lines holds only the values, and a cell
// is found by column index rather than by searching field names.
class RowSet {
public:
    RowSet() = default;

    int count() const { return rows_; }
    bool isEmpty() const { return count() == 0; }
    int columnCount() const { return columns_; }
    const QStringList& columnNames() const { return names_; }
    // The column's index, -1 when the rows have no such column. Like a record, it ignores case.
    int indexOf(const QString& name) const;

    const QVariant& value(int row, int column) const { return values_.at(qsizetype(row) * columns_ + column); }
    // Invalid when the rows have no such column.
    QVariant value(int row, const QString& name) const;
    // One row as a record of the statement's shape, built on demand.
    QSqlRecord record(int row) const;
    // The statement's record shape, without values.
    const QSqlRecord& shape() const { return shape_; }

    // Rows of records, for callers that built them by hand; the first record gives the shape.
    static RowSet fromRecords(const QList<QSqlRecord>& records);
    // One text column of that name, a row per value (a reference list shown in a grid).
    static RowSet fromColumn(const QString& name, const QStringList& values);
    // The rows whose column tagColumn holds tag, with count columns from first on, named names:
    // one of several lists read in one statement side by side.
    RowSet part(int tagColumn, qint64 tag, int first, const QStringList& names) const;

private:
    friend class Sql;
    void setShape(const QSqlRecord& shape);

    QSqlRecord shape_;
    QStringList names_;
    QHash<QString, int> index_;
    QList<QVariant> values_;
    int columns_ = 0;
    int rows_ = 0;
};

class Sql {
public:
    Sql(QSqlDatabase db, const QString& text);
    Sql(QSqlDatabase db, const QString& text, Params params);
    ~Sql();
    Sql(const Sql&) = delete;
    Sql& operator=(const Sql&) = delete;

    // Throws SqlError when the statement has no parameter of that name.
    Sql& bind(const QString& name, const QVariant& value);
    // Whether the statement has a parameter of that name (for binders shared by statements
    // that differ in their optional parts).
    bool holds(const QString& name) const;
    Sql& bind(const QString& name, Money value) { return bind(name, value.toDb()); }
    Sql& bind(const QString& name, const char* value) { return bind(name, QVariant(QString::fromUtf8(value))); }
    Sql& bind(const QString& name, const QString& value) { return bind(name, QVariant(value)); }
    Sql& bind(const QString& name, bool value) { return bind(name, QVariant(value ? 1 : 0)); }
    // Without these, an integer would convert to bool and bind 1.
    Sql& bind(const QString& name, int value) { return bind(name, QVariant(value)); }
    Sql& bind(const QString& name, qint64 value) { return bind(name, QVariant(value)); }
    Sql& bind(const QString& name, double value) { return bind(name, QVariant(value)); }

    // Runs the statement; false on failure (error() tells why).
    bool exec();
    // Runs the statement and throws SqlError on failure.
    Sql& run();

    bool next() { return query_->next(); }
    QVariant value(int index) const { return query_->value(index); }
    QVariant value(const QString& column) const { return query_->value(column); }
    QSqlRecord record() const { return query_->record(); }
    QVariant lastInsertId() const { return returnsId_ ? lastId_ : query_->lastInsertId(); }
    int rowsAffected() const { return query_->numRowsAffected(); }
    QString error() const { return error_; }
    const QString& text() const { return text_; }
    QSqlQuery& query() { return *query_; }
    // Releases the read so that it holds no lock.
    void finish() { query_->finish(); }

    // First column of the first row (invalid when there is no row), then finishes. Throws on failure.
    QVariant scalar();
    // Every row as a record, read to the end. Throws on failure.
    QList<QSqlRecord> all();
    // Every row, read to the end, as a lean row set. Throws on failure.
    RowSet rowSet();

private:
    // Reads the rows straight through the SQLite engine of the connection (see sql.cpp).
    RowSet readDirect(sqlite3* handle);

    QString text_;
    QString error_;
    QStringList names_;
    QList<QVariant> values_;
    std::shared_ptr<QSqlQuery> query_;
    bool cached_ = false;
    bool prepared_ = false;
    bool returnsId_ = false;
    QVariant lastId_;
    QString direct_;  // a statement the server runs unprepared
    QString cacheKey_;
};

// Shorthands for one-off statements; both throw SqlError on failure.
QVariant sqlScalar(QSqlDatabase db, const QString& text, Params params = {});
int sqlRun(QSqlDatabase db, const QString& text, Params params = {});  // returns rows affected
// The first column of every row, as text, read to the end.
QStringList sqlColumn(QSqlDatabase db, const QString& text, Params params = {});

// Records the statements run while it is on (text as prepared, values as bound), so that the
// benchmark can replay exactly what an operation ran against the bare engine.
struct TracedStatement {
    QString text;
    QList<QVariant> values;
};
class SqlTrace {
public:
    static void start();
    static QList<TracedStatement> stop();
    static bool active();
    static void record(const QString& text, const QList<QVariant>& values);
};

// Forget the prepared statements kept for a connection (before closing or removing it).
void clearStatementCache(const QString& connectionName);

// A write transaction: begins IMMEDIATE (so "max + 1" numbering and read-then-write checks
// hold against other desks) and rolls back unless committed.
// The advisory lock every write transaction takes on a PostgreSQL server.
inline constexpr qint64 kWriteLockKey = 0x77641;

class Transaction {
public:
    explicit Transaction(QSqlDatabase db);  // throws SqlError when the lock cannot be taken
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();  // throws SqlError
    void rollback();
    bool active() const { return active_; }
    // Whether a transaction of this program is open on the connection (a step that writes can
    // then join it instead of starting its own).
    static bool isOpen(const QSqlDatabase& db);

private:
    void setActive(bool on);

    QSqlDatabase db_;
    bool active_ = false;
};

// Whether the connection is to a PostgreSQL server (else the SQLite file).
inline bool isPostgres(const QSqlDatabase& db) { return db.driverName() == QLatin1String("QPSQL"); }

// The outcome of a business operation: success, or the exact text to show the clerk.
struct Status {
    bool ok = true;
    QString message;
    static Status success() { return {}; }
    static Status failure(const QString& text) { return {false, text}; }
    explicit operator bool() const { return ok; }
};

// Runs body inside one transaction; a Refusal or a database error rolls everything back
// and becomes a failed Status with its text (a database error's text after dbErrorPrefix).
template <class F>
Status inTransaction(QSqlDatabase db, const QString& dbErrorPrefix, F&& body)
{
    try {
        Transaction tx(db);
        body();
        tx.commit();
        return Status::success();
    } catch (const Refusal& r) {
        return Status::failure(r.text());
    } catch (const SqlError& e) {
        return Status::failure(dbErrorPrefix + e.text());
    }
}

template <class F>
Status inTransaction(QSqlDatabase db, F&& body)
{
    return inTransaction(db, QString(), std::forward<F>(body));
}

}  // namespace wd
