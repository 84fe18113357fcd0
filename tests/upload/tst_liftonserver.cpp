// The two uploaders on a station whose database lies on a PostgreSQL server: they read the
// server, never the file a migrated station left in its folder, and only one copy of each runs
// for the station whichever computer starts it.

#include "data/dates.h"
#include "data/settings.h"
#include "headofficesql.h"
#include "pgserver.h"
#include "support/tempstation.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace Qt::StringLiterals;
using namespace wd;
using wd::test::PgServer;
using wd::test::TempStation;

namespace {

// Set in initTestCase to a static server that lasts until the process ends.
PgServer* office = nullptr;
// The connection name for the test's own direct link to the server.
const QString kAdmin = u"hq-admin"_s;

// The program binaries are found in the folder named by WATERDESK_TEST_BIN.
QString program(const QString& name) { return qEnvironmentVariable("WATERDESK_TEST_BIN") + u"/"_s + name; }

QStringList hqRows(const QString& sql) { return test::headOfficeRows(QSqlDatabase::database(kAdmin), sql); }

void hqExec(const QString& sql) { test::headOfficeExec(QSqlDatabase::database(kAdmin), sql); }

// A station folder on another computer: its own settings files, the same server.
void copySettings(const TempStation& st, const QString& to)
{
    // Only these two files are copied, so the second folder shares the station's settings but none
    // of its other files.
    for (const char* f : {"moshi.ini", "kf.ini"})
        QVERIFY(QFile::copy(QDir(st.folder()).filePath(QString::fromUtf8(f)), QDir(to).filePath(QString::fromUtf8(f))));
}

// code stays -1 when the process crashed or had to be killed.
struct Run {
    int code = -1;
    QString output;
};

// The caller owns the returned process. Removing the display variables keeps the programs off any
// display. Merged channels put stderr into the output checked by the tests.
QProcess* start(const QString& name, const QString& folder, const QStringList& args)
{
    auto* p = new QProcess;
    p->setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* v : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QString::fromLatin1(v));
    p->setProcessEnvironment(env);
    p->start(program(name), QStringList{u"--station"_s, folder} + args);
    return p;
}

// Waits up to 60 seconds and then kills the process. A killed process does not end normally, so
// code reports -1.
Run run(const QString& name, const QString& folder, const QStringList& args)
{
    std::unique_ptr<QProcess> p(start(name, folder, args));
    Run r;
    if (!p->waitForFinished(60000)) {
        p->kill();
        p->waitForFinished();
    }
    r.code = p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1;
    r.output = QString::fromUtf8(p->readAll());
    return r;
}

}  // namespace

class TestLiftOnServer : public QObject {
    Q_OBJECT
private slots:
    // The environment variable is set before any TempStation is made, so every station here uses
    // PostgreSQL.
    void initTestCase()
    {
        // The stations of this test lie on a server, whatever the run.
        qputenv("WATERDESK_TEST_ENGINE", "postgres");
        static PgServer pg;
        QVERIFY2(pg.start(), qPrintable(pg.errorString()));
        office = &pg;
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QPSQL"_s, kAdmin);
        db.setHostName(pg.host());
        db.setPort(pg.port());
        db.setDatabaseName(pg.database());
        db.setUserName(pg.user());
        // HighPrecision returns numeric columns as text, so the checks compare exact strings such
        // as "120.5000".
        db.setNumericalPrecisionPolicy(QSql::HighPrecision);
        QVERIFY2(db.open(), qPrintable(db.lastError().text()));
        hqExec(u"set client_min_messages=warning"_s);
        // The branch account east/pw belongs to 城东水站, the branch name that the uploaded rows are
        // expected to carry.
        hqExec(u"create table 登陆 (用户 varchar(50), 密码 varchar(50), 部门 varchar(50))"_s);
        hqExec(u"insert into 登陆 values ('east', 'pw', '城东水站')"_s);
    }

    void cleanupTestCase()
    {
        // The connection is closed before removeDatabase drops the name.
        QSqlDatabase::database(kAdmin).close();
        QSqlDatabase::removeDatabase(kAdmin);
    }

    void stockAndDayFromTheServer()
    {
        TempStation st;
        QVERIFY(TempStation::onPostgres());
        const QString f = st.folder();
        QVERIFY(settings::set(f, settings::HqServer, office->host() + u":"_s + QString::number(office->port())));
        QVERIFY(settings::set(f, settings::HqDatabase, office->database()));
        QVERIFY(settings::set(f, settings::HqUser, office->user()));
        QVERIFY(settings::setPacked(f, settings::HqPassword, u"any"_s));
        QVERIFY(settings::set(f, settings::BranchUser, u"east"_s));
        QVERIFY(settings::setPacked(f, settings::BranchPassword, u"pw"_s));
        // The file the station kept before it moved to the server: never read again.
        {
            // Its one row names a product the server never holds, so reading this file would show
            // up as a second row at head office.
            QSqlDatabase old = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"old"_s);
            old.setDatabaseName(QDir(f).filePath(u"cjs.db"_s));
            QVERIFY(old.open());
            QVERIFY(QSqlQuery(old).exec(u"create table 库存总表 (库房名称 text, 产品名称 text, 数量 real)"_s));
            QVERIFY(QSqlQuery(old).exec(u"insert into 库存总表 values ('总库', '旧文件里的水', 1)"_s));
            old.close();
        }
        // Called after the block ends, once no QSqlDatabase copy of the connection is still alive.
        QSqlDatabase::removeDatabase(u"old"_s);
        // Emptying both stock tables leaves one known row, so the head-office query must return
        // exactly that row.
        st.exec(u"delete from 库存总表"_s);
        st.exec(u"delete from 空桶库存表"_s);
        st.exec(u"insert into 库存总表 (库房名称,产品名称,数量) values ('总库','纯净水18.9L',120.5)"_s);

        const Run stock = run(u"stocklift"_s, f, {u"--once"_s});
        QVERIFY2(stock.code == 0, qPrintable(stock.output));
        QCOMPARE(hqRows(u"select 分店名称,库房名称,产品名称,数量 from 分店库存表"_s),
                 QStringList{u"城东水站|总库|纯净水18.9L|120.5000"_s});

        // The orders are dated yesterday and SettledDate is set to yesterday, so ledgerlift finds
        // a settled day to upload. Afterwards the order must carry 上传完毕 = 1.
        const QDate day = QDate::currentDate().addDays(-1);
        st.exec(u"insert into 结帐总表 (日期,操作时间) values ('%1','%1 20:00:00')"_s.arg(dates::isoDate(day)));
        st.exec(u"insert into 产品销售开票 (单据编号,购物日期,客户姓名,地址,产品名称,数量,销售单价,应付货款) "
                "values ('A1','%1 09:00:00','王芳','幸福路1号','纯净水18.9L',2,12.5,25)"_s.arg(dates::isoDate(day)));
        QVERIFY(settings::set(f, settings::SettledDate, dates::isoDate(day)));
        const Run lines = run(u"ledgerlift"_s, f, {u"--headless"_s});
        QVERIFY2(lines.code == 0, qPrintable(lines.output));
        QCOMPARE(hqRows(u"select 网点名称,单据编号,应付货款 from 分店上传订单表"_s), QStringList{u"城东水站|A1|25.0000"_s});
        QCOMPARE(st.scalar(u"select 上传完毕 from 产品销售开票 where 单据编号='A1'"_s).toInt(), 1);
    }

    // Desks on two computers each start the stock uploader: two copies would replace the branch's
    // rows at once and leave head office with both sets.
    void oneStockUploaderPerServerStation()
    {
        TempStation st;
        QVERIFY(settings::set(st.folder(), settings::HqServer, office->host() + u":"_s + QString::number(office->port())));
        QVERIFY(settings::set(st.folder(), settings::HqDatabase, office->database()));
        QVERIFY(settings::set(st.folder(), settings::HqUser, office->user()));
        QVERIFY(settings::set(st.folder(), settings::BranchUser, u"east"_s));
        QVERIFY(settings::setPacked(st.folder(), settings::BranchPassword, u"pw"_s));
        QTemporaryDir other;
        copySettings(st, other.path());
        // Without --once this copy keeps running. The loop waits up to 20 seconds for the
        // connected message or an early exit, and the next check confirms it is still running and
        // so holds the station.
        std::unique_ptr<QProcess> first(start(u"stocklift"_s, st.folder(), {u"--headless"_s}));
        QVERIFY(first->waitForStarted());
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += first->readAll()).contains("已连接总部") || first->state() != QProcess::Running,
                                 20000);
        QCOMPARE(first->state(), QProcess::Running);

        // This copy is started from the other folder, on the same server station, and must exit
        // with code 3.
        const Run second = run(u"stocklift"_s, other.path(), {u"--once"_s});
        QCOMPARE(second.code, 3);
        QVERIFY2(second.output.contains(u"already running"_s), qPrintable(second.output));

        // The copy is killed outright, so it cannot release anything itself. Each retry starts a
        // whole new process, for up to 10 seconds.
        first->kill();
        first->waitForFinished();
        // The server drops a dead copy's lock: the next one runs.
        QTRY_COMPARE_WITH_TIMEOUT(run(u"stocklift"_s, other.path(), {u"--once"_s}).code, 0, 10000);
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestLiftOnServer)
#include "tst_liftonserver.moc"
