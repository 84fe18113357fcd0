#pragma once
// Bringing an older station database up to the current layout at login.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace wd::upgrade {

// "ALTER TABLE t ALTER COLUMN c <type>" for SQLite: rebuilds the table with the column's new
// type only when its declared type differs (lengths like text(255) aside), keeping rows, ids,
// the id sequence and indexes; date columns get their values rewritten as ISO text. Does
// nothing when the type is already right. Throws SqlError.
void alterColumnType(QSqlDatabase db, const QString& table, const QString& column, const QString& type);

// The conversions and repairs run before the operator is checked, as one guarded block: the
// first step that fails ends it. Returns that step's error text, empty when all succeeded.
QString runBeforeLogin(QSqlDatabase db);
// The steps run after a successful login; each is tried, and the error texts of those that
// failed are returned.
QStringList runAfterLogin(QSqlDatabase db);

// The customers' contains-index with its triggers. Complete: the table and every trigger exist as
// this version makes them. ensure: makes anew what is missing or different and then fills the
// index from 客户资料 (a station of an earlier version, or one whose triggers went missing and so
// may have missed writes); changes nothing on a complete database. Runs in the caller's
// transaction. Both throw SqlError.
// On a PostgreSQL server it is a pg_trgm GIN index, made through the extension wherever the
// server keeps it; where the extension is not to be had, or the station's user may not make it,
// there is none (searches then scan) and the database counts as complete.
bool customerSearchIndexComplete(QSqlDatabase db);
void ensureCustomerSearchIndex(QSqlDatabase db);

// A station that kept its balances before the books recorded their moves: each stored balance
// becomes an opening move (event "期初"), so that the audit starts from what the station holds.
// Runs in the caller's transaction. Throws SqlError.
void openBookMoves(QSqlDatabase db);

// Older files kept operator passwords as text; they are replaced by their hashes.
bool hashPlainPasswords(QSqlDatabase db, QString* error = nullptr);

}  // namespace wd::upgrade
