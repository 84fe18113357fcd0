/*
 * Replays traced statements against a station file through the bare SQLite C API, preparing each
 * distinct statement text once and reusing it across runs. The constructor opens the file
 * read-write without creating it; prepared() keeps one compiled statement per text in cache_;
 * run() binds each statement's values by position, steps through every row and resets the
 * statement for its next use. The destructor finalizes every cached statement before closing the
 * connection.
 */
#include "replay.h"

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace wd::bench {

Replayer::Replayer(const QString& databasePath)
{
    // sqlite3_open_v2 can hand back a handle even when it fails, so the message is read from it
    // and it is closed before db_ is cleared and ok() turns false.
    if (sqlite3_open_v2(databasePath.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        error_ = QString::fromUtf8(sqlite3_errmsg(db_));
        sqlite3_close(db_);
        db_ = nullptr;
        return;
    }
    // the same connection settings as the project's
    sqlite3_busy_timeout(db_, 8000);
    sqlite3_exec(db_, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;", nullptr, nullptr, nullptr);
}

Replayer::~Replayer()
{
    for (sqlite3_stmt* s : std::as_const(cache_))
        sqlite3_finalize(s);
    if (db_)
        sqlite3_close(db_);
}

sqlite3_stmt* Replayer::prepared(const QString& text)
{
    auto it = cache_.find(text);
    if (it != cache_.end())
        return *it;
    sqlite3_stmt* s = nullptr;
    const QByteArray utf8 = text.toUtf8();
    // A failed prepare is not cached, so the same bad text fails again on every later call.
    if (sqlite3_prepare_v2(db_, utf8.constData(), int(utf8.size()), &s, nullptr) != SQLITE_OK) {
        error_ = QString::fromUtf8(sqlite3_errmsg(db_)) + u": "_s + text;
        return nullptr;
    }
    cache_.insert(text, s);
    return s;
}

bool Replayer::run(const QList<TracedStatement>& statements)
{
    for (const TracedStatement& t : statements) {
        sqlite3_stmt* s = prepared(t.text);
        if (!s)
            return false;
        for (int i = 0; i < t.values.size(); ++i) {
            const QVariant& v = t.values.at(i);
            int rc;
            // a null text binds NULL, as the project's driver binds it
            if (v.isNull() || !v.isValid() || (v.typeId() == QMetaType::QString && v.toString().isNull()))
                rc = sqlite3_bind_null(s, i + 1);
            else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Bool)
                rc = sqlite3_bind_int64(s, i + 1, v.toLongLong());
            else if (v.typeId() == QMetaType::Double)
                rc = sqlite3_bind_double(s, i + 1, v.toDouble());
            else {
                const QByteArray b = v.toString().toUtf8();
                // SQLITE_TRANSIENT makes SQLite copy the bytes, because b ends with this block.
                rc = sqlite3_bind_text(s, i + 1, b.constData(), int(b.size()), SQLITE_TRANSIENT);
            }
            if (rc != SQLITE_OK) {
                error_ = QString::fromUtf8(sqlite3_errmsg(db_));
                return false;
            }
        }
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            const int n = sqlite3_column_count(s);
            for (int c = 0; c < n; ++c)
                (void)sqlite3_column_text(s, c);
        }
        // The reset and the cleared bindings come before the result check, so the cached statement
        // is ready for reuse even after a failed step.
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        if (rc != SQLITE_DONE) {
            error_ = QString::fromUtf8(sqlite3_errmsg(db_));
            return false;
        }
    }
    return true;
}

}  // namespace wd::bench
