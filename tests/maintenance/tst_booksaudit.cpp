// The books audit: its window under 系统管理 and `waterdesk --audit STATION` for scripts.

#include "books/accounts.h"
#include "data/money.h"
#include "data/schema.h"
#include "data/session.h"
#include "data/sql.h"
#include "data/station.h"
#include "maintenance/auditwindow.h"
#include "stationgen.h"
#include "support/desks.h"
#include "support/recordingprompter.h"
#include "support/tempstation.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace wd;
using namespace wd::maintenance;

namespace {

// A customer whose points moved once, booked as the desk books them.
void customerWithPoints(test::TempStation& ts)
{
    // A fresh station's first customer, which the next line addresses as id 1; moving its points
    // by 12 through the books keeps the stored and expected values equal.
    ts.exec(u"insert into 客户资料 (客户姓名,手工编码) values ('王小明','K01')"_s);
    QVERIFY(inTransaction(ts.db(), [&] { books::adjustPoints(ts.db(), 1, Money::fromYuan(12)); }));
}

QStringList gridRow(QTableView* view, int row)
{
    QStringList cells;
    // Reads every column of one row as the text the grid shows.
    for (int c = 0; c < view->model()->columnCount(); ++c)
        cells << view->model()->index(row, c).data().toString();
    return cells;
}

// Exit code and the two output streams of one command run.
struct Run {
    int code = -1;
    QString out, err;
};

Run auditCommand(const QStringList& args)
{
    QProcess p;
    // The program is looked up in the folder named by WATERDESK_TEST_BIN.
    p.start(qEnvironmentVariable("WATERDESK_TEST_BIN") + u"/waterdesk"_s, QStringList{u"--audit"_s} + args);
    // Not ending within 60 s, or ending by a crash, stops the whole test run.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
        qFatal("waterdesk --audit did not end");
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

}  // namespace

class TestBooksAudit : public QObject {
    Q_OBJECT
private slots:
    void windowListsWhatDiffers();
    void windowSurvivesALockedDatabase();
    void commandOnAGeneratedStation();
    void commandFollowsTheStationsDatabase();
    void commandRefusesWhatIsNoStation_data();
    void commandRefusesWhatIsNoStation();
};

void TestBooksAudit::windowListsWhatDiffers()
{
    test::TempStation ts;
    test::RecordingPrompter prompter;
    customerWithPoints(ts);
    BooksAuditWindow w(ts.db());
    QCOMPARE(w.objectName(), u"TFzhangmu_jiancha"_s);
    auto* grid = w.findChild<QTableView*>(u"findingsGrid"_s);
    auto* summary = w.findChild<QLabel*>(u"summaryLabel"_s);
    QCOMPARE(grid->model()->rowCount(), 0);
    // A station whose books agree shows an empty grid and the all-consistent summary.
    QCOMPARE(summary->text(), u"账目一致，没有发现不符之处。"_s);

    // Changed behind the books' back: found on the next check, with whose it is.
    const QString before = ts.scalar(u"select count(*) from 账簿变动"_s).toString();
    // Setting 积分 directly bypasses the books, so the stored 100 no longer matches the 12 they
    // expect.
    ts.exec(u"update 客户资料 set 积分=100"_s);
    w.findChild<QPushButton*>(u"checkButton"_s)->click();
    QCOMPARE(grid->model()->rowCount(), 1);
    // Cells are the book, the customer as 手工编码 and name, the stored value and the expected value.
    QCOMPARE(gridRow(grid, 0), (QStringList{u"积分"_s, u"K01 王小明"_s, u"100"_s, u"12"_s}));
    QCOMPARE(summary->text(), u"共发现1处不符。"_s);
    // Reading only: nothing was put right or booked.
    QCOMPARE(ts.scalar(u"select 积分 from 客户资料"_s).toInt(), 100);
    // The audit only reads: 积分 stays at 100, no book change is added and no message is shown.
    QCOMPARE(ts.scalar(u"select count(*) from 账簿变动"_s).toString(), before);
    QVERIFY(prompter.messages().isEmpty());
}

void TestBooksAudit::windowSurvivesALockedDatabase()
{
    test::TempStation ts;
    test::RecordingPrompter prompter;
    customerWithPoints(ts);
    ts.exec(u"update 客户资料 set 积分=100"_s);
    BooksAuditWindow w(ts.db());
    auto* grid = w.findChild<QTableView*>(u"findingsGrid"_s);
    QCOMPARE(grid->model()->rowCount(), 1);
    {
        // Another desk holds the database locked while the check runs.
        test::LockingDesk other(ts, true);
        w.check();
    }
    // The failure is a message; the list stays as last read and the window goes on working.
    QCOMPARE(prompter.messages().size(), 1);
    QCOMPARE(prompter.messages().first().kind, u"warn"_s);
    QCOMPARE(grid->model()->rowCount(), 1);
    QCOMPARE(w.findChild<QLabel*>(u"summaryLabel"_s)->text(), u"检查未能完成，请稍后重新检查。"_s);
    // Once the lock is released, a new check completes and reports the same difference.
    w.check();
    QCOMPARE(w.findChild<QLabel*>(u"summaryLabel"_s)->text(), u"共发现1处不符。"_s);
}

void TestBooksAudit::commandOnAGeneratedStation()
{
    QTemporaryDir dir;
    {
        // The station is generated on its own connection, which is closed before the command runs
        // so the process opens a finished file.
        const station::Opened o = station::openDatabase(dir.path(), u"gen"_s, true);
        QVERIFY2(o.ok, qPrintable(o.error));
        QString error;
        QVERIFY2(schema::ensureSchema(QSqlDatabase::database(u"gen"_s), &error), qPrintable(error));
        bench::GenOptions g;
        g.customers = 300;
        g.lines = 6000;
        g.years = 1;
        // 300 customers and 6000 lines over one year, which must audit clean.
        const bench::GenResult r = bench::generateStation(QSqlDatabase::database(u"gen"_s), g);
        QVERIFY2(r.ok, qPrintable(r.error));
    }
    station::closeDatabase(u"gen"_s);

    // A clean station prints nothing and exits 0.
    Run run = auditCommand({dir.path()});
    QCOMPARE(run.err, QString());
    QCOMPARE(run.out, QString());
    QCOMPARE(run.code, 0);

    // A balance changed behind the books' back: one line naming it, and status 1.
    {
        const station::Opened o = station::openDatabase(dir.path(), u"edit"_s, false);
        QVERIFY(o.ok);
        // Customer 7's prepaid balance is raised by 5 behind the books.
        sqlRun(QSqlDatabase::database(u"edit"_s), u"update 客户资料 set 预付款剩余=预付款剩余+5 where id=7"_s);
    }
    station::closeDatabase(u"edit"_s);
    run = auditCommand({dir.path()});
    // A difference gives exit status 1 and one tab-separated line of book, subject, stored and
    // expected; stored minus expected is the 5 added.
    QCOMPARE(run.code, 1);
    const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1);
    const QStringList fields = lines.first().split(u'\t');
    QCOMPARE(fields.size(), 4);
    QCOMPARE(fields.at(0), u"预付款剩余"_s);
    QCOMPARE(Money::parse(fields.at(2)).value() - Money::parse(fields.at(3)).value(), Money::fromYuan(5));
}

// The folder of a station whose database lies where its work mode says, a server included.
void TestBooksAudit::commandFollowsTheStationsDatabase()
{
    test::TempStation ts;
    customerWithPoints(ts);
    Run run = auditCommand({ts.folder()});
    QCOMPARE(run.err, QString());
    QCOMPARE(run.code, 0);
    ts.exec(u"update 客户资料 set 积分=100"_s);
    run = auditCommand({ts.folder()});
    QCOMPARE(run.err, QString());
    // The output format is exact: fields joined by tabs and the line ended by a newline.
    QCOMPARE(run.out, u"积分\tK01 王小明\t100\t12\n"_s);
    QCOMPARE(run.code, 1);
}

void TestBooksAudit::commandRefusesWhatIsNoStation_data()
{
    QTest::addColumn<QByteArray>("content");  // of cjs.db; empty: no file at all
    QTest::addColumn<QString>("says");
    QTest::newRow("no database") << QByteArray() << u"找不到数据库文件"_s;
    // The text is repeated 200 times, so the file is not merely tiny.
    QTest::newRow("not a database") << QByteArray("这不是数据库，只是一段文字。").repeated(200) << u"连接失败"_s;
    // sqlite is a marker that the test turns into a real database with an unrelated table, not
    // bytes to write.
    QTest::newRow("a database of something else") << QByteArray("sqlite") << u"不是水站数据库"_s;
}

void TestBooksAudit::commandRefusesWhatIsNoStation()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, says);
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(u"cjs.db"_s);
    if (content == "sqlite") {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"other"_s);
            db.setDatabaseName(path);
            QVERIFY(db.open());
            sqlRun(db, u"create table 别的表 (x)"_s);
        }
        QSqlDatabase::removeDatabase(u"other"_s);
    } else if (!content.isEmpty()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    const Run run = auditCommand({dir.path()});
    // Each refusal exits 2 with nothing on stdout and its reason on stderr.
    QCOMPARE(run.code, 2);
    QCOMPARE(run.out, QString());
    QVERIFY2(run.err.contains(says), qPrintable(run.err));
}

QTEST_MAIN(TestBooksAudit)
#include "tst_booksaudit.moc"
