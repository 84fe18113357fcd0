// Copying a station from its file to an empty PostgreSQL database: everything or nothing.

#include "data/migrate.h"
#include "data/sql.h"
#include "data/station.h"
#include "support/pgserver.h"
#include "support/tempstation.h"

#include <QProcess>
#include <QSqlQuery>
#include <QTest>
#include <QUuid>

using namespace Qt::StringLiterals;
using namespace wd;
using wd::test::PgServer;
using wd::test::TempStation;

class TestMigrate : public QObject {
    Q_OBJECT

    PgServer server_;
    int databases_ = 0;

    // A new empty database on the server, opened under its own connection.
    QSqlDatabase emptyTarget()
    {
        const QString name = u"target%1"_s.arg(++databases_);
        if (!server_.psql(u"create database "_s + name))
            qFatal("%s", qPrintable(server_.errorString()));
        station::ServerSettings s{server_.host(), server_.port(), name, server_.user(), {}};
        const QString error = station::openServer(s, name);
        if (!error.isEmpty())
            qFatal("%s", qPrintable(error));
        return QSqlDatabase::database(name);
    }

    static qint64 tableCount(QSqlDatabase db)
    {
        return sqlScalar(db, u"select count(*) from information_schema.tables where table_schema=current_schema()"_s)
            .toLongLong();
    }

    // A station with customers (the last one deleted, so that its id is never handed out
    // again), an order line with four-decimal money, and rows of a table without ids.
    static void fill(TempStation& st)
    {
        st.exec(u"insert into 客户资料 (客户姓名, 联系电话, 预付款剩余) values ('张三', '13800000001', 12.3456)"_s);
        st.exec(u"insert into 客户资料 (客户姓名, 联系电话) values ('李四', '13800000002')"_s);
        st.exec(u"insert into 客户资料 (客户姓名, 联系电话) values ('王五', '13800000003')"_s);
        st.exec(u"delete from 客户资料 where 客户姓名='王五'"_s);
        st.exec(u"insert into 产品销售开票 (单据编号, 客户编号, 数量, 应付货款, 实付货款, 购物日期) "
                "values ('202612120001', 1, 2.5, 37.5, 0.0001, '2026-12-12 09:30:00')"_s);
        st.exec(u"insert into 区域 (区域) values ('东区')"_s);
        st.exec(u"insert into 区域 (区域) values ('西区')"_s);
    }

private slots:
    void initTestCase()
    {
        if (TempStation::onPostgres())
            QSKIP("copies from a station file; runs once");
        QVERIFY2(server_.start(), qPrintable(server_.errorString()));
    }

    void copiesEveryRowWithItsIdsAndNumbersOnAfterTheFile()
    {
        TempStation st;
        fill(st);
        QSqlDatabase target = emptyTarget();
        const migrate::Result r = migrate::copyStation(st.db(), target);
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY(!r.checked.isEmpty());

        QCOMPARE(sqlScalar(target, u"select count(*) from 客户资料"_s).toLongLong(), 2);
        QCOMPARE(sqlScalar(target, u"select 客户姓名 from 客户资料 where id=2"_s).toString(), u"李四"_s);
        QCOMPARE(Money::fromDb(sqlScalar(target, u"select 预付款剩余 from 客户资料 where id=1"_s)).units(), 123456);
        QCOMPARE(Money::fromDb(sqlScalar(target, u"select 实付货款 from 产品销售开票"_s)).units(), 1);
        QCOMPARE(sqlColumn(target, u"select 区域 from 区域 order by rowid"_s), (QStringList{u"东区"_s, u"西区"_s}));
        // The seeded operator and settings rows are the file's, not a second set.
        QCOMPARE(sqlScalar(target, u"select count(*) from 登陆"_s).toLongLong(),
                 st.scalar(u"select count(*) from 登陆"_s).toLongLong());
        // The deleted customer's id 3 stays spent; the insert returns the new id.
        Sql add(target, u"insert into 客户资料 (客户姓名) values (:n)"_s, {{u"n"_s, u"赵六"_s}});
        add.run();
        QCOMPARE(add.lastInsertId().toLongLong(), 4);
        Sql region(target, u"insert into 区域 (区域) values (:n)"_s, {{u"n"_s, u"北区"_s}});
        region.run();
        QCOMPARE(sqlColumn(target, u"select 区域 from 区域 order by rowid"_s).last(), u"北区"_s);
    }

    void refusesATargetThatHoldsAStation()
    {
        TempStation st;
        fill(st);
        QSqlDatabase target = emptyTarget();
        QVERIFY(migrate::copyStation(st.db(), target).ok);
        const qint64 tables = tableCount(target);
        const migrate::Result again = migrate::copyStation(st.db(), target);
        QVERIFY(!again.ok);
        QVERIFY2(again.error.startsWith(u"目标数据库不是空的"_s), qPrintable(again.error));
        QCOMPARE(tableCount(target), tables);
        QCOMPARE(sqlScalar(target, u"select count(*) from 客户资料"_s).toLongLong(), 2);
    }

    // The command as a station moves: into a database its own user owns, that user no superuser.
    // The copy says nothing on the error stream, and the folder then opens the server's station.
    void theCommandCopiesIntoADatabaseItsUserOwns()
    {
        TempStation st;
        fill(st);
        QVERIFY2(server_.psql(u"create user clerk password 'pw'"_s), qPrintable(server_.errorString()));
        QVERIFY2(server_.psql(u"create database owned owner clerk"_s), qPrintable(server_.errorString()));
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"PGPASSWORD"_s, u"pw"_s);
        p.setProcessEnvironment(env);
        p.start(qEnvironmentVariable("WATERDESK_TEST_BIN") + u"/waterdesk-migrate"_s,
                {st.folder(), u"--host"_s, server_.host(), u"--port"_s, QString::number(server_.port()),
                 u"--database"_s, u"owned"_s, u"--user"_s, u"clerk"_s, u"--use"_s});
        QVERIFY(p.waitForFinished(120000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(err, QString());
        QVERIFY(QString::fromUtf8(p.readAllStandardOutput()).contains(u"复制完毕，每个表的行数和合计都相同。"_s));
        QVERIFY(station::usesServer(st.folder()));
        const station::Opened o = station::openDatabase(st.folder(), u"moved"_s, false);
        QVERIFY2(o.ok, qPrintable(o.error));
        QCOMPARE(sqlScalar(QSqlDatabase::database(u"moved"_s), u"select count(*) from 客户资料"_s).toLongLong(), 2);
        station::closeDatabase(u"moved"_s);
    }

    void aFailedCopyLeavesTheTargetEmpty()
    {
        TempStation st;
        fill(st);
        // The file keeps whatever it was given, a word in a money column among them.
        st.exec(u"update 产品销售开票 set 应付货款='十元'"_s);
        QSqlDatabase target = emptyTarget();
        const migrate::Result r = migrate::copyStation(st.db(), target);
        QVERIFY(!r.ok);
        QVERIFY2(r.error.contains(u"应付货款"_s), qPrintable(r.error));
        QCOMPARE(tableCount(target), 0);
        // A number written as text is copied as that number.
        st.exec(u"update 产品销售开票 set 应付货款='37.5'"_s);
        QVERIFY2(migrate::copyStation(st.db(), target).ok, "copy after the repair");
        QCOMPARE(Money::fromDb(sqlScalar(target, u"select 应付货款 from 产品销售开票"_s)).units(), 375000);
    }
};

QTEST_GUILESS_MAIN(TestMigrate)
#include "tst_migrate.moc"
