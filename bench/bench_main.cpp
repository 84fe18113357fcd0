// waterdesk-bench: times the hot paths of the desk on a big generated station, against the
// floor (the same statements through the bare SQLite C API), against the index floor (the same
// question answered by the best index the engine offers) and against the original layout (a
// copy holding only the one index "sy"); counts the pages each path reads from the file with a
// cold cache; and times the program's start and memory.

#include "hotpaths.h"
#include "replay.h"
#include "stationgen.h"

#include "data/passwords.h"
#include "data/schema.h"
#include "data/sql.h"
#include "data/station.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlDriver>
#include <QSqlQuery>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>

using namespace wd;
using namespace wd::bench;

namespace {

const QString kBenchPassword = QStringLiteral("bench-pass-1");

struct Stats {
    double p50 = 0, p95 = 0;
    int n = 0;
};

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

void say(const QString& s)
{
    std::fprintf(stderr, "%s\n", qPrintable(s));
}

bool copyFile(const QString& from, const QString& to)
{
    QFile::remove(to);
    return QFile::copy(from, to);
}

// The station as the original design had it: no index but "sy".
void keepOnlyTheOriginalIndex(QSqlDatabase db)
{
    QStringList names;
    {
        QSqlQuery q(db);
        q.exec(QStringLiteral("select name from sqlite_master where type='index' and sql is not null and name<>'sy'"));
        while (q.next())
            names << q.value(0).toString();
    }
    for (const QString& n : names) {
        QSqlQuery q(db);
        q.exec(QStringLiteral("drop index \"%1\"").arg(n));
    }
    QSqlQuery(db).exec(QStringLiteral("ANALYZE"));
}

// The engine's handle under a Qt connection (the driver uses the system library, as we do).
sqlite3* handleOf(QSqlDatabase db)
{
    const QVariant v = db.driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(v.constData());
}

// Pages the connection read from the file since the last call (its page cache's misses).
int pagesRead(sqlite3* db)
{
    int current = 0, highest = 0;
    sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_MISS, &current, &highest, 1);
    return current;
}

// A second desk writes: in rollback-journal mode the next read of every other connection finds
// the file changed and starts with an empty page cache.
class OtherDesk {
public:
    explicit OtherDesk(const QString& path)
    {
        if (sqlite3_open_v2(path.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            sqlite3_close(db_);
            db_ = nullptr;
        }
        if (db_)
            sqlite3_busy_timeout(db_, 8000);
    }
    ~OtherDesk() { sqlite3_close(db_); }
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

QString fmt(double v) { return v <= 0 ? QStringLiteral("-") : QString::number(v, 'f', v < 10 ? 2 : 1); }

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Times the desk's hot paths on a big generated station."));
    p.addHelpOption();
    p.addOption({QStringLiteral("station"), QStringLiteral("a generated station folder to measure (copied first)"), QStringLiteral("dir")});
    p.addOption({QStringLiteral("work"), QStringLiteral("work folder"), QStringLiteral("dir"), QDir::tempPath() + QStringLiteral("/waterdesk-bench")});
    p.addOption({QStringLiteral("customers"), QStringLiteral("customers to generate"), QStringLiteral("n"), QStringLiteral("100000")});
    p.addOption({QStringLiteral("lines"), QStringLiteral("order lines to generate"), QStringLiteral("n"), QStringLiteral("2000000")});
    p.addOption({QStringLiteral("reps"), QStringLiteral("repetitions per path"), QStringLiteral("n"), QStringLiteral("200")});
    p.addOption({QStringLiteral("json"), QStringLiteral("where to write the results"), QStringLiteral("file"), QStringLiteral("bench-results.json")});
    p.addOption({QStringLiteral("skip-startup"), QStringLiteral("do not time the program's start")});
    p.addOption({QStringLiteral("show-statements"), QStringLiteral("print the statements of each path's first repetition")});
    p.process(app);

    const QString work = p.value(QStringLiteral("work"));
    QDir().mkpath(work);
    QString source = p.value(QStringLiteral("station"));
    const int customers = p.value(QStringLiteral("customers")).toInt();
    const qint64 lines = p.value(QStringLiteral("lines")).toLongLong();
    if (source.isEmpty()) {
        // A generated station is kept between runs as long as its size is the one asked for.
        source = QDir(work).filePath(QStringLiteral("source-%1-%2").arg(customers).arg(lines));
        if (!QFile::exists(QDir(source).filePath(QStringLiteral("cjs.db")))) {
            say(QStringLiteral("generating %1 customers, %2 lines in %3 ...").arg(customers).arg(lines).arg(source));
            QDir().mkpath(source);
            const auto o = station::openDatabase(source, QStringLiteral("gen"), true);
            QString error;
            if (!o.ok || !schema::ensureSchema(QSqlDatabase::database(QStringLiteral("gen")), &error)) {
                say(o.error + error);
                return 1;
            }
            GenOptions g;
            g.customers = customers;
            g.lines = lines;
            g.progress = [](const QString& s) { say(QStringLiteral("  ") + s); };
            const auto r = generateStation(QSqlDatabase::database(QStringLiteral("gen")), g);
            station::closeDatabase(QStringLiteral("gen"));
            if (!r.ok) {
                say(r.error);
                QFile::remove(QDir(source).filePath(QStringLiteral("cjs.db")));
                return 1;
            }
        }
    }
    const QString projectDir = QDir(work).filePath(QStringLiteral("project"));
    const QString originalDir = QDir(work).filePath(QStringLiteral("original"));
    QDir().mkpath(projectDir);
    QDir().mkpath(originalDir);
    say(QStringLiteral("copying the station ..."));
    if (!copyFile(QDir(source).filePath(QStringLiteral("cjs.db")), QDir(projectDir).filePath(QStringLiteral("cjs.db"))) ||
        !copyFile(QDir(source).filePath(QStringLiteral("cjs.db")), QDir(originalDir).filePath(QStringLiteral("cjs.db")))) {
        say(QStringLiteral("cannot copy the station"));
        return 1;
    }

    const QString P = QStringLiteral("project"), O = QStringLiteral("original");
    if (!station::openDatabase(projectDir, P, false).ok || !station::openDatabase(originalDir, O, false).ok) {
        say(QStringLiteral("cannot open the copies"));
        return 1;
    }
    QSqlDatabase project = QSqlDatabase::database(P);
    QSqlDatabase original = QSqlDatabase::database(O);
    QString error;
    schema::ensureSchema(project, &error);  // a station made by an older generator gets today's indexes
    keepOnlyTheOriginalIndex(original);
    sqlRun(project, QStringLiteral("update 登陆 set 密码=:p"), {{QStringLiteral("p"), passwords::hash(kBenchPassword)}});
    const qint64 lineCount = sqlScalar(project, QStringLiteral("select count(*) from 产品销售开票")).toLongLong();
    const qint64 customerCount = sqlScalar(project, QStringLiteral("select count(*) from 客户资料")).toLongLong();

    const int reps = p.value(QStringLiteral("reps")).toInt();
    const Samples samples = takeSamples(project, std::max(reps, 50));
    Replayer floorDb(QDir(projectDir).filePath(QStringLiteral("cjs.db")));
    if (!floorDb.ok()) {
        say(floorDb.error());
        return 1;
    }

    sqlite3* projectHandle = handleOf(project);
    OtherDesk otherDesk(QDir(projectDir).filePath(QStringLiteral("cjs.db")));
    if (!projectHandle || !otherDesk.write()) {
        say(QStringLiteral("cannot reach the engine under the project's connection"));
        return 1;
    }

    QJsonArray results;
    std::printf("\n车站：%lld 客户，%lld 订单行；每条路径 %d 次\n\n", customerCount, lineCount, reps);
    std::printf("%-22s %8s %8s %9s %6s %9s %7s %7s %7s %10s  %s\n", "路径", "p50 ms", "p95 ms", "底线 p50", "倍数",
                "索引底线", "倍数", "冷读页", "索引页", "原设计 p50", "目标");
    for (const HotPath& h : hotPaths(samples)) {
        say(QStringLiteral("timing ") + h.name + QStringLiteral(" ..."));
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
        const Stats mine = timeOn(project, reps);

        // the floor: each repetition's own statements, replayed bare
        QList<QList<TracedStatement>> traces;
        for (int i = 0; i < reps; ++i) {
            if (h.prepare)
                h.prepare(project, i);
            SqlTrace::start();
            h.run(project, i);
            traces << SqlTrace::stop();
        }
        if (h.prepare)
            h.prepare(project, 0);
        if (p.isSet(QStringLiteral("show-statements")) && !traces.isEmpty()) {
            say(QStringLiteral("%1: %2 statements").arg(h.name).arg(traces.first().size()));
            for (const TracedStatement& t : traces.first())
                say(QStringLiteral("    ") + t.text.simplified().left(160));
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
                    say(what + QStringLiteral(" replay failed: ") + floorDb.error());
                    break;
                }
                ms << t.nsecsElapsed() / 1e6;
            }
            return stats(ms);
        };
        const Stats floor = replayed(traces, QStringLiteral("floor"));

        // the index floor: the same question through the best index, replayed bare
        QList<QList<TracedStatement>> best;
        for (int i = 0; i < traces.size(); ++i)
            best << (h.indexFloor ? h.indexFloor(traces.at(i), i) : traces.at(i));
        const Stats indexFloor = replayed(best, QStringLiteral("index floor"));

        // pages read from the file with a cold cache, as after another desk's write
        QList<double> coldPages, bestPages;
        const int coldReps = std::min(reps, 30);
        for (int i = 0; i < coldReps; ++i) {
            if (h.prepare)
                h.prepare(project, i);
            otherDesk.write();
            pagesRead(projectHandle);
            h.run(project, i);
            coldPages << pagesRead(projectHandle);
            otherDesk.write();
            pagesRead(floorDb.handle());
            floorDb.run(best.at(i % best.size()));
            bestPages << pagesRead(floorDb.handle());
        }
        if (h.prepare)
            h.prepare(project, 0);
        const Stats cold = stats(coldPages), bestCold = stats(bestPages);

        Stats orig;
        if (h.readOnly)
            orig = timeOn(original, std::min(reps, 10));

        const double ratio = floor.p50 > 0 ? mine.p50 / floor.p50 : 0;
        const double indexRatio = indexFloor.p50 > 0 ? mine.p50 / indexFloor.p50 : 0;
        const bool met = (h.targetMs <= 0 || mine.p50 <= h.targetMs) && (h.targetRatio <= 0 || ratio <= h.targetRatio) &&
                         (h.targetPages <= 0 || cold.p50 < h.targetPages);
        auto times = [](double r) { return r > 0 ? QString::number(r, 'f', 2) + QLatin1Char('x') : QStringLiteral("-"); };
        std::printf("%-22s %8s %8s %9s %6s %9s %7s %7.0f %7.0f %10s  %s %s\n", qPrintable(h.name), qPrintable(fmt(mine.p50)),
                    qPrintable(fmt(mine.p95)), qPrintable(fmt(floor.p50)), qPrintable(times(ratio)),
                    qPrintable(fmt(indexFloor.p50)), qPrintable(times(indexRatio)), cold.p50, bestCold.p50,
                    qPrintable(fmt(orig.p50)), qPrintable(h.target), met ? "✓" : "✗");
        std::fflush(stdout);
        results.append(QJsonObject{{QStringLiteral("path"), h.name},
                                   {QStringLiteral("p50_ms"), mine.p50},
                                   {QStringLiteral("p95_ms"), mine.p95},
                                   {QStringLiteral("floor_p50_ms"), floor.p50},
                                   {QStringLiteral("floor_p95_ms"), floor.p95},
                                   {QStringLiteral("ratio"), ratio},
                                   {QStringLiteral("index_floor_p50_ms"), indexFloor.p50},
                                   {QStringLiteral("index_floor_p95_ms"), indexFloor.p95},
                                   {QStringLiteral("index_ratio"), indexRatio},
                                   {QStringLiteral("cold_pages_p50"), cold.p50},
                                   {QStringLiteral("cold_pages_p95"), cold.p95},
                                   {QStringLiteral("index_floor_cold_pages_p50"), bestCold.p50},
                                   {QStringLiteral("original_p50_ms"), orig.p50},
                                   {QStringLiteral("target"), h.target},
                                   {QStringLiteral("met"), met}});
    }
    project = QSqlDatabase();
    original = QSqlDatabase();
    station::closeDatabase(P);
    station::closeDatabase(O);

    QJsonObject startup;
    if (!p.isSet(QStringLiteral("skip-startup"))) {
        say(QStringLiteral("timing the program's start ..."));
        auto launch = [&](const QString& mode, QStringList* out) -> double {
            QProcess proc;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("WATERDESK_HOME"), projectDir);
            env.insert(QStringLiteral("WATERDESK_BENCH_EXIT"), mode);
            env.insert(QStringLiteral("WATERDESK_BENCH_LOGIN"), QString::fromUtf8(schema::kInitialOperator) + QLatin1Char('\t') + kBenchPassword);
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            proc.setProcessEnvironment(env);
            QElapsedTimer t;
            t.start();
            proc.start(QStringLiteral(WATERDESK_PROGRAM), {});
            proc.waitForFinished(120000);
            const double ms = t.nsecsElapsed() / 1e6;
            if (out)
                *out = QString::fromUtf8(proc.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            return ms;
        };
        QList<double> toLogin, toMain, rss;
        for (int i = 0; i < 5; ++i)
            toLogin << launch(QStringLiteral("login"), nullptr);
        for (int i = 0; i < 3; ++i) {
            QStringList out;
            launch(QStringLiteral("main"), &out);
            for (const QString& l : out) {
                if (l.startsWith(QLatin1String("main-shown ")))
                    toMain << l.mid(11).toDouble();
                if (l.startsWith(QLatin1String("peak-rss-kb ")))
                    rss << l.mid(12).toDouble() / 1024.0;
            }
        }
        const Stats a = stats(toLogin), b = stats(toMain), m = stats(rss);
        std::printf("\n%-22s %9s  %s %s\n", "启动→登录窗", qPrintable(fmt(a.p50)), "< 500 ms", a.p50 < 500 ? "✓" : "✗");
        std::printf("%-22s %9s  %s %s\n", "登录→主窗口", qPrintable(fmt(b.p50)), "< 1000 ms", b.n && b.p50 < 1000 ? "✓" : "✗");
        std::printf("%-22s %9s  %s %s\n", "主窗口内存峰值 MB", qPrintable(fmt(m.p50)), "< 300 MB", m.n && m.p50 < 300 ? "✓" : "✗");
        startup = QJsonObject{{QStringLiteral("start_to_login_ms"), a.p50},
                              {QStringLiteral("login_to_main_ms"), b.p50},
                              {QStringLiteral("peak_memory_mb"), m.p50}};
    }

    QFile json(p.value(QStringLiteral("json")));
    if (json.open(QIODevice::WriteOnly))
        json.write(QJsonDocument(QJsonObject{{QStringLiteral("customers"), customerCount},
                                             {QStringLiteral("order_lines"), lineCount},
                                             {QStringLiteral("repetitions"), reps},
                                             {QStringLiteral("paths"), results},
                                             {QStringLiteral("startup"), startup}})
                       .toJson());
    std::printf("\n结果已写入 %s\n", qPrintable(json.fileName()));
    return 0;
}
