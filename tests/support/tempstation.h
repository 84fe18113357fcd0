#pragma once
// A fresh station in a temporary folder: a real database file with the real schema, opened
// under its own connection name, and a fixed clock.

#include "data/clock.h"

#include <QSqlDatabase>
#include <QTemporaryDir>
#include <memory>

namespace wd::test {

using namespace Qt::StringLiterals;

class TempStation {
public:
    // Opens a new station; at is the fixed "now" of the test.
    explicit TempStation(const QDateTime& at = QDateTime(QDate(2026, 12, 12), QTime(9, 30, 0)));
    ~TempStation();

    QString folder() const { return dir_.path(); }
    QString databasePath() const;
    QSqlDatabase db() const;
    QString connectionName() const { return connection_; }
    FixedClock& clock() { return clock_; }

    // Whether the test stations lie on a PostgreSQL server (WATERDESK_TEST_ENGINE=postgres, set by
    // the test's "postgres" run): one throwaway server per test program, one database per station.
    static bool onPostgres();

    // Another desk's write in progress on db, for the failure paths: taken as every write
    // transaction takes it on the engine, released by "ROLLBACK" on db.
    static void holdWriteLock(QSqlDatabase db);
    // How long db waits for another desk's write before it fails (short, for the failure paths).
    static void setLockWait(QSqlDatabase db, int ms);
    // A word of the engine's message when that wait runs out.
    static QString lockedWord();

    // A second, independent connection to the same file (another desk).
    QSqlDatabase openSecondConnection(const QString& suffix = u"2"_s);

    // Runs a statement and returns its first value; fails the test on error.
    QVariant scalar(const QString& sql) const;
    void exec(const QString& sql) const;
    // Makes every operation ("insert", "update" or "delete") on table fail with message, as a
    // fault of the database would, on either engine.
    void refuse(const QString& operation, const QString& table, const QString& message) const;
    // The rows of sql as one text, the same on either engine: each row's values joined by
    // columnSep, the rows joined by rowSep; numbers written by their value ("150", "0.5") whether
    // the engine keeps them as REAL or numeric(19,4), NULL as "null". For checks that would
    // otherwise join numbers into text in SQL.
    QString rowText(const QString& sql, const QString& columnSep = u"/"_s, const QString& rowSep = u","_s) const;
    // After rows were inserted with ids of their own: a server's id sequence of that table moves
    // past them, as the file's AUTOINCREMENT does by itself (nothing to do on the file).
    void syncIds(const QString& table) const;
    // A value as rowText writes it.
    static QString valueText(const QVariant& value, QMetaType columnType = {});

private:
    QTemporaryDir dir_;
    QString connection_;
    QStringList extra_;
    QString serverDatabase_;
    FixedClock clock_;
    std::unique_ptr<ClockGuard> guard_;
};

}  // namespace wd::test
