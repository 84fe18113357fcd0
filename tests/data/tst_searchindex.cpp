// The customers' contains-index on stations of earlier versions and across the login-time
// rebuilds of 客户资料.

#include "data/schema.h"
#include "data/schema_search.h"
#include "data/sql.h"
#include "data/upgrade.h"
#include "support/tempstation.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

using namespace wd;
using namespace Qt::StringLiterals;

namespace {

// The customers the index offers for a phone text.
QList<qint64> byPhone(QSqlDatabase db, const QString& text)
{
    Sql q(db, u"select id from 客户资料 where "_s + schema::customerSearchCondition() + u" order by id"_s,
          {{QString::fromUtf8(schema::kCustomerSearchParam), schema::customerSearchMatch({{u"联系电话"_s, text}})}});
    QList<qint64> ids;
    for (const QSqlRecord& r : q.all())
        ids << r.value(0).toLongLong();
    return ids;
}

// The index agrees with its content table, row for row.
void verifyIntegrity(QSqlDatabase db)
{
    QSqlQuery q(db);
    QVERIFY2(q.exec(u"insert into 客户资料检索 (客户资料检索, rank) values ('integrity-check', 1)"_s),
             qPrintable(q.lastError().text()));
}

int triggerCount(QSqlDatabase db)
{
    return sqlScalar(db, u"select count(*) from sqlite_master where type='trigger' and tbl_name='客户资料'"_s).toInt();
}

// A station of a version without the index: its customers were written with nothing to keep it.
void dropIndex(QSqlDatabase db)
{
    for (const QString& t : schema::customerSearchTriggers())
        sqlRun(db, u"drop trigger \"%1\""_s.arg(t));
    sqlRun(db, u"drop table 客户资料检索"_s);
}

}  // namespace

class TestSearchIndex : public QObject {
    Q_OBJECT
private slots:
    void olderStationGetsAFilledIndex()
    {
        test::TempStation st;
        QSqlDatabase db = st.db();
        dropIndex(db);
        sqlRun(db, u"insert into 客户资料 (联系电话, 客户姓名) values ('13812345678', '张三'), ('0311-5550123,13812345678', '李四'), "
                   "('13900000000', '王五')"_s);
        QVERIFY(!upgrade::customerSearchIndexComplete(db));
        QString error;
        QVERIFY2(schema::ensureSchema(db, &error), qPrintable(error));
        QVERIFY(upgrade::customerSearchIndexComplete(db));
        QCOMPARE(byPhone(db, u"13812345678"_s), (QList<qint64>{1, 2}));
        verifyIntegrity(db);
        // from now on every write reaches the index
        sqlRun(db, u"update 客户资料 set 联系电话='13812345678' where id=3"_s);
        sqlRun(db, u"delete from 客户资料 where id=1"_s);
        QCOMPARE(byPhone(db, u"13812345678"_s), (QList<qint64>{2, 3}));
        verifyIntegrity(db);
    }

    void missingTriggerRefillsTheIndex()
    {
        test::TempStation st;
        QSqlDatabase db = st.db();
        sqlRun(db, u"drop trigger \"%1\""_s.arg(schema::customerSearchTriggers().first()));
        sqlRun(db, u"insert into 客户资料 (联系电话) values ('13812345678')"_s);
        QCOMPARE(byPhone(db, u"13812345678"_s), QList<qint64>{});  // the write passed the index by
        QVERIFY(schema::ensureSchema(db));
        QCOMPARE(byPhone(db, u"13812345678"_s), QList<qint64>{1});
        verifyIntegrity(db);

        // a trigger as an earlier version made it is made anew
        const QString update = schema::customerSearchTriggers().at(1);
        sqlRun(db, u"drop trigger \"%1\""_s.arg(update));
        sqlRun(db, u"create trigger \"%1\" after update on 客户资料 begin select 1; end"_s.arg(update));
        QVERIFY(!upgrade::customerSearchIndexComplete(db));
        QVERIFY(schema::ensureSchema(db));
        QVERIFY(upgrade::customerSearchIndexComplete(db));
        sqlRun(db, u"update 客户资料 set 联系电话='0311' where id=1"_s);
        QCOMPARE(byPhone(db, u"13812345678"_s), QList<qint64>{});
        verifyIntegrity(db);
    }

    void columnRebuildKeepsTheIndexInStep()
    {
        test::TempStation st;
        QSqlDatabase db = st.db();
        sqlRun(db, u"insert into 客户资料 (联系电话) values ('13812345678')"_s);
        const int triggers = triggerCount(db);
        QCOMPARE(triggers, schema::customerSearchTriggers().size());
        // a column's type changed the way the login-time conversions change it: the table is rebuilt
        upgrade::alterColumnType(db, u"客户资料"_s, u"订水周期"_s, u"text"_s);
        QCOMPARE(triggerCount(db), triggers);
        sqlRun(db, u"insert into 客户资料 (联系电话) values ('13812345678,0311')"_s);
        sqlRun(db, u"update 客户资料 set 联系电话='0311' where id=1"_s);
        QCOMPARE(byPhone(db, u"13812345678"_s), QList<qint64>{2});
        verifyIntegrity(db);
    }
};

QTEST_GUILESS_MAIN(TestSearchIndex)
#include "tst_searchindex.moc"
