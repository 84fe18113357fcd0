// waterdesk-bench: times the hot paths of the desk on a big generated station, against the
// floor (the same statements through the bare SQLite C API), against the index floor (the same
// question answered by the best index the engine offers) and against the original layout (a
// copy holding only the one index "sy"); counts the pages each path reads from the file with a
// cold cache; and times the program's start and memory.

#include "fourdesks.h"
#include "hotpaths.h"
#include "replay.h"
#include "stationgen.h"
#ifdef WD_BENCH_UPLOADS
#include "uploadpaths.h"
#endif
#ifdef WD_BENCH_SERVER
#include "pgserver.h"
#include "data/migrate.h"
#endif

#include "data/passwords.h"
#include "data/schema.h"
#include "data/sql.h"
#include "data/station.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlDriver>
#include <QSqlQuery>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>

using namespace Qt::StringLiterals;

using namespace wd;
using namespace wd::bench;

namespace {

// Every operator's password is set to this password's hash before the start is timed, and the
// launched program is told to log in with it, so both sides must use this one value.
const QString kBenchPassword = u"bench-pass-1"_s;

// Percentiles of one series of samples; n is how many samples there were, so a caller can tell an
// empty series (n 0, both percentiles 0) from a measured zero.
struct Stats {
    double p50 = 0, p95 = 0;
    int n = 0;
};

// Takes the list by value and sorts its own copy, then picks by index: with 200 samples p50 is
// element 100 and p95 is element min(199, 190) = 190; with 10 samples p95 is min(9, 9) = element
// 9, the largest; with one sample both are that sample.
Stats stats(QList<double> ms)
{
    Stats s;
    if (ms.isEmpty())
        return s;
    std::sort(ms.begin(), ms.end());
    s.n = int(ms.size());
    s.p50 = ms.at(ms.size() / 2);
    s.p95 = ms.at(std::min<qsizetype>(ms.size() - 1, qsizetype(ms.size() * 0.95)));
    return s;
}

// Progress goes to stderr, so it never mixes with the result tables printed on stdout.
void say(const QString& s)
{
    std::fprintf(stderr, "%s\n", qPrintable(s));
}

// QFile::copy does not overwrite an existing file, so the old copy is removed first; the result is
// false if the copy itself fails.
bool copyFile(const QString& from, const QString& to)
{
    QFile::remove(to);
    return QFile::copy(from, to);
}

// The station as the original design had it: no index but "sy".
void keepOnlyTheOriginalIndex(QSqlDatabase db)
{
    // Names are collected first, and the select's scope ends before any drop, so no statement
    // reading sqlite_master is still active while the schema changes.
    QStringList names;
    {
        QSqlQuery q(db);
        // Indexes with null sql are the ones the engine makes itself for keys and unique
        // constraints; they cannot be dropped and are left alone.
        q.exec(u"select name from sqlite_master where type='index' and sql is not null and name<>'sy'"_s);
        while (q.next())
            names << q.value(0).toString();
    }
    for (const QString& n : names) {
        QSqlQuery q(db);
        q.exec(u"drop index \"%1\""_s.arg(n));
    }
    // ANALYZE gathers statistics for the layout that remains, so the planner judges the original
    // copy as it now stands.
    QSqlQuery(db).exec(u"ANALYZE"_s);
}

// The engine's handle under a Qt connection (the driver uses the system library, as we do).
sqlite3* handleOf(QSqlDatabase db)
{
    // The driver hands the handle over in a QVariant; anything that is not a sqlite3* (another
    // driver, no open connection) gives null, which main treats as fatal.
    const QVariant v = db.driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(v.constData());
}

// Pages the connection read from the file since the last call (its page cache's misses).
int pagesRead(sqlite3* db)
{
    int current = 0, highest = 0;
    // With the reset flag set, the engine zeroes the miss count after reading it, so a call made
    // just before a run discards earlier misses and the call after it returns only the run's own.
    sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_MISS, &current, &highest, 1);
    return current;
}

// A second desk writes: in rollback-journal mode the next read of every other connection finds
// the file changed and starts with an empty page cache.
class OtherDesk {
public:
    // Opens a separate raw connection to the same file, so its commits count as another desk's
    // change to the project connection.
    explicit OtherDesk(const QString& path)
    {
        // The open can leave a handle even when it fails; it is closed and nulled so write()
        // reports false instead of using it.
        if (sqlite3_open_v2(path.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            sqlite3_close(db_);
            db_ = nullptr;
        }
        // Waits up to 8 s for the bench's own connections to let go of the file rather than
        // failing at once.
        if (db_)
            sqlite3_busy_timeout(db_, 8000);
    }
    ~OtherDesk() { sqlite3_close(db_); }
    // begin immediate takes the write lock up front; the row is inserted and deleted in one
    // transaction, so the table ends as it started while the file is still marked changed.
    bool write()
    {
        return db_ && sqlite3_exec(db_,
                                   "begin immediate; insert into 水票打印临时表 (号码) values ('bench'); "
                                   "delete from 水票打印临时表 where 号码='bench'; commit;",
                                   nullptr, nullptr, nullptr) == SQLITE_OK;
    }

private:
    sqlite3* db_ = nullptr;
};

// Zero or negative means not measured and prints "-"; below 10 two decimals (3.456 gives "3.46"),
// otherwise one (12.34 gives "12.3").
QString fmt(double v) { return v <= 0 ? u"-"_s : QString::number(v, 'f', v < 10 ? 2 : 1); }

}  // namespace

#ifdef WD_BOOKS_MODEL
// Returns 0 when every seed's run held all invariants, 1 if any seed broke one.
int runBooksModelBench(int steps, quint32 firstSeed, int seeds);
#endif

int main(int argc, char** argv)
{
    // The platform is chosen when QApplication is built, so it must be set before; a value already
    // in the environment wins over offscreen.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription(u"Times the desk's hot paths on a big generated station."_s);
    p.addHelpOption();
    p.addOption({u"station"_s, u"a generated station folder to measure (copied first)"_s, u"dir"_s});
    p.addOption({u"work"_s, u"work folder"_s, u"dir"_s, QDir::tempPath() + u"/waterdesk-bench"_s});
    p.addOption({u"customers"_s, u"customers to generate"_s, u"n"_s, u"100000"_s});
    p.addOption({u"lines"_s, u"order lines to generate"_s, u"n"_s, u"2000000"_s});
    p.addOption({u"reps"_s, u"repetitions per path"_s, u"n"_s, u"200"_s});
    p.addOption({u"json"_s, u"where to write the results"_s, u"file"_s, u"bench-results.json"_s});
    p.addOption({u"skip-startup"_s, u"do not time the program's start"_s});
    p.addOption({u"show-statements"_s, u"print the statements of each path's first repetition"_s});
#ifdef WD_BOOKS_MODEL
    p.addOption({u"books-model"_s, u"run the books' model for this many steps per seed instead of the hot paths"_s, u"steps"_s});
    p.addOption({u"seeds"_s, u"seeds of the books' model run"_s, u"n"_s, u"5"_s});
    p.addOption({u"first-seed"_s, u"first seed of the books' model run"_s, u"n"_s, u"1"_s});
#endif
    p.addOption({u"only"_s, u"time only the paths whose name contains text (several joined by |)"_s, u"text"_s});
    p.addOption({u"no-server"_s, u"do not run the paths on a PostgreSQL server beside the file"_s});
    p.addOption({u"server-at"_s, u"a station already migrated to a PostgreSQL server, instead of one the run starts and fills"_s,
                 u"host:port/database"_s});
    p.addOption({u"keep-server"_s, u"keep the PostgreSQL cluster in this folder between runs: the first run copies the station into it, "
                                   "later runs of the same station start from that copy instead of copying again"_s,
                 u"dir"_s});
    p.addOption({u"desk-seconds"_s, u"how long the four desks save at once, per engine (0: not at all; with --only, when it names 四台)"_s, u"s"_s, u"10"_s});
    p.process(app);
#ifdef WD_BOOKS_MODEL
    // The books' model run replaces the whole bench: nothing below runs, and its result is the
    // exit code.
    if (p.isSet(u"books-model"_s))
        return runBooksModelBench(p.value(u"books-model"_s).toInt(), p.value(u"first-seed"_s).toUInt(), p.value(u"seeds"_s).toInt());
#endif

    const QString work = p.value(u"work"_s);
    QDir().mkpath(work);
    QString source = p.value(u"station"_s);
    const int customers = p.value(u"customers"_s).toInt();
    const qint64 lines = p.value(u"lines"_s).toLongLong();
    // Without --station the folder name carries both sizes, so asking for other sizes generates a
    // new station instead of reusing one.
    if (source.isEmpty()) {
        // A generated station is kept between runs as long as its size is the one asked for.
        source = QDir(work).filePath(u"source-%1-%2"_s.arg(customers).arg(lines));
        if (!QFile::exists(QDir(source).filePath(u"cjs.db"_s))) {
            say(u"generating %1 customers, %2 lines in %3 ..."_s.arg(customers).arg(lines).arg(source));
            QDir().mkpath(source);
            const auto o = station::openDatabase(source, u"gen"_s, true);
            QString error;
            // Either the open or the schema can fail; both messages are joined, since only one of
            // them is normally non-empty.
            if (!o.ok || !schema::ensureSchema(QSqlDatabase::database(u"gen"_s), &error)) {
                say(o.error + error);
                return 1;
            }
            GenOptions g;
            g.customers = customers;
            g.lines = lines;
            g.progress = [](const QString& s) { say(u"  "_s + s); };
            const auto r = generateStation(QSqlDatabase::database(u"gen"_s), g);
            station::closeDatabase(u"gen"_s);
            if (!r.ok) {
                say(r.error);
                // The half-written file is removed because its mere existence is what lets a later
                // run skip generation.
                QFile::remove(QDir(source).filePath(u"cjs.db"_s));
                return 1;
            }
        }
    }
    const QString projectDir = QDir(work).filePath(u"project"_s);
    const QString originalDir = QDir(work).filePath(u"original"_s);
    QDir().mkpath(projectDir);
    QDir().mkpath(originalDir);
    say(u"copying the station ..."_s);
    // Both copies come from the same source: "project" is measured, "original" is stripped to the
    // original layout, and the source stays untouched for later runs.
    if (!copyFile(QDir(source).filePath(u"cjs.db"_s), QDir(projectDir).filePath(u"cjs.db"_s)) ||
        !copyFile(QDir(source).filePath(u"cjs.db"_s), QDir(originalDir).filePath(u"cjs.db"_s))) {
        say(u"cannot copy the station"_s);
        return 1;
    }

    const QString P = u"project"_s, O = u"original"_s;
    if (!station::openDatabase(projectDir, P, false).ok || !station::openDatabase(originalDir, O, false).ok) {
        say(u"cannot open the copies"_s);
        return 1;
    }
    QSqlDatabase project = QSqlDatabase::database(P);
    QSqlDatabase original = QSqlDatabase::database(O);
    QString error;
    schema::ensureSchema(project, &error);  // a station made by an older generator gets today's indexes
    keepOnlyTheOriginalIndex(original);
    // Every operator row gets the same hash, so the later start timing can log in as the initial
    // operator.
    sqlRun(project, u"update 登陆 set 密码=:p"_s, {{u"p"_s, passwords::hash(kBenchPassword)}});
    const qint64 lineCount = sqlScalar(project, u"select count(*) from 产品销售开票"_s).toLongLong();
    const qint64 customerCount = sqlScalar(project, u"select count(*) from 客户资料"_s).toLongLong();

    const int reps = p.value(u"reps"_s).toInt();
    // At least 50 samples are drawn even when fewer repetitions are asked for.
    const Samples samples = takeSamples(project, std::max(reps, 50));
    // The floor replays on its own bare connection to the project's file, so it sees the same data
    // and indexes as the desk.
    Replayer floorDb(QDir(projectDir).filePath(u"cjs.db"_s));
    if (!floorDb.ok()) {
        say(floorDb.error());
        return 1;
    }

    sqlite3* projectHandle = handleOf(project);
    OtherDesk otherDesk(QDir(projectDir).filePath(u"cjs.db"_s));
    // The first write also proves the other desk can open and write the file; without it the cold
    // page counts would measure nothing.
    if (!projectHandle || !otherDesk.write()) {
        say(u"cannot reach the engine under the project's connection"_s);
        return 1;
    }

    // The same station on a PostgreSQL server of its own, which waits for the disk at each
    // commit as the file does; the copy is taken before any path adds to the station.
    const QString S = u"server"_s;
    QSqlDatabase server;
#ifdef WD_BENCH_SERVER
    std::unique_ptr<test::PgServer> pg;
    station::ServerSettings serverSettings;
    if (p.isSet(u"server-at"_s)) {
        const QString at = p.value(u"server-at"_s);
        // Everything before the last '/' is host:port and the rest is the database:
        // "db1:5433/station" gives host "db1", port 5433, database "station", user postgres.
        const QString hostPort = at.left(at.lastIndexOf(QLatin1Char('/')));
        serverSettings = {hostPort.section(QLatin1Char(':'), 0, 0), hostPort.section(QLatin1Char(':'), 1).toInt(),
                          at.mid(at.lastIndexOf(QLatin1Char('/')) + 1), u"postgres"_s, {}};
        const QString e = station::openServer(serverSettings, S);
        if (e.isEmpty())
            server = QSqlDatabase::database(S);
        else
            say(u"PostgreSQL paths skipped: "_s + e);
    } else if (!p.isSet(u"no-server"_s) && p.isSet(u"keep-server"_s)) {
        // The copy is kept as database "station" of the kept cluster, stamped with the station
        // it came from; each run measures a fresh database made from it, so runs do not add up.
        pg = std::make_unique<test::PgServer>();
        pg->setDurable(true);
        pg->keepIn(p.value(u"keep-server"_s));
        const QFileInfo from(QDir(source).filePath(u"cjs.db"_s));
        // The stamp holds the source's absolute path, size and modification time joined by tabs;
        // any change to the source file makes it differ and forces a new migration.
        const QString stamp = u"%1\t%2\t%3"_s.arg(from.absoluteFilePath()).arg(from.size()).arg(from.lastModified().toMSecsSinceEpoch());
        QFile stampFile(QDir(p.value(u"keep-server"_s)).filePath(u"station.txt"_s));
        // Kept is true only when the stamp file exists and matches exactly; a missing or
        // unreadable file means migrate again.
        const bool kept = stampFile.open(QIODevice::ReadOnly) && QString::fromUtf8(stampFile.readAll()) == stamp;
        stampFile.close();
        QString e;
        if (!pg->start())
            e = pg->errorString();
        if (e.isEmpty() && !kept) {
            say(u"migrating the station to PostgreSQL (kept in %1) ..."_s.arg(pg->host()));
            // The stamp is removed before migrating, so a copy that fails midway leaves no stamp
            // and the next run starts the copy over.
            stampFile.remove();
            if (!pg->psql(u"drop database if exists station"_s) || !pg->psql(u"create database station"_s))
                e = pg->errorString();
            else
                e = station::openServer({pg->host(), pg->port(), u"station"_s, pg->user(), {}}, S);
            if (e.isEmpty()) {
                QElapsedTimer t;
                t.start();
                const migrate::Result r = migrate::copyStation(project, QSqlDatabase::database(S));
                // The connection to "station" is closed whatever the result, because the name S is
                // opened again below on the "bench" database.
                station::closeDatabase(S);
                if (!r.ok)
                    e = u"the copy failed: "_s + r.error;
                else if (!stampFile.open(QIODevice::WriteOnly) || stampFile.write(stamp.toUtf8()) < 0 || !stampFile.flush())
                    e = u"cannot write "_s + stampFile.fileName();
                else
                    say(u"  copied and compared in %1 s"_s.arg(t.elapsed() / 1000.0, 0, 'f', 1));
            }
        } else if (e.isEmpty()) {
            say(u"reusing the station kept on PostgreSQL in %1"_s.arg(pg->host()));
        }
        // Each run measures "bench", a fresh clone of "station"; writes by the paths land in the
        // clone, so the kept copy stays as migrated.
        if (e.isEmpty() && (!pg->psql(u"drop database if exists bench"_s) ||
                            !pg->psql(u"create database bench template station strategy file_copy"_s)))
            e = pg->errorString();
        if (e.isEmpty()) {
            serverSettings = {pg->host(), pg->port(), u"bench"_s, pg->user(), {}};
            e = station::openServer(serverSettings, S);
        }
        if (e.isEmpty())
            server = QSqlDatabase::database(S);
        else
            say(u"PostgreSQL paths skipped: "_s + e);
    } else if (!p.isSet(u"no-server"_s)) {
        // Without a kept folder a new server is started and filled on every run.
        pg = std::make_unique<test::PgServer>();
        pg->setDurable(true);
        if (!pg->start() || !pg->psql(u"create database bench"_s)) {
            say(u"PostgreSQL paths skipped: "_s + pg->errorString());
        } else {
            serverSettings = {pg->host(), pg->port(), u"bench"_s, pg->user(), {}};
            const QString e = station::openServer(serverSettings, S);
            if (!e.isEmpty()) {
                say(u"PostgreSQL paths skipped: "_s + e);
            } else {
                say(u"migrating the station to PostgreSQL ..."_s);
                QElapsedTimer t;
                t.start();
                const migrate::Result r = migrate::copyStation(project, QSqlDatabase::database(S));
                if (!r.ok) {
                    say(u"PostgreSQL paths skipped, the copy failed: "_s + r.error);
                    station::closeDatabase(S);
                } else {
                    say(u"  copied and compared in %1 s"_s.arg(t.elapsed() / 1000.0, 0, 'f', 1));
                    server = QSqlDatabase::database(S);
                }
            }
        }
    }
#endif
    // One row per path timed on both engines; targetMs 0 means only the ratio limit applies.
    struct ServerRow {
        QString name;
        Stats file, server;
        double targetMs = 0;
    };
    QList<ServerRow> serverRows;

    QJsonArray results;
    std::printf("\n车站：%lld 客户，%lld 订单行；每条路径 %d 次\n\n", customerCount, lineCount, reps);
    std::printf("%-22s %8s %8s %9s %6s %9s %7s %7s %7s %10s  %s\n", "路径", "p50 ms", "p95 ms", "底线 p50", "倍数",
                "索引底线", "倍数", "冷读页", "索引页", "原设计 p50", "目标");
    for (const HotPath& h : hotPaths(samples)) {
        // "--only a|b" keeps any path whose name contains "a" or "b"; empty pieces are dropped, so
        // a trailing '|' matches nothing extra.
        const QStringList only = p.value(u"only"_s).split(QLatin1Char('|'), Qt::SkipEmptyParts);
        if (!only.isEmpty() && std::none_of(only.begin(), only.end(), [&](const QString& o) { return h.name.contains(o); }))
            continue;
        say(u"timing "_s + h.name + u" ..."_s);
        // Five untimed runs warm the caches, then n timed runs; prepare runs outside the timer, so
        // only run is measured.
        auto timeOn = [&](QSqlDatabase db, int n) {
            QList<double> ms;
            for (int i = 0; i < 5; ++i) {  // warm the caches first
                if (h.prepare)
                    h.prepare(db, i);
                h.run(db, i);
            }
            for (int i = 0; i < n; ++i) {
                if (h.prepare)
                    h.prepare(db, i);
                QElapsedTimer t;
                t.start();
                h.run(db, i);
                ms << t.nsecsElapsed() / 1e6;
            }
            if (h.prepare)
                h.prepare(db, 0);
            return stats(ms);
        };
        // The project's timing is taken before the traces below, so the captured statements come
        // from a connection already warmed the same way.
        const Stats mine = timeOn(project, reps);
        if (server.isValid() && h.onServer) {
            say(u"timing "_s + h.name + u" on PostgreSQL ..."_s);
            // The caller's lookup must stay quick enough for the ringing phone on a server too.
            serverRows << ServerRow{h.name, mine, timeOn(server, reps), h.name == u"来电→订水单就绪"_s ? 3.0 : 0.0};
        }

        // the floor: each repetition's own statements, replayed bare
        QList<QList<TracedStatement>> traces;
        // Each repetition runs once more under the trace, so trace i holds exactly the statements
        // repetition i issued.
        for (int i = 0; i < reps; ++i) {
            if (h.prepare)
                h.prepare(project, i);
            SqlTrace::start();
            h.run(project, i);
            traces << SqlTrace::stop();
        }
        if (h.prepare)
            h.prepare(project, 0);
        // Only the first repetition's statements are printed, each with its whitespace collapsed
        // and cut at 160 characters.
        if (p.isSet(u"show-statements"_s) && !traces.isEmpty()) {
            say(u"%1: %2 statements"_s.arg(h.name).arg(traces.first().size()));
            for (const TracedStatement& t : traces.first())
                say(u"    "_s + t.text.simplified().left(160));
        }
        // each repetition's statements replayed bare, after a few to warm the caches
        auto replayed = [&](const QList<QList<TracedStatement>>& runs, const QString& what) {
            QList<double> ms;
            for (int i = 0; i < 5 && i < runs.size(); ++i)
                floorDb.run(runs.at(i));
            for (const auto& trace : runs) {
                QElapsedTimer t;
                t.start();
                if (!floorDb.run(trace)) {
                    say(what + u" replay failed: "_s + floorDb.error());
                    break;
                }
                ms << t.nsecsElapsed() / 1e6;
            }
            return stats(ms);
        };
        const Stats floor = replayed(traces, u"floor"_s);

        // the index floor: the same question through the best index, replayed bare
        QList<QList<TracedStatement>> best;
        // A path without an index floor uses its own traces unchanged, so its index floor is a
        // second replay of the floor.
        for (int i = 0; i < traces.size(); ++i)
            best << (h.indexFloor ? h.indexFloor(traces.at(i), i) : traces.at(i));
        const Stats indexFloor = replayed(best, u"index floor"_s);

        // pages read from the file with a cold cache, as after another desk's write
        QList<double> coldPages, bestPages;
        // Cold runs are capped at 30 because each needs two writes from the other desk.
        const int coldReps = std::min(reps, 30);
        for (int i = 0; i < coldReps; ++i) {
            if (h.prepare)
                h.prepare(project, i);
            // The other desk's write makes the project's next read start with an empty page cache;
            // the pagesRead call right after discards misses counted so far.
            otherDesk.write();
            pagesRead(projectHandle);
            h.run(project, i);
            coldPages << pagesRead(projectHandle);
            // A second write empties the floor connection's cache too, so the index floor's page
            // count is also cold; best is indexed by i modulo its size.
            otherDesk.write();
            pagesRead(floorDb.handle());
            floorDb.run(best.at(i % best.size()));
            bestPages << pagesRead(floorDb.handle());
        }
        if (h.prepare)
            h.prepare(project, 0);
        const Stats cold = stats(coldPages), bestCold = stats(bestPages);

        Stats orig;
        // Only read-only paths run on the original copy, and at most 10 times; for the others orig
        // stays zero and prints "-".
        if (h.readOnly)
            orig = timeOn(original, std::min(reps, 10));

        // A path at 4.0 ms against a floor of 2.5 ms gives 1.60x; a zero floor gives 0, which
        // prints "-".
        const double ratio = floor.p50 > 0 ? mine.p50 / floor.p50 : 0;
        const double indexRatio = indexFloor.p50 > 0 ? mine.p50 / indexFloor.p50 : 0;
        // Each target counts only when set above zero; with a 5 ms target, a 2x ratio target and
        // 4.0 ms at 1.6x the path meets both, while the cold page target needs a p50 strictly
        // below it.
        const bool met = (h.targetMs <= 0 || mine.p50 <= h.targetMs) && (h.targetRatio <= 0 || ratio <= h.targetRatio) &&
                         (h.targetP95Ms <= 0 || mine.p95 <= h.targetP95Ms) &&
                         (h.targetPages <= 0 || cold.p50 < h.targetPages);
        auto times = [](double r) { return r > 0 ? QString::number(r, 'f', 2) + QLatin1Char('x') : u"-"_s; };
        // Page counts print as whole numbers with %7.0f; the times go through fmt, so unmeasured
        // ones show "-".
        std::printf("%-22s %8s %8s %9s %6s %9s %7s %7.0f %7.0f %10s  %s %s\n", qPrintable(h.name), qPrintable(fmt(mine.p50)),
                    qPrintable(fmt(mine.p95)), qPrintable(fmt(floor.p50)), qPrintable(times(ratio)),
                    qPrintable(fmt(indexFloor.p50)), qPrintable(times(indexRatio)), cold.p50, bestCold.p50,
                    qPrintable(fmt(orig.p50)), qPrintable(h.target), met ? "✓" : "✗");
        std::fflush(stdout);
        results.append(QJsonObject{{u"path"_s, h.name},
                                   {u"p50_ms"_s, mine.p50},
                                   {u"p95_ms"_s, mine.p95},
                                   {u"floor_p50_ms"_s, floor.p50},
                                   {u"floor_p95_ms"_s, floor.p95},
                                   {u"ratio"_s, ratio},
                                   {u"index_floor_p50_ms"_s, indexFloor.p50},
                                   {u"index_floor_p95_ms"_s, indexFloor.p95},
                                   {u"index_ratio"_s, indexRatio},
                                   {u"cold_pages_p50"_s, cold.p50},
                                   {u"cold_pages_p95"_s, cold.p95},
                                   {u"index_floor_cold_pages_p50"_s, bestCold.p50},
                                   {u"original_p50_ms"_s, orig.p50},
                                   {u"target"_s, h.target},
                                   {u"met"_s, met}});
    }
    QJsonArray serverResults;
    if (!serverRows.isEmpty()) {
        std::printf("\nPostgreSQL（同一车站迁移后，fsync 开）与 SQLite 文件\n\n");
        std::printf("%-22s %11s %11s %11s %11s %10s  %s\n", "路径", "SQLite p50", "SQLite p95", "PG p50", "PG p95",
                    "PG/SQLite", "目标");
        for (const ServerRow& r : serverRows) {
            const double ratio = r.file.p50 > 0 ? r.server.p50 / r.file.p50 : 0;
            // With SQLite at 1.2 ms and PostgreSQL at 3.0 ms the ratio is 2.50x and met; for a row
            // with a 3 ms limit the PostgreSQL p50 must also be below 3.
            const bool met = ratio <= 3.0 && (r.targetMs <= 0 || r.server.p50 < r.targetMs);
            const QString target = r.targetMs > 0 ? u"≤ 3×, < %1 ms"_s.arg(r.targetMs) : u"≤ 3×"_s;
            std::printf("%-22s %11s %11s %11s %11s %9.2fx  %s %s\n", qPrintable(r.name), qPrintable(fmt(r.file.p50)),
                        qPrintable(fmt(r.file.p95)), qPrintable(fmt(r.server.p50)), qPrintable(fmt(r.server.p95)), ratio,
                        qPrintable(target), met ? "✓" : "✗");
            serverResults.append(QJsonObject{{u"path"_s, r.name},
                                             {u"sqlite_p50_ms"_s, r.file.p50},
                                             {u"sqlite_p95_ms"_s, r.file.p95},
                                             {u"postgres_p50_ms"_s, r.server.p50},
                                             {u"postgres_p95_ms"_s, r.server.p95},
                                             {u"ratio"_s, ratio},
                                             {u"target"_s, target},
                                             {u"met"_s, met}});
        }
        std::fflush(stdout);
    }

    // Four desks saving 3-line orders at once, each with its own connection, on each engine.
    QJsonArray deskResults;
    // Zero or a negative value turns the four desks off; with --only they run only if that text
    // contains the path's marker.
    const double deskSeconds = p.value(u"desk-seconds"_s).toDouble();
    if (deskSeconds > 0 && (!p.isSet(u"only"_s) || p.value(u"only"_s).contains(u"四台"_s))) {
        std::printf("\n四台前台同时保存：每秒订单数（%.0f 秒，3 行订单）\n\n", deskSeconds);
        std::printf("%-12s %8s %8s %10s  %s\n", "引擎", "订单", "失败", "单/秒", "第一个失败");
        const auto report = [&](const QString& engine, const DeskLoad& l) {
            std::printf("%-12s %8d %8d %10.1f  %s\n", qPrintable(engine), l.orders, l.failures, l.ordersPerSecond(),
                        qPrintable(l.firstFailure));
            std::fflush(stdout);
            deskResults.append(QJsonObject{{u"engine"_s, engine},
                                           {u"orders"_s, l.orders},
                                           {u"failures"_s, l.failures},
                                           {u"seconds"_s, l.seconds},
                                           {u"orders_per_second"_s, l.ordersPerSecond()}});
        };
        say(u"four desks saving on the file ..."_s);
        // The open callback returns an empty string on success and the error text otherwise, which
        // fourDesksSaving counts as that desk's one failure.
        report(u"SQLite"_s, fourDesksSaving(
                                [&](const QString& name) {
                                    const auto o = station::openDatabase(projectDir, name, false);
                                    return o.ok ? QString() : o.error;
                                },
                                [](const QString& name) { station::closeDatabase(name); }, samples, deskSeconds));
#ifdef WD_BENCH_SERVER
        if (server.isValid()) {
            say(u"four desks saving on PostgreSQL ..."_s);
            // The desks on the server use the same settings as the server paths, each under its
            // own connection name.
            report(u"PostgreSQL"_s, fourDesksSaving(
                                        [&](const QString& name) { return station::openServer(serverSettings, name); },
                                        [](const QString& name) { station::closeDatabase(name); }, samples, deskSeconds));
        }
#endif
    }

    // The head-office uploads, with the head office on a PostgreSQL server of this machine.
#ifdef WD_BENCH_UPLOADS
    timeUploads(project, work, reps, results);
#endif
    // The local handles are cleared first so no QSqlDatabase copy still refers to a connection
    // when it is closed.
    project = QSqlDatabase();
    original = QSqlDatabase();
    server = QSqlDatabase();
    station::closeDatabase(P);
    station::closeDatabase(O);
    station::closeDatabase(S);
#ifdef WD_BENCH_SERVER
    // The server object is destroyed only after its connection has been closed above.
    pg.reset();
#endif

    QJsonObject startup;
    if (!p.isSet(u"skip-startup"_s)) {
        say(u"timing the program's start ..."_s);
        // Each launch runs the real program with this station as its home and a mode telling it
        // when to exit; the time spans from start to exit, waiting at most 120 s.
        auto launch = [&](const QString& mode, QStringList* out) -> double {
            QProcess proc;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(u"WATERDESK_HOME"_s, projectDir);
            env.insert(u"WATERDESK_BENCH_EXIT"_s, mode);
            // The login is the initial operator and the bench password, joined by a tab.
            env.insert(u"WATERDESK_BENCH_LOGIN"_s, QString::fromUtf8(schema::kInitialOperator) + QLatin1Char('\t') + kBenchPassword);
            env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
            proc.setProcessEnvironment(env);
            QElapsedTimer t;
            t.start();
            proc.start(QString::fromUtf8(WATERDESK_PROGRAM), {});
            proc.waitForFinished(120000);
            const double ms = t.nsecsElapsed() / 1e6;
            if (out)
                *out = QString::fromUtf8(proc.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            return ms;
        };
        QList<double> toLogin, toMain, rss;
        // The login mode is timed from outside, five times, since the whole process lifetime is
        // the measure.
        for (int i = 0; i < 5; ++i)
            toLogin << launch(u"login"_s, nullptr);
        // The main mode reports its own times on stdout; "main-shown " is 11 characters and
        // "peak-rss-kb " 12, and kB are divided by 1024, so "peak-rss-kb 204800" gives 200 MB.
        for (int i = 0; i < 3; ++i) {
            QStringList out;
            launch(u"main"_s, &out);
            for (const QString& l : out) {
                if (l.startsWith(QLatin1String("main-shown ")))
                    toMain << l.mid(11).toDouble();
                if (l.startsWith(QLatin1String("peak-rss-kb ")))
                    rss << l.mid(12).toDouble() / 1024.0;
            }
        }
        const Stats a = stats(toLogin), b = stats(toMain), m = stats(rss);
        std::printf("\n%-22s %9s  %s %s\n", "启动→登录窗", qPrintable(fmt(a.p50)), "< 500 ms", a.p50 < 500 ? "✓" : "✗");
        // b.n is checked because a run that printed no lines gives p50 0, which would otherwise
        // pass.
        std::printf("%-22s %9s  %s %s\n", "登录→主窗口", qPrintable(fmt(b.p50)), "< 1000 ms", b.n && b.p50 < 1000 ? "✓" : "✗");
        std::printf("%-22s %9s  %s %s\n", "主窗口内存峰值 MB", qPrintable(fmt(m.p50)), "< 300 MB", m.n && m.p50 < 300 ? "✓" : "✗");
        startup = QJsonObject{{u"start_to_login_ms"_s, a.p50},
                              {u"login_to_main_ms"_s, b.p50},
                              {u"peak_memory_mb"_s, m.p50}};
    }

    // The results file is written only when it can be opened; the path is printed either way.
    QFile json(p.value(u"json"_s));
    if (json.open(QIODevice::WriteOnly))
        json.write(QJsonDocument(QJsonObject{{u"customers"_s, customerCount},
                                             {u"order_lines"_s, lineCount},
                                             {u"repetitions"_s, reps},
                                             {u"paths"_s, results},
                                             {u"postgres_paths"_s, serverResults},
                                             {u"four_desks"_s, deskResults},
                                             {u"startup"_s, startup}})
                       .toJson());
    std::printf("\n结果已写入 %s\n", qPrintable(json.fileName()));
    return 0;
}
