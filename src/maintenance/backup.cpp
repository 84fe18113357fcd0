/*
 * Backs up, checks and restores a station's database. File stations are copied page by page
 * through the engine's online-backup calls, and server stations through migrate::copyToFile. Every
 * copy is written to a ".part" file and checked with quick_check; settle then flushes it to disk
 * and renames it to a free name, or deletes it. A restore first copies the chosen backup into a
 * local incoming file and saves the current station into the safety folder. Only then does it
 * overwrite the live data, keep the id counters from moving backwards and write a restore mark.
 * Automatic backups carry a dated name that removeOldBackups matches later to prune old files.
 */
#include "maintenance/backup.h"

#include "data/clock.h"
#include "data/dates.h"
#include "data/migrate.h"
#include "data/schema.h"
#include "data/session.h"
#include "data/sqliteapi.h"
#include "data/station.h"

#include <QAtomicInteger>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSaveFile>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUuid>

#include <optional>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace wd::maintenance {

namespace {

// The online-backup calls of the SQLite library that the database driver loaded: the copy must
// go through the same engine (and the same locks) as every connection of the program.
struct BackupApi {
    using Init = void* (*)(void*, const char*, void*, const char*);
    using Step = int (*)(void*, int);
    using Finish = int (*)(void*);
    using Count = int (*)(void*);
    using ErrMsg = const char* (*)(void*);
    // Each pointer stays null until resolved; backupApi hands out the struct only when all six
    // resolve.
    Init init = nullptr;
    Step step = nullptr;
    Finish finish = nullptr;
    Count remaining = nullptr;
    Count pagecount = nullptr;
    ErrMsg errmsg = nullptr;
};

// SQLite's result codes SQLITE_OK, SQLITE_BUSY, SQLITE_LOCKED and SQLITE_DONE.
constexpr int kOk = 0, kBusy = 5, kLocked = 6, kDone = 101;

const BackupApi* backupApi()
{
    // Resolved once per process. If any symbol is missing, every call returns null, and copyPages
    // fails with its "no online backup" message.
    static const std::optional<BackupApi> api = []() -> std::optional<BackupApi> {
        using sqliteapi::resolve;
        BackupApi a;
        const bool ok = resolve(a.init, "sqlite3_backup_init") && resolve(a.step, "sqlite3_backup_step") &&
                        resolve(a.finish, "sqlite3_backup_finish") && resolve(a.remaining, "sqlite3_backup_remaining") &&
                        resolve(a.pagecount, "sqlite3_backup_pagecount") && resolve(a.errmsg, "sqlite3_errmsg");
        return ok ? std::optional<BackupApi>(a) : std::nullopt;
    }();
    return api ? &*api : nullptr;
}

// Prefers the engine's own message and falls back to Qt's full text when the driver gave none.
QString errorText(const QSqlError& e) { return e.databaseText().isEmpty() ? e.text() : e.databaseText(); }

// A connection of its own to one file, or to the station's server, gone with the object.
class Connection {
public:
    Connection(const QString& path, bool readOnly)
    {
        // Each Connection takes a unique name, so a source and a destination can be open at the
        // same time without one replacing the other.
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, nextName());
        db.setDatabaseName(path);
        // Waits up to 8000 ms for locks. The reading side opens read-only, so a copy cannot write
        // to the file it reads.
        db.setConnectOptions(readOnly ? u"QSQLITE_BUSY_TIMEOUT=8000;QSQLITE_OPEN_READONLY"_s
                                      : u"QSQLITE_BUSY_TIMEOUT=8000"_s);
        // A failed open is recorded rather than thrown. Callers must test error() before using
        // db(), and the destructor still closes the name.
        if (!db.open())
            error_ = errorText(db.lastError());
    }
    struct OnServer {};
    Connection(OnServer, const QString& stationFolder)
    {
        error_ = station::openServer(station::serverSettings(stationFolder), nextName());
    }
    ~Connection() { station::closeDatabase(name_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Passing false returns the named connection without trying to open it again.
    QSqlDatabase db() const { return QSqlDatabase::database(name_, false); }
    const QString& error() const { return error_; }

private:
    const QString& nextName()
    {
        // Atomic, so each call gets a distinct number even if connections are made from several
        // threads.
        static QAtomicInteger<int> counter;
        name_ = u"wd-maintenance-%1"_s.arg(counter.fetchAndAddRelaxed(1));
        return name_;
    }

    QString name_;
    QString error_;
};

// "ok", or what quick_check (or opening) found wrong.
QString quickCheck(const QSqlDatabase& db)
{
    QSqlQuery q(db);
    if (!q.exec(u"PRAGMA quick_check"_s))
        return errorText(q.lastError());
    QStringList lines;
    while (q.next())
        lines << q.value(0).toString();
    if (q.lastError().isValid())
        return errorText(q.lastError());
    return lines.join(u"; "_s);
}

// Copies every page of source into dest. Between steps other desks may commit; a copy that keeps
// being overtaken takes the rest in one step.
Status copyPages(const QSqlDatabase& source, const QSqlDatabase& dest, const Progress& progress)
{
    const BackupApi* api = backupApi();
    void* src = sqliteapi::handle(source);
    void* dst = sqliteapi::handle(dest);
    if (!api || !src || !dst)
        return Status::failure(u"数据库引擎不支持在线备份"_s);
    // Copies the "main" database of the source into "main" of the destination. On a null result,
    // the reason is read from the destination's handle.
    void* b = api->init(dst, "main", src, "main");
    if (!b)
        return Status::failure(QString::fromUtf8(api->errmsg(dst)));
    // Starts at 256 pages per step; restarts counts how often the remaining page count grew.
    int chunk = 256;
    int restarts = 0;
    int last = -1;
    QElapsedTimer waiting;
    int rc = kOk;
    for (;;) {
        rc = api->step(b, chunk);
        const int remaining = api->remaining(b);
        const int total = api->pagecount(b);
        // Progress is reported before rc is looked at. After the last step, remaining is 0, so the
        // final call reports total of total.
        if (progress)
            progress(total - remaining, total);
        if (rc == kDone)
            break;
        if (rc == kOk) {
            // The timer is reset by every successful step, so the 30 s limit covers one unbroken
            // run of busy or locked results.
            waiting.invalidate();
            // A rise in remaining means a write to the source restarted the copy. For example,
            // remaining going 900, 700, 950 counts one restart. On the third restart, chunk -1
            // copies every remaining page in one step.
            if (last >= 0 && remaining > last && ++restarts >= 3)
                chunk = -1;
            last = remaining;
            // A moment for another desk's commit, which waits for this copy's read to end.
            QThread::msleep(1);
            continue;
        }
        if (rc == kBusy || rc == kLocked) {
            if (!waiting.isValid())
                waiting.start();
            // Busy and locked are retried every 20 ms for up to 30000 ms. After that, or on any
            // other code, the loop ends with rc not done.
            if (waiting.elapsed() < 30000) {
                QThread::msleep(20);
                continue;
            }
        }
        break;
    }
    // Read before finish, which sets the destination's error state itself. An empty message is
    // reported as a busy database.
    const QString error = QString::fromUtf8(api->errmsg(dst));
    const int finished = api->finish(b);
    // Success needs both SQLITE_DONE from the last step and a clean finish.
    if (rc != kDone || finished != kOk)
        return Status::failure(error.isEmpty() ? u"数据库正忙"_s : error);
    return Status::success();
}

bool flushToDisk(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    // Opened read-write only to get a handle; fsync puts the written pages on disk before settle
    // renames the file.
    return ::fsync(f.handle()) == 0;
}

}  // namespace

Status checkStationFile(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return Status::failure(u"找不到文件 "_s + QDir::toNativeSeparators(path));
    Connection c(path, true);
    if (!c.error().isEmpty())
        return Status::failure(c.error());
    const QString check = quickCheck(c.db());
    if (check != u"ok"_s)
        return Status::failure(u"文件已损坏（"_s + check + u"）"_s);
    QSqlQuery q(c.db());
    if (!q.exec(u"select count(*) from sqlite_master where type='table' and name in ('产品销售开票','客户资料','登陆')"_s) ||
        !q.next())
        return Status::failure(errorText(q.lastError()));
    // The three listed names are distinct, so a count of 3 means every one of them exists.
    if (q.value(0).toInt() != 3)
        return Status::failure(u"该文件不是水站数据库"_s);
    return Status::success();
}

// Never overwrites a file. For example, if "a.db" exists, this tries "a (2).db", then "a (3).db",
// and so on. Only the last suffix is kept after the number, so "x.tar.gz" becomes "x.tar (2).gz".
// A name without a suffix becomes "backup (2)".
QString freeName(const QString& target)
{
    if (!QFileInfo::exists(target))
        return target;
    const QFileInfo info(target);
    const QString suffix = info.completeSuffix().isEmpty() ? QString() : u"."_s + info.suffix();
    const QString base = target.left(target.size() - suffix.size());
    for (int n = 2;; ++n) {
        const QString candidate = base + u" (%1)"_s.arg(n) + suffix;
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

QString backupFileName(const QString& chosen)
{
    // The suffix test ignores case, so "a.DB" is kept unchanged.
    if (chosen.endsWith(u".db"_s, Qt::CaseInsensitive))
        return chosen;
    return chosen + u".db"_s;
}

// Stamped to the second, in the format that removeOldBackups parses back.
QString datedBackupName(const QDateTime& at) { return u"桶装水"_s + at.toString(u"yyyy-MM-dd hh-mm-ss"_s) + u".db"_s; }

namespace {

// The end of every copy: the part file flushed to disk and given its name, or removed when the
// copy failed.
Copied settle(const QString& part, const QString& target, Status s)
{
    Copied out;
    // Only a successful copy is flushed. A failed flush or rename turns into a failure, the part
    // file is deleted and the path is cleared, so callers never see a half-written file.
    if (s && !flushToDisk(part))
        s = Status::failure(u"无法写入 "_s + QDir::toNativeSeparators(part));
    if (s) {
        // The free name is chosen at rename time, so two backups within the same second end as "…"
        // and "… (2)".
        out.path = freeName(target);
        if (!QFile::rename(part, out.path))
            s = Status::failure(u"无法写入 "_s + QDir::toNativeSeparators(out.path));
    }
    if (!s) {
        QFile::remove(part);
        out.path.clear();
    }
    out.status = s;
    return out;
}

Status checkCopy(const QSqlDatabase& dest)
{
    const QString check = quickCheck(dest);
    if (check != u"ok"_s)
        return Status::failure(u"备份文件检查未通过（"_s + check + u"）"_s);
    return Status::success();
}

Copied backupServer(const QString& stationFolder, const QString& target, const Progress& progress)
{
    const QString part = target + u".part"_s;
    // A part file left by an earlier failed run is removed, so the destination starts empty.
    QFile::remove(part);
    Status s = Status::success();
    {
        Connection server(Connection::OnServer{}, stationFolder);
        Connection dest(part, false);
        if (!server.error().isEmpty())
            s = Status::failure(server.error());
        else if (!dest.error().isEmpty())
            s = Status::failure(dest.error());
        if (s) {
            const migrate::Result r = migrate::copyToFile(server.db(), dest.db(), progress);
            if (!r.ok)
                s = Status::failure(r.error);
        }
        // The part file is closed with this block's connections before settle flushes and renames
        // it.
        if (s)
            s = checkCopy(dest.db());
    }
    return settle(part, target, s);
}

}  // namespace

Copied copyDatabase(const QString& sourcePath, const QString& target, const Progress& progress)
{
    const QString part = target + u".part"_s;
    QFile::remove(part);
    Status s = Status::success();
    {
        // Read-only source; the same steps as backupServer, but with a page copy instead of
        // migrate.
        Connection source(sourcePath, true);
        Connection dest(part, false);
        if (!source.error().isEmpty())
            s = Status::failure(source.error());
        else if (!dest.error().isEmpty())
            s = Status::failure(dest.error());
        if (s)
            s = copyPages(source.db(), dest.db(), progress);
        if (s)
            s = checkCopy(dest.db());
    }
    return settle(part, target, s);
}

Copied backupStation(const QString& stationFolder, const QString& target, const Progress& progress)
{
    if (station::usesServer(stationFolder))
        return backupServer(stationFolder, target, progress);
    return copyDatabase(station::databasePath(stationFolder), target, progress);
}

Copied automaticBackup(const QString& stationFolder, const QString& folder, int keepDays, const QDateTime& now,
                       const Progress& progress)
{
    // An empty or missing folder fails before any copy is started.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        Copied c;
        c.status = Status::failure(u"目录不存在"_s);
        return c;
    }
    Copied c = backupStation(stationFolder, QDir(folder).filePath(datedBackupName(now)), progress);
    // Pruning runs only after a successful backup, and the new file itself is never removed.
    if (c.status)
        removeOldBackups(folder, keepDays, now, c.path);
    return c;
}

int removeOldBackups(const QString& folder, int keepDays, const QDateTime& now, const QString& keep)
{
    // A keepDays below 1 turns pruning off.
    if (keepDays < 1)
        return 0;
    // The optional " (n)" also matches names that freeName produced for clashing seconds.
    static const QRegularExpression dated(u"^桶装水(\\d{4}-\\d{2}-\\d{2} \\d{2}-\\d{2}-\\d{2})( \\(\\d+\\))?\\.db$"_s);
    const QDateTime limit = now.addDays(-keepDays);
    int removed = 0;
    const QDir dir(folder);
    for (const QFileInfo& f : dir.entryInfoList(QDir::Files)) {
        const QRegularExpressionMatch m = dated.match(f.fileName());
        if (!m.hasMatch() || f.absoluteFilePath() == QFileInfo(keep).absoluteFilePath())
            continue;
        const QDateTime taken = QDateTime::fromString(m.captured(1), u"yyyy-MM-dd hh-mm-ss"_s);
        // With keepDays 7, a file stamped eight days before now is removed and one stamped six
        // days before is kept. Unparsable stamps are kept, and files that fail to delete are not
        // counted.
        if (taken.isValid() && taken < limit && QFile::remove(f.absoluteFilePath()))
            ++removed;
    }
    return removed;
}

bool recordBackup(const QString& stationFolder, const QDateTime& at, QString* error)
{
    const QString day = dates::isoDate(at.date());
    if (!settings::set(stationFolder, settings::LastBackupDate, day, error))
        return false;
    // The session is updated only after the setting was saved.
    Session::current().station.lastBackupDate = day;
    Session::current().backupAgeText = u"最后备份时间："_s + dates::isoDateTime(at);
    return true;
}

QString restoreMarkPath(const QString& databasePath) { return databasePath + u".restored"_s; }

QString readRestoreMark(const QString& databasePath)
{
    QFile f(restoreMarkPath(databasePath));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // A missing or unreadable mark reads as an empty string.
    return QString::fromUtf8(f.readAll()).trimmed();
}

QString safetyFolder(const QString& stationFolder)
{
    const settings::StationSettings& s = Session::current().station;
    // Uses the automatic backup folder only when automatic backup is "是" and the folder exists.
    // Otherwise it uses "数据备份" under the station.
    if (s.autoBackup == u"是"_s && !s.autoBackupPath.isEmpty() && QFileInfo(s.autoBackupPath).isDir())
        return s.autoBackupPath;
    return QDir(stationFolder).filePath(u"数据备份"_s);
}

namespace {

// The steps every restore shares. The chosen file is read once, into a copy of our own on this
// computer, and checked again: a disk or a share that fails halfway through cannot reach the live
// station. Then the station as it is goes into the safety folder through keepCurrent, and replace
// puts the checked copy in place (it returns why it could not, or nothing).
Restored restoreThrough(const QString& backupFile, const QString& incoming, const QString& safety,
                        const std::function<Copied(const QString& target)>& keepCurrent,
                        const std::function<QString(const QString& incoming)>& replace, const Progress& progress)
{
    Restored out;
    auto fail = [&](const QString& why) {
        out.status = Status::failure(QString::fromUtf8(kRestoreFailed) + why);
        return out;
    };
    if (const Status s = checkStationFile(backupFile); !s)
        return fail(s.message);
    if (!QDir().mkpath(safety))
        return fail(u"无法创建目录 "_s + QDir::toNativeSeparators(safety));
    // Removes an incoming file left by an earlier attempt.
    QFile::remove(incoming);
    const Copied copy = copyDatabase(backupFile, incoming, progress);
    if (!copy.status)
        return fail(copy.status.message);
    // Deletes the local copy on every return from here on, success included. copy.path is the name
    // settle actually gave it.
    auto dropIncoming = qScopeGuard([&] { QFile::remove(copy.path); });
    const QDateTime now = Clock::instance().now();
    const Copied before =
        keepCurrent(QDir(safety).filePath(u"恢复前备份"_s + now.toString(u"yyyy-MM-dd hh-mm-ss"_s) + u".db"_s));
    // If the current station could not be saved, nothing is replaced.
    if (!before.status)
        return fail(before.status.message);
    out.safetyCopy = before.path;
    if (const QString error = replace(copy.path); !error.isEmpty())
        return fail(error);
    out.status = Status::success();
    return out;
}

// Puts a checked copy in place of the station file, and keeps the id counters at least where
// they were: ids handed out since the backup may have travelled (order lines to head office).
QString replaceFile(QSqlDatabase db, const QString& databasePath, const QString& incoming, const Progress& progress)
{
    // The live counters are read before the pages are overwritten. If sqlite_sequence is missing,
    // the query fails and the list stays empty.
    QList<std::pair<QString, qint64>> sequences;
    {
        QSqlQuery q(db);
        if (q.exec(u"select name, seq from sqlite_sequence"_s))
            while (q.next())
                sequences.append({q.value(0).toString(), q.value(1).toLongLong()});
    }
    {
        // Both connections close at the end of this block, before ensureSchema and the counter
        // updates use db.
        Connection source(incoming, true);
        Connection live(databasePath, false);
        if (!source.error().isEmpty())
            return source.error();
        if (!live.error().isEmpty())
            return live.error();
        // One write transaction of the engine: the database is the old one or the restored one.
        if (const Status s = copyPages(source.db(), live.db(), progress); !s)
            return s.message;
    }
    QString error;
    if (!schema::ensureSchema(db, &error))
        return error;
    const Status kept = inTransaction(db, [&] {
        for (const auto& [table, seq] : sequences) {
            // Only raises a counter. For example, if the live database had 500 and the backup has
            // 450, the counter becomes 500; if the backup has 520, it stays 520. A table with no
            // row at all gets one inserted.
            if (sqlRun(db, u"update sqlite_sequence set seq=:n where name=:t and seq<:n"_s, {{u"t"_s, table}, {u"n"_s, seq}}) == 0 &&
                sqlScalar(db, u"select count(*) from sqlite_sequence where name=:t"_s, {{u"t"_s, table}}).toInt() == 0)
                sqlRun(db, u"insert into sqlite_sequence (name, seq) values (:t, :n)"_s, {{u"t"_s, table}, {u"n"_s, seq}});
        }
    });
    if (!kept)
        return kept.message;

    QSaveFile mark(restoreMarkPath(databasePath));
    // A mark that cannot be written does not fail the restore. The timestamp and a random id make
    // each restore's mark differ.
    if (mark.open(QIODevice::WriteOnly)) {
        const QDateTime now = Clock::instance().now();
        mark.write((now.toString(Qt::ISODateWithMs) + u" "_s + QUuid::createUuid().toString(QUuid::WithoutBraces)).toUtf8());
        mark.commit();
    }
    return {};
}

}  // namespace

Restored restoreDatabase(QSqlDatabase db, const QString& databasePath, const QString& backupFile,
                         const QString& safety, const Progress& progress)
{
    // For a file station, the incoming copy sits beside the database as ".restore". The safety
    // copy is a plain copy of the live file, made without progress.
    return restoreThrough(
        backupFile, databasePath + u".restore"_s, safety,
        [&](const QString& target) { return copyDatabase(databasePath, target); },
        [&](const QString& incoming) { return replaceFile(db, databasePath, incoming, progress); }, progress);
}

Restored restoreStation(QSqlDatabase db, const QString& stationFolder, const QString& backupFile,
                        const QString& safety, station::DeskPresence* desk, const Progress& progress)
{
    const station::AloneOnStation alone(desk);
    // Refused unless the desk is alone on the station. The refusal text follows the kRestoreFailed
    // prefix.
    if (!alone) {
        Restored out;
        out.status = Status::failure(QString::fromUtf8(kRestoreFailed) + alone.refusal(u"恢复"_s));
        return out;
    }
    if (!station::usesServer(stationFolder))
        return restoreDatabase(db, station::databasePath(stationFolder), backupFile, safety, progress);
    // For a server station, the incoming copy is "恢复中.db" in the station folder and the safety
    // copy comes from backupServer. The replacement goes through migrate::replaceStation, with no
    // counter carry-over and no restore mark here.
    return restoreThrough(
        backupFile, QDir(stationFolder).filePath(u"恢复中.db"_s), safety,
        [&](const QString& target) { return backupServer(stationFolder, target, progress); },
        [&](const QString& incoming) -> QString {
            Connection source(incoming, true);
            if (!source.error().isEmpty())
                return source.error();
            const migrate::Result r = migrate::replaceStation(source.db(), db, progress);
            return r.ok ? QString() : r.error;
        },
        progress);
}

}  // namespace wd::maintenance
