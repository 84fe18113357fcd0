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

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Fills a new station folder with generated customers and orders."));
    p.addHelpOption();
    p.addOption({QStringLiteral("out"), QStringLiteral("station folder to create"), QStringLiteral("dir")});
    p.addOption({QStringLiteral("customers"), QStringLiteral("number of customers"), QStringLiteral("n"), QStringLiteral("100000")});
    p.addOption({QStringLiteral("lines"), QStringLiteral("number of order lines"), QStringLiteral("n"), QStringLiteral("2000000")});
    p.addOption({QStringLiteral("years"), QStringLiteral("years of orders up to today"), QStringLiteral("n"), QStringLiteral("10")});
    p.addOption({QStringLiteral("seed"), QStringLiteral("random seed"), QStringLiteral("n"), QStringLiteral("20261212")});
    p.process(app);
    const QString out = p.value(QStringLiteral("out"));
    if (out.isEmpty()) {
        std::fprintf(stderr, "--out is required\n");
        return 2;
    }
    QDir().mkpath(out);
    if (QFile::exists(QDir(out).filePath(QStringLiteral("cjs.db")))) {
        std::fprintf(stderr, "%s already holds a station database\n", qPrintable(out));
        return 2;
    }
    const auto opened = wd::station::openDatabase(out, QStringLiteral("gen"), true);
    QString error;
    if (!opened.ok || !wd::schema::ensureSchema(QSqlDatabase::database(QStringLiteral("gen")), &error)) {
        std::fprintf(stderr, "%s%s\n", qPrintable(opened.error), qPrintable(error));
        return 1;
    }
    wd::bench::GenOptions o;
    o.customers = p.value(QStringLiteral("customers")).toInt();
    o.lines = p.value(QStringLiteral("lines")).toLongLong();
    o.years = p.value(QStringLiteral("years")).toInt();
    o.seed = p.value(QStringLiteral("seed")).toUInt();
    o.progress = [](const QString& s) { std::fprintf(stderr, "  %s\n", qPrintable(s)); };
    QElapsedTimer t;
    t.start();
    const auto r = wd::bench::generateStation(QSqlDatabase::database(QStringLiteral("gen")), o);
    wd::station::closeDatabase(QStringLiteral("gen"));
    if (!r.ok) {
        std::fprintf(stderr, "failed: %s\n", qPrintable(r.error));
        return 1;
    }
    std::printf("%lld customers, %lld orders, %lld lines (%lld today) in %.1f s -> %s\n", r.customers, r.orders, r.lines,
                r.todayLines, t.elapsed() / 1000.0, qPrintable(QDir(out).absolutePath()));
    return 0;
}
