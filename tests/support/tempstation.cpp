/*
 * Builds a throwaway station for each test. Its database is SQLite in the station's folder, or,
 * when WATERDESK_TEST_ENGINE is postgres, a fresh database on one PgServer shared by the whole
 * program, named in the moshi.ini written into that folder. The constructor opens the main
 * connection and creates the schema. Helpers run SQL on that connection and end the program with
 * qFatal on any failure. openSecondConnection() adds named connections, which the destructor
 * closes before the main one; after that, a PostgreSQL database is dropped.
 */
#include "support/tempstation.h"

#include "data/schema.h"
#include "data/settings.h"
#include "data/sql.h"
#include "data/station.h"
#include "pgserver.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace wd::test {

namespace {

// One throwaway server for the whole test program, started by the first station that needs it.
PgServer& sharedServer()
{
    // Function-local static, so the server is started only when a PostgreSQL station first needs
    // it, and its destructor stops it at program exit.
    static PgServer server;
    if (!server.running() && !server.start())
        qFatal("cannot start PostgreSQL for the test stations: %s", qPrintable(server.errorString()));
    return server;
}

}  // namespace

bool TempStation::onPostgres() { return qEnvironmentVariable("WATERDESK_TEST_ENGINE") == u"postgres"_s; }

TempStation::TempStation(const QDateTime& at) : clock_(at)
{
    guard_ = std::make_unique<ClockGuard>(&clock_);
    // Id128 gives 32 lowercase hex digits without braces or dashes. That keeps connection names
    // distinct and makes "st_" plus the digits a valid unquoted database name.
    connection_ = u"station-"_s + QUuid::createUuid().toString(QUuid::Id128);
    if (onPostgres()) {
        // A new database of its own on the shared server, named in the folder's moshi.ini, so
        // that every connection the code under test opens on the folder reaches it.
        PgServer& server = sharedServer();
        serverDatabase_ = u"st_"_s + QUuid::createUuid().toString(QUuid::Id128);
        if (!server.psql(u"create database "_s + serverDatabase_))
            qFatal("cannot create a station database: %s", qPrintable(server.errorString()));
        station::ServerSettings s;
        s.host = server.host();
        s.port = server.port();
        s.database = serverDatabase_;
        s.user = server.user();
        QString error;
        if (!station::saveServerSettings(dir_.path(), s, &error))
            qFatal("cannot write moshi.ini: %s", qPrintable(error));
    }
    // Opened only after moshi.ini has been written, so on PostgreSQL this connection reaches the
    // new database.
    const auto opened = station::openDatabase(dir_.path(), connection_, true);
    if (!opened.ok)
        qFatal("cannot open temporary station: %s", qPrintable(opened.error));
    QString error;
    if (!schema::ensureSchema(db(), &error))
        qFatal("cannot create schema: %s", qPrintable(error));
    // The tests' own checks list values with SQLite's group_concat.
    if (onPostgres())
        for (const QString& sql :
             {u"create function wd_gc(acc text, v anyelement, sep text) returns text language sql immutable as "
              "'select case when v is null then acc when acc is null then v::text else acc || sep || v::text end'"_s,
              u"create function wd_gc(acc text, v anyelement) returns text language sql immutable as "
              "'select wd_gc(acc, v, '','')'"_s,
              u"create aggregate group_concat(anyelement) (sfunc = wd_gc, stype = text)"_s,
              u"create aggregate group_concat(anyelement, text) (sfunc = wd_gc, stype = text)"_s})
            exec(sql);
}

TempStation::~TempStation()
{
    // Extra connections are closed before the main one. Dropping with (force) also ends any
    // sessions still connected to the database.
    for (const QString& c : extra_)
        station::closeDatabase(c);
    station::closeDatabase(connection_);
    if (!serverDatabase_.isEmpty())
        sharedServer().psql(u"drop database if exists "_s + serverDatabase_ + u" with (force)"_s);
}

QString TempStation::databasePath() const { return dir_.filePath(QString::fromLatin1(station::kDatabaseFile)); }

// On PostgreSQL, a transaction-scoped advisory lock on kWriteLockKey is held until the transaction
// ends. On SQLite, BEGIN IMMEDIATE takes the write lock at once. Either way the lock lasts until
// the caller's ROLLBACK or COMMIT on db.
void TempStation::holdWriteLock(QSqlDatabase db)
{
    QSqlQuery q(db);
    const bool ok = isPostgres(db) ? q.exec(u"BEGIN"_s) && q.exec(u"select pg_advisory_xact_lock(%1)"_s.arg(kWriteLockKey))
                                   : q.exec(u"BEGIN IMMEDIATE"_s);
    if (!ok)
        qFatal("cannot hold the write lock: %s", qPrintable(q.lastError().text()));
}

void TempStation::setLockWait(QSqlDatabase db, int ms)
{
    if (!station::setLockWait(db, ms))
        qFatal("cannot set the lock wait");
}

// The word each engine's error text carries when a lock wait runs out.
QString TempStation::lockedWord() { return onPostgres() ? u"lock timeout"_s : u"locked"_s; }

QSqlDatabase TempStation::db() const { return QSqlDatabase::database(connection_); }

QSqlDatabase TempStation::openSecondConnection(const QString& suffix)
{
    const QString name = connection_ + QLatin1Char('-') + suffix;
    const auto opened = station::openDatabase(dir_.path(), name, false);
    if (!opened.ok)
        qFatal("cannot open second connection: %s", qPrintable(opened.error));
    extra_ << name;
    return QSqlDatabase::database(name);
}

QVariant TempStation::scalar(const QString& sql) const
{
    QSqlQuery q(db());
    if (!q.exec(sql))
        qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    // First column of the first row, or an invalid QVariant when there are no rows. finish()
    // releases the result before returning.
    QVariant v = q.next() ? q.value(0) : QVariant();
    q.finish();
    return v;
}

// Normalizes values so both engines print alike. Null becomes "null". Doubles, including a double
// column returned as a string, print with 15 significant digits, so 0.1 + 0.2 prints "0.3".
// Integer values, or any value in an integer column, go through toLongLong, so "7" in an int
// column prints "7".
QString TempStation::valueText(const QVariant& value, QMetaType columnType)
{
    if (!value.isValid() || value.isNull())
        return u"null"_s;
    const int type = value.typeId();
    const auto isNumber = [](int t) {
        return t == QMetaType::Int || t == QMetaType::UInt || t == QMetaType::LongLong || t == QMetaType::ULongLong ||
               t == QMetaType::Double;
    };
    if (type == QMetaType::Double || (type == QMetaType::QString && columnType.id() == QMetaType::Double)) {
        bool ok = false;
        const double d = value.toDouble(&ok);
        return ok ? QString::number(d, 'g', 15) : value.toString();
    }
    if (isNumber(type) || isNumber(columnType.id()))
        return QString::number(value.toLongLong());
    return value.toString();
}

// Columns are joined with columnSep and rows with rowSep; a query with no rows gives an empty
// string.
QString TempStation::rowText(const QString& sql, const QString& columnSep, const QString& rowSep) const
{
    QSqlQuery q(db());
    if (!q.exec(sql))
        qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    const QSqlRecord r = q.record();
    QStringList rows;
    while (q.next()) {
        QStringList values;
        for (int i = 0; i < r.count(); ++i)
            values << valueText(q.value(i), r.field(i).metaType());
        rows << values.join(columnSep);
    }
    return rows.join(rowSep);
}

// After rows are inserted with explicit ids, this moves the id sequence so the next generated id
// is max + 1. A table at id 5 next gets 6, and an empty table gets 1. On SQLite it returns at
// once.
void TempStation::syncIds(const QString& table) const
{
    if (!onPostgres())
        return;
    const QString t = QString(table).replace(u"'"_s, u"''"_s);
    exec(u"select setval(pg_get_serial_sequence('\"%1\"', 'id'), coalesce((select max(id) from \"%1\"), 0) + 1, false)"_s
             .arg(t));
}

void TempStation::exec(const QString& sql) const
{
    QSqlQuery q(db());
    if (!q.exec(sql))
        qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
}

// Installs a trigger named refuse_<operation>_<table> that aborts each such row operation with
// message, so tests can make writes fail. Calling it twice with the same pair fails on the second
// create and ends the program.
void TempStation::refuse(const QString& operation, const QString& table, const QString& message) const
{
    const QString name = u"refuse_%1_%2"_s.arg(operation, table);
    if (onPostgres()) {
        exec(u"create function \"%1\"() returns trigger language plpgsql as $$begin raise exception '%2'; end$$"_s.arg(name, message));
        exec(u"create trigger \"%1\" before %2 on \"%3\" for each row execute function \"%1\"()"_s.arg(name, operation, table));
    } else {
        exec(u"create trigger \"%1\" before %2 on \"%3\" begin select raise(abort, '%4'); end"_s.arg(name, operation, table, message));
    }
}

}  // namespace wd::test
