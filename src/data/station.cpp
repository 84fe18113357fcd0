/*
 * Works out where a station's folder and database lie, opens that database under a named Qt
 * connection and runs the data module's start-up. openDatabase reads the settings to choose
 * between a PostgreSQL server (openServer) and the SQLite file, and both paths first drop any
 * earlier connection of that name. startDataModule calls openDatabase, then in order ensures the
 * schema, hashes plain passwords, restarts the stock uploader and replays patches. A connection
 * whose open or set-up fails is removed again, so the caller only gets a named connection back
 * with ok set.
 */
#include "data/station.h"
#include "data/textmatch.h"

#include "data/patches.h"
#include "data/processes.h"
#include "data/schema.h"
#include "data/settings.h"
#include "data/sql.h"
#include "data/upgrade.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace wd::station {

QString resolveFolder(const QString& programDir)
{
    // The variable wins outright: its folder is created when missing and returned without checking
    // that it is writable.
    const QString env = qEnvironmentVariable("WATERDESK_HOME");
    if (!env.isEmpty()) {
        QDir().mkpath(env);
        return QDir(env).absolutePath();
    }
    const QFileInfo dir(programDir);
    // programDir is used only when it is an existing, writable directory, so an installation in a
    // read-only folder falls through to the per-user location.
    if (!programDir.isEmpty() && dir.isDir() && dir.isWritable())
        return dir.absoluteFilePath();
    QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // The home-based folder is used only when Qt reports no writable application-data location.
    if (data.isEmpty())
        data = QDir::homePath() + u"/.local/share/waterdesk"_s;
    QDir().mkpath(data);
    return data;
}

QString databasePath(const QString& stationFolder, QString* workMode)
{
    // An empty or absent work mode counts as server mode, so a new station keeps its database in
    // its own folder.
    QString mode = settings::get(stationFolder, settings::WorkMode);
    if (mode.isEmpty())
        mode = QString::fromUtf8(settings::kServerMode);
    if (workMode)
        *workMode = mode;
    if (mode == QString::fromUtf8(settings::kServerMode))
        return QDir(stationFolder).filePath(QString::fromUtf8(kDatabaseFile));
    // A folder written the Windows way ("\\server\share") is taken with forward slashes.
    QString folder = settings::get(stationFolder, settings::WorkFolder);
    // "default" empties the folder, so QDir gives the bare file name, relative to the process's
    // working directory.
    if (folder == QLatin1String("default"))
        folder.clear();
    // For example "\\srv\share" becomes "//srv/share".
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir(folder).filePath(QString::fromUtf8(kDatabaseFile));
}

QString connectionFailedMessage(const QString& workMode, const QString& errorText)
{
    return u"连接失败，请您先进行数据库设置！！当前工作模式："_s + workMode +
           u",当前错误提示："_s + errorText;
}

QString ServerSettings::describe() const { return u"%1:%2/%3"_s.arg(host).arg(port).arg(database); }

bool usesServer(const QString& stationFolder)
{
    return settings::get(stationFolder, settings::DatabaseKind) == QString::fromUtf8(settings::kPostgresKind);
}

ServerSettings serverSettings(const QString& folder)
{
    ServerSettings s;
    s.host = settings::get(folder, settings::DatabaseHost);
    bool ok = false;
    const int port = settings::get(folder, settings::DatabasePort).toInt(&ok);
    // A value that is not a number, or is zero, negative or above 65535, gives 5432, e.g. "70000"
    // yields 5432.
    s.port = ok && port > 0 && port < 65536 ? port : 5432;
    s.database = settings::get(folder, settings::DatabaseName);
    s.user = settings::get(folder, settings::DatabaseUser);
    s.password = settings::getPacked(folder, settings::DatabasePassword);
    return s;
}

bool saveServerSettings(const QString& folder, const ServerSettings& s, QString* error)
{
    // The && chain stops at the first failed write, so earlier keys may already be changed; the
    // kind is written last, so a failure before it leaves the station on its previous kind.
    return settings::set(folder, settings::DatabaseHost, s.host, error) &&
           settings::set(folder, settings::DatabasePort, QString::number(s.port), error) &&
           settings::set(folder, settings::DatabaseName, s.database, error) &&
           settings::set(folder, settings::DatabaseUser, s.user, error) &&
           settings::setPacked(folder, settings::DatabasePassword, s.password, error) &&
           settings::set(folder, settings::DatabaseKind, QString::fromUtf8(settings::kPostgresKind), error);
}

QString openServer(const ServerSettings& s, const QString& connectionName)
{
    // The name is freed first, so a reopen under the same name replaces the old connection.
    closeDatabase(connectionName);
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QPSQL"_s, connectionName);
        if (!db.isValid()) {
            error = u"没有 PostgreSQL 数据库驱动"_s;
        } else {
            // The driver's own setters: nothing typed is pasted into a connection string.
            db.setHostName(s.host);
            db.setPort(s.port);
            db.setDatabaseName(s.database);
            db.setUserName(s.user);
            db.setPassword(s.password);
            db.setConnectOptions(u"connect_timeout=5"_s);
            if (!db.open()) {
                error = db.lastError().databaseText().trimmed();
                if (error.isEmpty())
                    error = db.lastError().text();
            } else {
                // A desk waits for another desk's write as long as it would on the shared file,
                // then reports it instead of waiting for ever.
                QSqlQuery q(db);
                // The first setting the server refuses stops the loop, and its text fails the
                // whole open.
                for (const char* set : {"set lock_timeout = '8s'", "set client_min_messages = warning",
                                        "set standard_conforming_strings = on"})
                    if (!q.exec(QString::fromLatin1(set))) {
                        error = q.lastError().databaseText();
                        break;
                    }
            }
        }
    }
    if (!error.isEmpty())
        closeDatabase(connectionName);
    return error;
}

QString testServer(const ServerSettings& s)
{
    // A name of its own keeps the test from closing the connection the program works on.
    const QString name = u"station-server-test"_s;
    const QString error = openServer(s, name);
    closeDatabase(name);
    return error;
}

Opened openDatabase(const QString& stationFolder, const QString& connectionName, bool createIfMissing)
{
    Opened r;
    // Kind "PostgreSQL" decides alone; the work mode is then only reported, not used to find a
    // file.
    if (usesServer(stationFolder)) {
        r.workMode = settings::get(stationFolder, settings::WorkMode);
        const ServerSettings s = serverSettings(stationFolder);
        r.path = s.describe();
        r.error = openServer(s, connectionName);
        r.ok = r.error.isEmpty();
        return r;
    }
    r.path = databasePath(stationFolder, &r.workMode);
    const bool serverMode = r.workMode == QString::fromUtf8(settings::kServerMode);
    const QFileInfo file(r.path);
    // A missing file is an error unless in server mode with createIfMissing, where opening creates
    // it; in workstation mode a missing shared file is never created.
    if (!file.exists() && !(createIfMissing && serverMode)) {
        r.error = u"找不到数据库文件 "_s + QDir::toNativeSeparators(r.path);
        return r;
    }
    // Checked even when creating, since the file cannot be made in a folder that does not exist,
    // and this names the folder.
    if (!file.dir().exists()) {
        r.error = u"找不到数据库目录 "_s + QDir::toNativeSeparators(file.absolutePath());
        return r;
    }
    closeDatabase(connectionName);
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, connectionName);
        db.setDatabaseName(r.path);
        db.setConnectOptions(u"QSQLITE_BUSY_TIMEOUT=8000"_s);
        // A failed open keeps its error; the loop below then breaks before running anything.
        if (!db.open())
            error = db.lastError().text();
        else
            textmatch::install(db);
        // A database another desk may open through a shared folder must not use WAL.
        QSqlQuery q(db);
        for (const char* pragma : {"PRAGMA journal_mode=DELETE", "PRAGMA synchronous=FULL", "PRAGMA foreign_keys=OFF",
                                   // Opening succeeds on any file; reading the catalogue tells whether it is a database.
                                   "select count(*) from sqlite_master"}) {
            if (!error.isEmpty())
                break;
            if (!q.exec(QString::fromLatin1(pragma))) {
                error = q.lastError().databaseText();
                if (error.isEmpty())
                    error = q.lastError().text();
                break;
            }
            // Each result is read to the end so the statement finishes before the next one runs.
            while (q.next()) {
            }
        }
        // Waits for other desks' locks as long as the open did, trying every millisecond meanwhile
        // (where that cannot be set, the engine's own wait of the same length stays).
        if (error.isEmpty())
            setLockWait(db, 8000);
    }
    if (!error.isEmpty()) {
        r.error = error;
        closeDatabase(connectionName);
        return r;
    }
    r.ok = true;
    return r;
}

void closeDatabase(const QString& connectionName)
{
    if (!QSqlDatabase::contains(connectionName))
        return;
    // Statements cached under this name are dropped before the connection closes.
    clearStatementCache(connectionName);
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        // The inner scope releases this copy before removeDatabase drops the name.
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
}

Started startDataModule(const QString& stationFolder, const QString& programDir, const QString& connectionName)
{
    Started s;
    // A settings file that cannot be read would silently put the desk in the wrong work mode.
    if (const QString problem = settings::fileProblem(stationFolder); !problem.isEmpty()) {
        s.message = problem;
        return s;
    }
    // createIfMissing is true here, so a server-mode station starting for the first time gets a
    // new database file.
    const Opened o = openDatabase(stationFolder, connectionName, true);
    s.workMode = o.workMode;
    s.databasePath = o.path;
    if (!o.ok) {
        s.message = connectionFailedMessage(o.workMode, o.error);
        return s;
    }
    QSqlDatabase db = QSqlDatabase::database(connectionName);
    QString error;
    // ensureSchema runs first; if either step fails, the connection is closed so the caller is not
    // left with a half-prepared database.
    if (!schema::ensureSchema(db, &error) || !upgrade::hashPlainPasswords(db, &error)) {
        s.message = connectionFailedMessage(o.workMode, error);
        closeDatabase(connectionName);
        return s;
    }

    // Uploading counts as on only for the exact value "是"; any other or missing value leaves it
    // off.
    const bool upload = settings::get(stationFolder, settings::UploadEnabled) == u"是"_s;
    // Every running uploader is stopped before at most one is started, so a restart does not leave
    // two running.
    processes::stopAll(QString::fromLatin1(kStockUploader));
    if (upload)
        processes::startDetached(QDir(programDir).filePath(QString::fromLatin1(kStockUploader)), stationFolder);

    // Replay runs last, on the connection whose schema was just ensured; its outcome does not
    // change ok.
    patches::replay(db);
    s.ok = true;
    return s;
}

}  // namespace wd::station
