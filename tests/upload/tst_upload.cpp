// The uploaders against a real PostgreSQL head office started for this test program.

#include "data/dates.h"
#include "data/settings.h"
#include "headofficesql.h"
#include "pgserver.h"
#include "support/tempstation.h"
#include "upload/headoffice.h"
#include "upload/uploaders.h"
#include "upload/uploadwindows.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace wd;
using wd::test::PgServer;
using wd::test::TempStation;

namespace {

PgServer* server = nullptr;
const QString kAdmin = u"hq-admin"_s;
const QString kBranch = u"城东水站"_s;

QString program(const QString& name) { return qEnvironmentVariable("WATERDESK_TEST_BIN") + u"/"_s + name; }

QSqlDatabase hq() { return QSqlDatabase::database(kAdmin); }

// The test's own connection does not survive a restart of the server.
bool reopenAdmin()
{
    QSqlDatabase db = hq();
    db.close();
    return db.open();
}

QStringList hqRows(const QString& sql) { return test::headOfficeRows(hq(), sql); }

void hqExec(const QString& sql) { test::headOfficeExec(hq(), sql); }

// kf.ini of a station pointing at the test server through its socket.
void pointAt(const TempStation& st, const QString& branchPassword = u"pw;1}"_s)
{
    const QString f = st.folder();
    QVERIFY(settings::set(f, settings::HqServer, server->host() + u":"_s + QString::number(server->port())));
    QVERIFY(settings::set(f, settings::HqDatabase, server->database()));
    QVERIFY(settings::set(f, settings::HqUser, server->user()));
    QVERIFY(settings::setPacked(f, settings::HqPassword, u"any"_s));
    QVERIFY(settings::set(f, settings::BranchUser, u"east"_s));
    QVERIFY(settings::setPacked(f, settings::BranchPassword, branchPassword));
}

struct Run {
    int code = -1;
    QString output;
};

Run runProgram(const QString& name, const TempStation& st, const QStringList& args, int timeoutMs = 60000)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // Run without a window, the programs need no display at all (a server, a cron job).
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* v : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QString::fromLatin1(v));
    p.setProcessEnvironment(env);
    p.start(program(name), QStringList{u"--station"_s, st.folder()} + args);
    Run r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.output = QString::fromUtf8(p.readAll());
    return r;
}

QString log(const TempStation& st)
{
    QFile f(QDir(st.folder()).filePath(u"上传日志.txt"_s));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void addLine(const TempStation& st, const QString& number, const QDateTime& when, const QString& product, double count,
             double price, bool uploaded = false)
{
    st.exec(u"insert into 产品销售开票 (单据编号,购物日期,客户姓名,地址,产品名称,数量,销售单价,应付货款,上传完毕) "
            "values ('%1','%2','王芳','幸福路%1号','%3',%4,%5,%6,%7)"_s.arg(number, dates::isoDateTime(when), product)
                .arg(count)
                .arg(price)
                .arg(count * price)
                .arg(uploaded ? 1 : 0));
}

void settle(const TempStation& st, const QDate& day)
{
    st.exec(u"insert into 结帐总表 (日期,操作时间) values ('%1','%1 20:00:00')"_s.arg(dates::isoDate(day)));
}

// The station's lines of a day as head office should hold them, in id order.
QStringList expectedLines(const TempStation& st, const QDate& day)
{
    QStringList rows;
    QSqlQuery q(st.db());
    q.exec(u"select 单据编号,产品名称,数量,销售单价,应付货款,客户姓名,id,地址,购物日期 from 产品销售开票 "
           "where 购物日期 like '%1%' order by id"_s.arg(dates::isoDate(day)));
    while (q.next())
        rows << (QStringList{kBranch, q.value(0).toString(), q.value(1).toString()} +
                 QStringList{QString::number(q.value(2).toDouble(), 'f', 4), QString::number(q.value(3).toDouble(), 'f', 4),
                             QString::number(q.value(4).toDouble(), 'f', 4), q.value(5).toString(),
                             q.value(6).toString(), q.value(7).toString(), q.value(8).toString()})
                    .join(u'|');
    return rows;
}

const QString kHqLines = u"select 网点名称,单据编号,产品名称,数量,单价,应付货款,客户姓名,网点订单id,送货地址,"
                         "to_char(购物日期,'YYYY-MM-DD HH24:MI:SS') from 分店上传订单表 order by 网点订单id"_s;

int marked(const TempStation& st) { return st.scalar(u"select count(*) from 产品销售开票 where 上传完毕=1"_s).toInt(); }

}  // namespace

class TestUpload : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        static PgServer pg;
        QVERIFY2(QFile::exists(program(u"ledgerlift"_s)), qPrintable(program(u"ledgerlift"_s)));
        QVERIFY2(pg.start(), qPrintable(pg.errorString()));
        server = &pg;
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QPSQL"_s, kAdmin);
        db.setHostName(pg.host());
        db.setPort(pg.port());
        db.setDatabaseName(pg.database());
        db.setUserName(pg.user());
        // Numbers as head office stores them ("7.0000"), not as doubles.
        db.setNumericalPrecisionPolicy(QSql::HighPrecision);
        QVERIFY2(db.open(), qPrintable(db.lastError().text()));
    }

    void cleanupTestCase()
    {
        QSqlDatabase::database(kAdmin).close();
        QSqlDatabase::removeDatabase(kAdmin);
        if (server)
            QVERIFY2(server->stop(), qPrintable(server->errorString()));
    }

    // Every test starts with a head office that only knows the branch login; the uploaders
    // create the rest.
    void init()
    {
        if (!server->running()) {
            QVERIFY2(server->start(), qPrintable(server->errorString()));
            QVERIFY(reopenAdmin());
        }
        hqExec(u"set client_min_messages=warning"_s);
        hqExec(u"drop table if exists 分店库存表, 分店空桶库存表, 分店上传订单表, 登陆"_s);
        hqExec(u"create table 登陆 (用户 varchar(50), 密码 varchar(50), 部门 varchar(50))"_s);
        hqExec(u"insert into 登陆 values ('east', 'pw;1}', '城东水站'), ('west', 'x', '城西水站')"_s);
    }

    // The branch's stock rows are replaced by the station's, whatever they held, other
    // branches' rows stay, and a second upload leaves the same rows.
    void stockUpload_data()
    {
        QTest::addColumn<bool>("empty");
        QTest::newRow("stock") << false;
        QTest::newRow("empty stock removes the branch's rows") << true;
    }
    void stockUpload()
    {
        QFETCH(bool, empty);
        TempStation st;
        pointAt(st);
        st.exec(u"delete from 库存总表"_s);
        st.exec(u"delete from 空桶库存表"_s);
        if (!empty) {
            st.exec(u"insert into 库存总表 (库房名称,产品名称,数量) values ('总库','纯净水18.9L',120.5),('总库','矿泉水',-3),"
                    "('二库','纯净水18.9L',7)"_s);
            st.exec(u"insert into 空桶库存表 (库房名称,产品名称,数量) values ('总库','纯净水18.9L',40)"_s);
        }
        // What an earlier upload of this branch and of another one left.
        QCOMPARE(runProgram(u"stocklift"_s, st, {u"--once"_s}).code, 0);
        hqExec(u"insert into 分店库存表 values ('城东水站','旧库','旧水',1), ('城西水站','总库','纯净水18.9L',9)"_s);

        for (int round = 0; round < 2; ++round) {
            const Run r = runProgram(u"stocklift"_s, st, {u"--once"_s});
            QVERIFY2(r.code == 0, qPrintable(r.output + log(st)));
            const QStringList expected = empty ? QStringList{}
                                               : QStringList{u"城东水站|二库|纯净水18.9L|7.0000"_s,
                                                             u"城东水站|总库|矿泉水|-3.0000"_s,
                                                             u"城东水站|总库|纯净水18.9L|120.5000"_s};
            QCOMPARE(hqRows(u"select 分店名称,库房名称,产品名称,数量 from 分店库存表 where 分店名称='城东水站' "
                            "order by 库房名称,数量"_s),
                     expected);
            QCOMPARE(hqRows(u"select 分店名称,库房名称,空桶名称,数量 from 分店空桶库存表"_s),
                     empty ? QStringList{} : QStringList{u"城东水站|总库|纯净水18.9L|40.0000"_s});
            QCOMPARE(hqRows(u"select 数量 from 分店库存表 where 分店名称='城西水站'"_s), QStringList{u"9.0000"_s});
        }
    }

    // The settled days' lines reach head office once, field by field: the day kf.ini names and a
    // settled day whose hand-over never reached kf.ini; lines of an unsettled day and lines sent
    // before stay. A second run finds nothing to send and changes nothing.
    void dayUpload_data()
    {
        QTest::addColumn<QString>("pause");
        QTest::newRow("batches") << u"0"_s;
        QTest::newRow("one line a second") << u"1"_s;
    }
    void dayUpload()
    {
        QFETCH(QString, pause);
        TempStation st;
        pointAt(st);
        QVERIFY(settings::set(st.folder(), upload::LinePause, pause));
        const QDate day = QDate::currentDate().addDays(-1);
        const QDate missed = day.addDays(-2), open = day.addDays(-1);
        settle(st, day);
        settle(st, missed);
        QVERIFY(settings::set(st.folder(), settings::SettledDate, dates::isoDate(day)));
        addLine(st, u"A1"_s, day.startOfDay().addSecs(9 * 3600), u"纯净水18.9L"_s, 2, 12.5);
        addLine(st, u"A2"_s, day.startOfDay().addSecs(23 * 3600 + 3599), u"矿泉水"_s, 1.5, 3.3);
        addLine(st, u"A0"_s, day.startOfDay().addSecs(8 * 3600), u"纯净水18.9L"_s, 1, 12.5, true);
        addLine(st, u"B1"_s, missed.startOfDay().addSecs(10 * 3600), u"纯净水18.9L"_s, 3, 10);
        addLine(st, u"C1"_s, open.startOfDay().addSecs(10 * 3600), u"纯净水18.9L"_s, 4, 10);
        QStringList expected = expectedLines(st, day) + expectedLines(st, missed);  // in id order
        expected.removeIf([](const QString& r) { return r.contains(u"|A0|"_s); });

        const Run r = runProgram(u"ledgerlift"_s, st, {u"--headless"_s});
        QVERIFY2(r.code == 0, qPrintable(r.output + log(st)));
        QCOMPARE(hqRows(kHqLines), expected);
        QCOMPARE(marked(st), 4);
        QVERIFY(st.scalar(u"select 上传完毕 from 产品销售开票 where 单据编号='C1'"_s).toInt() == 0);
        QCOMPARE(settings::get(st.folder(), settings::SettledDate), QString());

        const Run again = runProgram(u"ledgerlift"_s, st, {u"--headless"_s});
        QCOMPARE(again.code, 1);
        QVERIFY2(again.output.contains(u"必须在桶装水软件里点击结账，才能运行此程序"_s), qPrintable(again.output));
        QCOMPARE(hqRows(kHqLines), expected);
    }

    // A settled day without lines is done at once and its date cleared.
    void emptyDay()
    {
        TempStation st;
        pointAt(st);
        QVERIFY(settings::set(st.folder(), settings::SettledDate, dates::isoDate(QDate::currentDate())));
        const Run r = runProgram(u"ledgerlift"_s, st, {u"--headless"_s});
        QVERIFY2(r.code == 0, qPrintable(r.output));
        QVERIFY(r.output.contains(u"结账信息上传完毕 (0/0)"_s));
        QCOMPARE(settings::get(st.folder(), settings::SettledDate), QString());
    }

    // A line head office already holds (its mark was lost) is not inserted again; the same id
    // under another order number is another line and is refused, not skipped.
    void heldLine()
    {
        TempStation st;
        pointAt(st);
        upload::HeadOffice office(u"held"_s);
        QVERIFY2(office.open(upload::ServerSettings::load(st.folder())), qPrintable(office.error()));
        office.ensureTables();
        upload::OrderLine line;
        line.id = 7;
        line.number = u"202612120001"_s;
        line.quantity = 2.0;
        line.date = QDateTime(QDate(2026, 12, 12), QTime(9, 0));
        QCOMPARE(office.insertLines(kBranch, {line}), 1);
        upload::OrderLine next = line;
        next.id = 8;
        QCOMPARE(office.insertLines(kBranch, {line, next}), 1);
        QCOMPARE(office.insertLines(u"城西水站"_s, {line}), 1);  // another branch's id 7 is its own
        upload::OrderLine other = line;
        other.number = u"202612120002"_s;
        QVERIFY_THROWS_EXCEPTION(SqlError, office.insertLines(kBranch, {other}));
        QCOMPARE(hqRows(u"select 网点名称,网点订单id,单据编号 from 分店上传订单表 order by 网点名称,网点订单id"_s),
                 (QStringList{u"城东水站|7|202612120001"_s, u"城东水站|8|202612120001"_s,
                              u"城西水站|7|202612120001"_s}));
    }

    // Head office stops in the middle of a day's upload: the failure is logged, the uploader
    // keeps trying, and once the server is back every line is there exactly once.
    void serverStoppedMidUpload()
    {
        TempStation st;
        pointAt(st);
        QVERIFY(settings::set(st.folder(), upload::LinePause, u"1"_s));
        const QDate day = QDate::currentDate();
        settle(st, day);
        QVERIFY(settings::set(st.folder(), settings::SettledDate, dates::isoDate(day)));
        for (int i = 1; i <= 6; ++i)
            addLine(st, u"D%1"_s.arg(i), day.startOfDay().addSecs(3600 * i), u"纯净水18.9L"_s, i, 10);
        const QStringList expected = expectedLines(st, day);

        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program(u"ledgerlift"_s), {u"--station"_s, st.folder(), u"--headless"_s, u"--retry-seconds"_s, u"1"_s});
        QTRY_VERIFY_WITH_TIMEOUT(marked(st) >= 2, 20000);
        QVERIFY2(server->stop(), qPrintable(server->errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(log(st).contains(u"ledgerlift: "_s), 20000);
        const int before = marked(st);
        QTest::qWait(1500);
        QCOMPARE(marked(st), before);  // nothing is marked while head office is away
        QVERIFY2(server->start(), qPrintable(server->errorString()));
        QVERIFY(reopenAdmin());
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(hqRows(kHqLines), expected);
        QCOMPARE(marked(st), 6);
    }

    // The window counts the lines down as they go, one a second here, and lines of the day
    // that arrive during the upload go too.
    void windowCountsDown()
    {
        TempStation st;
        pointAt(st);
        QVERIFY(settings::set(st.folder(), upload::LinePause, u"1"_s));
        const QDate day = st.clock().today();
        settle(st, day);
        QVERIFY(settings::set(st.folder(), settings::SettledDate, dates::isoDate(day)));
        for (int i = 1; i <= 3; ++i)
            addLine(st, u"F%1"_s.arg(i), day.startOfDay().addSecs(3600 * i), u"纯净水18.9L"_s, 1, 10);
        upload::LedgerUploader uploader(st.folder());
        upload::LedgerUploadWindow window(&uploader);
        QSignalSpy finished(&uploader, &upload::LedgerUploader::finished);
        uploader.start();
        auto text = [&](const char* name) { return window.findChild<QLabel*>(QString::fromLatin1(name))->text(); };
        QCOMPARE(text("total"), u"3"_s);
        QTRY_COMPARE_WITH_TIMEOUT(text("left"), u"2"_s, 10000);
        addLine(st, u"F4"_s, day.startOfDay().addSecs(3600 * 5), u"纯净水18.9L"_s, 1, 10);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
        QCOMPARE(finished.first().first().toInt(), 0);
        QCOMPARE(text("uploaded"), u"4"_s);
        QCOMPARE(text("left"), u"0"_s);
        QCOMPARE(hqRows(u"select count(distinct 网点订单id) from 分店上传订单表"_s), QStringList{u"4"_s});
    }

    // A refused login or a missing server setting is logged in the station folder and never
    // reported as done.
    void failures_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("configured");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("logged");
        const QStringList once{u"--once"_s}, headless{u"--headless"_s};
        QTest::newRow("stock, wrong password") << u"stocklift"_s << once << true << 1 << u"stocklift: 登陆密码错误"_s;
        QTest::newRow("day, wrong password") << u"ledgerlift"_s << headless << true << 2 << u"ledgerlift: 登陆密码错误"_s;
        QTest::newRow("stock, no server") << u"stocklift"_s << once << false << 1 << u"stocklift: 总部服务器未设置"_s;
        QTest::newRow("day, new head office") << u"ledgerlift"_s << headless << true << 2 << u"ledgerlift: 登陆密码错误"_s;
    }
    void failures()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, args);
        QFETCH(bool, configured);
        QFETCH(int, code);
        QFETCH(QString, logged);
        TempStation st;
        if (QByteArray(QTest::currentDataTag()).contains("new head office"))
            hqExec(u"drop table 登陆"_s);
        if (configured)
            pointAt(st, u"wrong"_s);
        settle(st, QDate::currentDate());
        QVERIFY(settings::set(st.folder(), settings::SettledDate, dates::isoDate(QDate::currentDate())));
        addLine(st, u"E1"_s, QDate::currentDate().startOfDay().addSecs(3600), u"纯净水18.9L"_s, 1, 10);
        const Run r = runProgram(program, st, args);
        QCOMPARE(r.code, code);
        QVERIFY2(log(st).contains(logged), qPrintable(log(st)));
        QCOMPARE(marked(st), 0);
        QCOMPARE(settings::get(st.folder(), settings::SettledDate), dates::isoDate(QDate::currentDate()));
    }

    // A ";" or "}" in an ODBC value stays inside its braces.
    void odbcText()
    {
        upload::ServerSettings s;
        s.host = u"hq.example"_s;
        s.database = u"总部"_s;
        s.user = u"sa"_s;
        s.password = u"a;b}c"_s;
        QCOMPARE(upload::odbcConnectionString(s),
                 u"DRIVER={FreeTDS};SERVER={hq.example};PORT=1433;DATABASE={总部};UID={sa};PWD={a;b}}c};"
                 "TDS_Version=7.4;ClientCharset=UTF-8"_s);
    }
};

QTEST_MAIN(TestUpload)
#include "tst_upload.moc"
