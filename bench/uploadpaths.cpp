/*
 * Times two head-office upload paths against a PostgreSQL server started for the run: a busy day's
 * settled order lines sent in batches, and a 200-product stock table sent from a separate fresh
 * station. The server first gets a login table, then HeadOffice opens it and creates its tables.
 * timeIt runs an untimed prepare step before each timed run, and row prints a table line and
 * appends a JSON record. Any setup failure prints "skipped" and returns, without adding rows for
 * the paths not yet timed.
 */
#include "uploadpaths.h"

#include "pgserver.h"

#include "data/dates.h"
#include "data/schema.h"
#include "data/station.h"
#include "upload/headoffice.h"
#include "upload/stationrows.h"
#include "upload/uploaders.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QSqlQuery>
#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace wd::bench {

namespace {

const QString kBranch = u"城东水站"_s;

struct Timing {
    double p50 = 0, p95 = 0;
};

// Runs reps+2 rounds and drops the first two. With reps 5, five samples remain and are sorted, so
// p50 is ms[2] and p95 is ms[min(4, int(4.75))] = ms[4]. reps must be at least 1, and timeUploads
// clamps it to 5–30.
Timing timeIt(int reps, const std::function<void()>& prepare, const std::function<void()>& run)
{
    QList<double> ms;
    for (int i = 0; i < reps + 2; ++i) {
        prepare();
        QElapsedTimer t;
        t.start();
        run();
        if (i >= 2)  // the first two warm the caches and the server's plans
            ms << t.nsecsElapsed() / 1e6;
    }
    std::sort(ms.begin(), ms.end());
    return {ms.at(ms.size() / 2), ms.at(std::min<qsizetype>(ms.size() - 1, qsizetype(ms.size() * 0.95)))};
}

// Only p50 decides "met". The dash columns keep this line aligned with the benchmark table's other
// columns. fmt gives two decimals below 10 ms and one from 10 up, e.g. 3.456 → 3.46 and 123.44 →
// 123.4.
void row(const QString& name, const Timing& t, double targetMs, const QString& target, QJsonArray& results)
{
    const bool met = t.p50 <= targetMs;
    auto fmt = [](double v) { return QString::number(v, 'f', v < 10 ? 2 : 1); };
    std::printf("%-22s %8s %8s %9s %6s %9s %7s %7s %7s %10s  %s %s\n", qPrintable(name), qPrintable(fmt(t.p50)),
                qPrintable(fmt(t.p95)), "-", "-", "-", "-", "-", "-", "-", qPrintable(target), met ? "✓" : "✗");
    std::fflush(stdout);
    results.append(QJsonObject{{u"path"_s, name},
                               {u"p50_ms"_s, t.p50},
                               {u"p95_ms"_s, t.p95},
                               {u"target"_s, target},
                               {u"met"_s, met}});
}

}  // namespace

void timeUploads(QSqlDatabase project, const QString& workFolder, int reps, QJsonArray& results)
{
    // If the server cannot start, the whole upload section is skipped and no rows are added.
    test::PgServer pg;
    if (!pg.start()) {
        std::fprintf(stderr, "upload paths skipped: %s\n", qPrintable(pg.errorString()));
        return;
    }
    // The department in this login row equals kBranch, the branch both uploads are sent under.
    if (!pg.psql(u"create table 登陆 (用户 varchar(255), 密码 varchar(255), 部门 varchar(255)); "
                 "insert into 登陆 values ('east', 'secret', '城东水站')"_s)) {
        std::fprintf(stderr, "upload paths skipped: %s\n", qPrintable(pg.errorString()));
        return;
    }
    upload::ServerSettings server;
    server.host = pg.host();
    server.port = pg.port();
    server.database = pg.database();
    server.user = pg.user();
    upload::HeadOffice office(u"bench-headoffice"_s);
    if (!office.open(server)) {
        std::fprintf(stderr, "upload paths skipped: %s\n", qPrintable(office.error()));
        return;
    }
    office.ensureTables();
    QSqlDatabase hq = office.db();
    reps = std::clamp(reps, 5, 30);

    // A settled day of 500 orders (750 lines), sent in batches as with the pause at 0.
    const QDate day(kBusyYear, kBusyMonth, kBusyDayOfMonth);
    const dates::DayRange range = dates::dayRange(day);
    // The day's line count in the station is used afterwards to check that head office received
    // every line.
    const int lines = sqlScalar(project, u"select count(*) from 产品销售开票 where 购物日期>=:a and 购物日期<:b"_s,
                                {{u"a"_s, range.from}, {u"b"_s, range.to}})
                          .toInt();
    const Timing dayUpload = timeIt(
        reps,
        [&] {
            // Each round first marks the day as not uploaded and empties the head-office table.
            // Without this, every round after the first would find nothing to send.
            sqlRun(project, u"update 产品销售开票 set 上传完毕=0 where 购物日期>=:a and 购物日期<:b"_s,
                   {{u"a"_s, range.from}, {u"b"_s, range.to}});
            QSqlQuery(hq).exec(u"delete from 分店上传订单表"_s);
        },
        [&] {
            // Keeps sending batches of LedgerUploader::kBatch until a call returns 0.
            while (upload::sendLines(project, office, kBranch, day, upload::LedgerUploader::kBatch) > 0) {
            }
        });
    int held = -1;
    {
        QSqlQuery q(hq);
        if (q.exec(u"select count(*) from 分店上传订单表"_s) && q.next())
            held = q.value(0).toInt();
    }
    // A shortfall only prints a warning, and the timing row is still recorded.
    if (held != lines)
        std::fprintf(stderr, "day upload: head office holds %d of %d lines\n", held, lines);
    row(u"上传结账日500单"_s, dayUpload, 2000, u"< 2000 ms (%1 行)"_s.arg(lines), results);

    // The stock of 200 products in two warehouses' worth of rows, from a station of its own.
    const QString folder = QDir(workFolder).filePath(u"upload-stock"_s);
    QDir().mkpath(folder);
    // Removing the old database file means the stock station is built fresh on every run.
    QFile::remove(QDir(folder).filePath(QString::fromLatin1(station::kDatabaseFile)));
    const QString conn = u"bench-stock"_s;
    QString error;
    if (!station::openDatabase(folder, conn, true).ok || !schema::ensureSchema(QSqlDatabase::database(conn), &error)) {
        std::fprintf(stderr, "stock upload skipped: %s\n", qPrintable(error));
        return;
    }
    {
        QSqlDatabase st = QSqlDatabase::database(conn);
        // All 210 seed rows are committed together before timing starts.
        Transaction tx(st);
        sqlRun(st, u"delete from 库存总表"_s);
        sqlRun(st, u"delete from 空桶库存表"_s);
        for (int i = 0; i < 200; ++i)
            sqlRun(st, u"insert into 库存总表 (库房名称,产品名称,数量) values ('总库',:p,:n)"_s,
                   {{u"p"_s, u"商品%1"_s.arg(i + 1, 3, 10, QLatin1Char('0'))}, {u"n"_s, 10 + i}});
        for (int i = 0; i < 10; ++i)
            sqlRun(st, u"insert into 空桶库存表 (库房名称,产品名称,数量) values ('总库',:p,:n)"_s,
                   {{u"p"_s, u"空桶%1"_s.arg(i + 1)}, {u"n"_s, 5 + i}});
        tx.commit();
        // There is no prepare step, so each round sends the same full stock table again.
        const Timing stock = timeIt(reps, [] {}, [&] { upload::sendStock(st, office, kBranch); });
        row(u"上传200种商品库存"_s, stock, 500, u"< 500 ms"_s, results);
    }
    station::closeDatabase(conn);
    // This copy of the head-office connection is dropped before office.close, so no handle to it
    // remains when it is closed.
    hq = QSqlDatabase();
    office.close();
}

}  // namespace wd::bench
