// The desks signed in to a station: seen by every desk (on a server station from any computer),
// gone when their program dies, and the station's one-desk operations waiting for them to leave.

#include "data/desks.h"
#include "data/session.h"
#include "data/station.h"
#include "maintenance/backup.h"
#include "orders/deskbaskets.h"
#include "support/tempstation.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;
using namespace wd;
using station::DeskPresence;

namespace {

int baskets(test::TempStation& ts) { return ts.scalar(u"select count(*) from 销售临时表"_s).toInt(); }

// Another desk in a program of its own: signed in to the station of folder until it is killed.
class DeskProcess {
public:
    explicit DeskProcess(const QString& folder)
    {
        p_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p_.start(QCoreApplication::applicationFilePath(), {u"--desk"_s, folder});
    }
    ~DeskProcess()
    {
        p_.kill();
        p_.waitForFinished();
    }
    bool joined()
    {
        while (!p_.canReadLine())
            if (!p_.waitForReadyRead(20000))
                return false;
        return p_.readLine().trimmed() == "joined";
    }
    // Dies as a program dies at a power cut: no destructor runs.
    void kill()
    {
        p_.kill();
        p_.waitForFinished();
    }

private:
    QProcess p_;
};

// The other program's side: it signs in and waits to be killed.
int runDesk(const QString& folder)
{
    const station::Opened o = station::openDatabase(folder, u"desk"_s, false);
    if (!o.ok)
        return 2;
    DeskPresence desk(QSqlDatabase::database(u"desk"_s));
    desk.settle();
    std::printf("%s\n", desk.held() ? "joined" : "failed");
    std::fflush(stdout);
    for (;;)
        QThread::sleep(1);
}

}  // namespace

class TestDesks : public QObject {
    Q_OBJECT
private slots:
    void aDeskStartingElsewhereKeepsTheRunningDesksBaskets();
    void aDeskInAnotherProgramIsSeenUntilItDies();
    void restoreWaitsForTheOtherDesks();
};

void TestDesks::aDeskStartingElsewhereKeepsTheRunningDesksBaskets()
{
    test::TempStation ts;
    // A basket left by a desk that died before this station's desks started.
    ts.exec(u"insert into 销售临时表 (电话号码,产品名称,数量) values ('篮-dead','纯净水','1')"_s);
    DeskPresence first(ts.db());
    QVERIFY(first.held() && first.first());
    QVERIFY(orders::clearOrphanBaskets(ts.db(), first).ok);
    QCOMPARE(baskets(ts), 0);
    ts.exec(u"insert into 销售临时表 (电话号码,产品名称,数量) values ('篮-open','纯净水','1')"_s);

    // The second desk starts on another computer: another working folder, its own connection.
    QTemporaryDir elsewhere;
    const QString home = QDir::currentPath();
    QDir::setCurrent(elsewhere.path());
    {
        DeskPresence second(ts.openSecondConnection(u"desk2"_s));
        QDir::setCurrent(home);
        QVERIFY(second.held());
        QVERIFY(!second.first());
        QVERIFY(orders::clearOrphanBaskets(ts.db(), second).ok);
        QCOMPARE(baskets(ts), 1);
        QCOMPARE(first.others().size(), 1);
        QCOMPARE(second.others().size(), 1);
        QVERIFY(!first.takeAlone());
    }
    QDir::setCurrent(home);
    // A server notices a closed connection a moment later.
    QTRY_VERIFY(first.others().isEmpty());
    QVERIFY(first.takeAlone());
    first.releaseAlone();
}

void TestDesks::aDeskInAnotherProgramIsSeenUntilItDies()
{
    test::TempStation ts;
    DeskPresence me(ts.db());
    QVERIFY(me.held());
    me.settle();
    DeskProcess other(ts.folder());
    QVERIFY(other.joined());
    const QStringList seen = me.others();
    QCOMPARE(seen.size(), 1);
    if (test::TempStation::onPostgres())
        QVERIFY2(seen.first().startsWith(QSysInfo::machineHostName()), qPrintable(seen.first()));
    QVERIFY(!me.takeAlone());

    other.kill();
    QTRY_VERIFY_WITH_TIMEOUT(me.others().isEmpty(), 10000);
    QVERIFY(me.takeAlone());
    // While this desk holds the station alone, a desk that starts waits for it.
    DeskProcess late(ts.folder());
    QTest::qWait(300);
    QVERIFY(me.others().isEmpty());
    me.releaseAlone();
    QVERIFY(late.joined());
    QCOMPARE(me.others().size(), 1);
}

void TestDesks::restoreWaitsForTheOtherDesks()
{
    test::TempStation ts;
    Session::current() = Session{};
    Session::current().stationFolder = ts.folder();
    QTemporaryDir dir;
    const maintenance::Copied good = maintenance::backupStation(ts.folder(), dir.filePath(u"good.db"_s));
    QVERIFY2(good.status, qPrintable(good.status.message));
    ts.exec(u"insert into 客户资料 (客户姓名) values ('备份后的客户')"_s);
    DeskPresence me(ts.db());
    me.settle();
    auto other = std::make_unique<DeskPresence>(ts.openSecondConnection(u"desk2"_s));
    QVERIFY(other->held());

    const maintenance::Restored refused =
        maintenance::restoreStation(ts.db(), ts.folder(), good.path, dir.path(), &me);
    QVERIFY(!refused.status);
    const QString who = test::TempStation::onPostgres()
                            ? u"（%1（进程 %2））"_s.arg(QSysInfo::machineHostName()).arg(QCoreApplication::applicationPid())
                            : QString();
    QCOMPARE(refused.status.message,
             u"数据文件恢复失败：其他工作站正在使用本水站%1，请先在其他工作站退出程序后再恢复！！"_s.arg(who));
    QCOMPARE(ts.scalar(u"select count(*) from 客户资料"_s).toInt(), 1);

    other.reset();
    // A server notices a closed connection a moment later.
    QTRY_VERIFY(me.others().isEmpty());
    const maintenance::Restored r = maintenance::restoreStation(ts.db(), ts.folder(), good.path, dir.path(), &me);
    QVERIFY2(r.status, qPrintable(r.status.message));
    QCOMPARE(ts.scalar(u"select count(*) from 客户资料"_s).toInt(), 0);
    // The station is shared again once the restore is done.
    DeskPresence next(ts.openSecondConnection(u"desk3"_s));
    QVERIFY(next.held() && !next.first());
}

int main(int argc, char** argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--desk") == 0) {
        QCoreApplication app(argc, argv);
        return runDesk(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    TestDesks t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_desks.moc"
