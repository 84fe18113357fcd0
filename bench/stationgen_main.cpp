// waterdesk-stationgen: makes a station folder filled with realistic generated data.

#include "stationgen.h"

#include "data/schema.h"
#include "data/station.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>

using namespace Qt::StringLiterals;

// Exit codes: 2 when --out is missing or the folder already holds cjs.db, 1 when opening, schema
// setup or generation fails, 0 on success.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription(u"Fills a new station folder with generated customers and orders."_s);
    p.addHelpOption();
    p.addOption({u"out"_s, u"station folder to create"_s, u"dir"_s});
    // These defaults match the GenOptions defaults; today is not an option and stays the current
    // date.
    p.addOption({u"customers"_s, u"number of customers"_s, u"n"_s, u"100000"_s});
    p.addOption({u"lines"_s, u"number of order lines"_s, u"n"_s, u"2000000"_s});
    p.addOption({u"years"_s, u"years of orders up to today"_s, u"n"_s, u"10"_s});
    p.addOption({u"seed"_s, u"random seed"_s, u"n"_s, u"20261212"_s});
    p.process(app);
    const QString out = p.value(u"out"_s);
    if (out.isEmpty()) {
        std::fprintf(stderr, "--out is required\n");
        return 2;
    }
    // The folder is created first, and an existing cjs.db stops the run, so generated data is
    // never added to an existing station.
    QDir().mkpath(out);
    if (QFile::exists(QDir(out).filePath(u"cjs.db"_s))) {
        std::fprintf(stderr, "%s already holds a station database\n", qPrintable(out));
        return 2;
    }
    const auto opened = wd::station::openDatabase(out, u"gen"_s, true);
    QString error;
    // If opening fails, ensureSchema is not called, so at most one of the two joined messages is
    // filled.
    if (!opened.ok || !wd::schema::ensureSchema(QSqlDatabase::database(u"gen"_s), &error)) {
        std::fprintf(stderr, "%s%s\n", qPrintable(opened.error), qPrintable(error));
        return 1;
    }
    wd::bench::GenOptions o;
    o.customers = p.value(u"customers"_s).toInt();
    o.lines = p.value(u"lines"_s).toLongLong();
    o.years = p.value(u"years"_s).toInt();
    o.seed = p.value(u"seed"_s).toUInt();
    // Progress goes to stderr, which leaves stdout with only the one summary line.
    o.progress = [](const QString& s) { std::fprintf(stderr, "  %s\n", qPrintable(s)); };
    QElapsedTimer t;
    t.start();
    const auto r = wd::bench::generateStation(QSqlDatabase::database(u"gen"_s), o);
    // The connection is closed before r.ok is checked, so it is closed on both the failure and the
    // success path.
    wd::station::closeDatabase(u"gen"_s);
    if (!r.ok) {
        std::fprintf(stderr, "failed: %s\n", qPrintable(r.error));
        return 1;
    }
    // The time covers generateStation only, not opening the database or building the schema.
    std::printf("%lld customers, %lld orders, %lld lines (%lld today) in %.1f s -> %s\n", r.customers, r.orders, r.lines,
                r.todayLines, t.elapsed() / 1000.0, qPrintable(QDir(out).absolutePath()));
    return 0;
}
