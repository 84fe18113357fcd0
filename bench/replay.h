#pragma once
// The floor of a hot path: the very statements the project ran (recorded by SqlTrace), prepared
// once and run through the bare SQLite C API.

#include "data/sql.h"

#include <QHash>
#include <QString>

struct sqlite3;
struct sqlite3_stmt;

namespace wd::bench {

class Replayer {
public:
    explicit Replayer(const QString& databasePath);
    ~Replayer();
    bool ok() const { return db_ != nullptr; }
    QString error() const { return error_; }
    sqlite3* handle() const { return db_; }
    // Runs the statements in order, reading every row and column; false on the first failure.
    bool run(const QList<TracedStatement>& statements);

private:
    sqlite3_stmt* prepared(const QString& text);
    sqlite3* db_ = nullptr;
    QHash<QString, sqlite3_stmt*> cache_;
    QString error_;
};

}  // namespace wd::bench
