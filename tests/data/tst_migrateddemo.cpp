// A generated station of a year's orders, copied to a PostgreSQL server, answers as its file
// does: the board's figures and lines, the day's settlement and every customer's totals.

#include "data/migrate.h"
#include "data/sql.h"
#include "data/station.h"
#include "finance/settlement.h"
#include "shell/boardservice.h"
#include "stationgen.h"
#include "support/pgserver.h"
#include "support/tempstation.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace wd;
using wd::test::PgServer;
using wd::test::TempStation;

// Generates a station file once and copies it to a fresh PostgreSQL database. It then compares,
// between the two databases, the board's figures, the board's lines and sums, day settlements and
// customer totals.
class TestMigratedDemo : public QObject {
    Q_OBJECT

    PgServer server_;
    std::unique_ptr<TempStation> file_;
    QSqlDatabase target_;
    // Fixed day used both for the generator and for the file station's clock, so today's figures
    // have orders.
    const QDate today_{2026, 12, 12};

    // Money figures as text with four decimals, so that a difference shows which one.
    static QStringList asText(const QHash<QString, Money>& values)
    {
        QStringList out;
        for (auto it = values.begin(); it != values.end(); ++it)
            out << it.key() + u"="_s + QString::number(it.value().units());
        // Sorted because QHash iteration order is arbitrary; two equal hashes then give equal
        // lists.
        out.sort();
        return out;
    }

    static QStringList figures(QSqlDatabase db, const QDate& day)
    {
        shell::TodayFigures f;
        shell::BoardService(db).computeFigures(day, f);
        QStringList out;
        // One label-and-text entry per figure, in figureInfos order.
        for (const shell::FigureInfo& info : shell::figureInfos())
            out << info.label + f.text(info.figure);
        return out;
    }

    // Rows of a query as text, money columns compared in ten-thousandths.
    static QStringList rows(QSqlDatabase db, const QString& sql)
    {
        Sql q(db, sql);
        const RowSet r = q.rowSet();
        QStringList out;
        for (int i = 0; i < r.count(); ++i) {
            QStringList values;
            for (int c = 0; c < r.columnCount(); ++c) {
                const QVariant v = r.value(i, c);
                // Each column goes through Money::fromDb, ids and counts included, so numbers
                // stored differently on the two databases compare as the same units. Null shows as
                // ∅.
                values << (v.isNull() ? u"∅"_s : QString::number(Money::fromDb(v).units()));
            }
            out << values.join(u'|');
        }
        return out;
    }

private slots:
    void initTestCase()
    {
        // The copy needs a station file as its source, so the run on PostgreSQL skips.
        if (TempStation::onPostgres())
            QSKIP("copies from a station file; runs once");
        QVERIFY2(server_.start(), qPrintable(server_.errorString()));
        file_ = std::make_unique<TempStation>(QDateTime(today_, QTime(17, 0)));
        bench::GenOptions g;
        g.customers = 400;
        g.lines = 8000;
        g.years = 1;
        g.today = today_;
        const bench::GenResult made = bench::generateStation(file_->db(), g);
        QVERIFY2(made.ok, qPrintable(made.error));
        // At least one line falls on today_, or the board comparisons would compare empty figures.
        QVERIFY(made.todayLines > 0);

        QVERIFY2(server_.psql(u"create database demo"_s), qPrintable(server_.errorString()));
        const QString error = station::openServer({server_.host(), server_.port(), u"demo"_s, server_.user(), {}}, u"demo"_s);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        target_ = QSqlDatabase::database(u"demo"_s);
        const migrate::Result r = migrate::copyStation(file_->db(), target_);
        QVERIFY2(r.ok, qPrintable(r.error));
    }

    void cleanupTestCase()
    {
        // Drops the test's handle to the connection before closeDatabase closes it.
        target_ = QSqlDatabase();
        station::closeDatabase(u"demo"_s);
        file_.reset();
    }

    void theBoardShowsTheSameDay()
    {
        const QStringList fromFile = figures(file_->db(), today_);
        QCOMPARE(figures(target_, today_), fromFile);
        // Three years back lies outside the generated year, so a differing first figure shows that
        // today's figures are not empty.
        QVERIFY2(fromFile.first() != figures(file_->db(), today_.addYears(-3)).first(), "the day has orders");

        const auto lines = [&](QSqlDatabase db) {
            const shell::BoardService::Refreshed r = shell::BoardService(db).refresh(shell::BoardFilter{});
            QStringList ids;
            // Column position of id, looked up by name.
            const int id = r.lines.rows.indexOf(u"id"_s);
            for (int i = 0; i < r.lines.rows.count(); ++i)
                ids << r.lines.rows.value(i, id).toString();
            return std::pair{ids, asText(r.lines.sums)};
        };
        const auto a = lines(file_->db()), b = lines(target_);
        QVERIFY(!a.first.isEmpty());
        QCOMPARE(b.first, a.first);
        QCOMPARE(b.second, a.second);
    }

    void theSettlementComesOutTheSame_data()
    {
        QTest::addColumn<int>("daysBack");
        QTest::newRow("today") << 0;
        QTest::newRow("yesterday") << 1;
        QTest::newRow("a month back") << 30;
    }
    void theSettlementComesOutTheSame()
    {
        QFETCH(int, daysBack);
        const QDate day = today_.addDays(-daysBack);
        const settlement::DayFigures a = settlement::compute(file_->db(), day);
        QCOMPARE(asText(settlement::compute(target_, day).values), asText(a.values));
        // Stored on both, the same row comes back.
        QVERIFY(settlement::settle(file_->db(), day, true).status);
        QVERIFY(settlement::settle(target_, day, true).status);
        QCOMPARE(asText(settlement::stored(target_, day)->values), asText(settlement::stored(file_->db(), day)->values));
    }

    void everyCustomerKeepsItsTotals()
    {
        // The stored totals, and the totals recomputed from each customer's lines.
        const QString stored = u"select id, 订水总数量, 订水总金额, 订水总次数, 预付款剩余, 积分 from 客户资料 order by id"_s;
        const QString fromLines = u"select 客户编号, sum(数量), sum(应付货款), sum(实付货款), count(distinct 单据编号) "
                                  "from 产品销售开票 group by 客户编号 order by 客户编号"_s;
        for (const QString& sql : {stored, fromLines}) {
            const QStringList a = rows(file_->db(), sql);
            // Over 100 rows, so the comparison covers many customers and not a near-empty table.
            QVERIFY(a.size() > 100);
            QCOMPARE(rows(target_, sql), a);
        }
    }
};

QTEST_GUILESS_MAIN(TestMigratedDemo)
#include "tst_migrateddemo.moc"
