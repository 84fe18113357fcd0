/*
 * Tests the region, sub-region and customer type functions, each of which returns a Status
 * carrying ok and a message. Every test starts from a fresh TempStation. The last tests check
 * repairTypeCommissions and applyTypeCommissions, which copy type rates onto customers. Some
 * checks depend on whether the station runs on Postgres, whose numeric column refuses text.
 */
#include "customers/regionservice.h"
#include "data/sql.h"
#include "support/tempstation.h"

#include <QTest>

using namespace Qt::StringLiterals;

using namespace wd;
using namespace wd::customers;
using wd::test::TempStation;

class TestRegions : public QObject {
    Q_OBJECT
private slots:
    void firstLevelRegionsAreUnique()
    {
        TempStation st;
        QCOMPARE(addRegion(st.db(), QString()).message, u"请输入添加的区域信息"_s);
        QVERIFY(addRegion(st.db(), u"东区"_s).ok);
        QCOMPARE(addRegion(st.db(), u"东区"_s).message, u"已有重复的区域设置！！"_s);
        // A trailing blank makes another name.
        QVERIFY(addRegion(st.db(), u"东区 "_s).ok);
        // Names are compared exactly, so both entries are kept and listed in this order.
        QCOMPARE(regionNames(st.db()), (QStringList{u"东区"_s, u"东区 "_s}));
    }

    void secondLevelRegionsAreUniqueWithinTheirRegion()
    {
        TempStation st;
        QCOMPARE(addSubRegion(st.db(), u"东区"_s, QString()).message, u"请输入添加的小区域信息"_s);
        // The missing sub-region is reported before the missing region.
        QCOMPARE(addSubRegion(st.db(), QString(), QString()).message, u"请输入添加的小区域信息"_s);
        QCOMPARE(addSubRegion(st.db(), QString(), u"一街"_s).message, u"请选择大区域信息"_s);
        QVERIFY(addSubRegion(st.db(), u"东区"_s, u"一街"_s).ok);
        // The same sub-region name is accepted under a different region. Only a repeat within one
        // region is refused.
        QVERIFY(addSubRegion(st.db(), u"西区"_s, u"一街"_s).ok);
        QCOMPARE(addSubRegion(st.db(), u"东区"_s, u"一街"_s).message, u"已有重复的小区域设置！！"_s);
        QCOMPARE(st.scalar(u"select count(*) from 小区域"_s).toInt(), 2);
    }

    void deletingARegionChangesNothingElse()
    {
        TempStation st;
        QVERIFY(addRegion(st.db(), u"东区"_s).ok);
        QVERIFY(addSubRegion(st.db(), u"东区"_s, u"一街"_s).ok);
        st.exec(u"insert into 客户资料 (客户姓名,客户地区,小区域) values ('王','东区','一街')"_s);
        // Removing a region leaves its sub-regions and the customers that name it unchanged.
        QVERIFY(removeRegion(st.db(), u"东区"_s).ok);
        QCOMPARE(st.scalar(u"select count(*) from 区域"_s).toInt(), 0);
        QCOMPARE(st.scalar(u"select count(*) from 小区域"_s).toInt(), 1);
        QCOMPARE(st.scalar(u"select 客户地区 from 客户资料"_s).toString(), u"东区"_s);
        QVERIFY(removeSubRegion(st.db(), u"东区"_s, u"一街"_s).ok);
        QCOMPARE(st.scalar(u"select count(*) from 小区域"_s).toInt(), 0);
    }

    void customerTypes()
    {
        TempStation st;
        QCOMPARE(addCustomerType(st.db(), QString(), u"1"_s).message, u"请输入添加的客户类型"_s);
        QVERIFY(addCustomerType(st.db(), u"居民"_s, u"0.5"_s).ok);
        QCOMPARE(addCustomerType(st.db(), u"居民"_s, u"1"_s).message, u"已有重复的客户类型！！"_s);
        QCOMPARE(addCustomerType(st.db(), u"单位"_s, u"一元"_s).message, u"提成必须是数字！！"_s);
        QCOMPARE(addCustomerType(st.db(), u"单位"_s, u"-1"_s).message, u"提成不能小于0！！"_s);
        // An empty commission is accepted and stored as the number 0.
        QVERIFY(addCustomerType(st.db(), u"单位"_s, QString()).ok);
        QCOMPARE(st.scalar(u"select 提成 from 客户类型 where 客户类型='单位'"_s).toDouble(), 0.0);
        // (a server's numeric column holds nothing else)
        if (!TempStation::onPostgres())
            QCOMPARE(st.scalar(u"select typeof(提成) from 客户类型 where 客户类型='单位'"_s).toString(), u"real"_s);

        // Older files: no commission at all, or an empty text (which a server's column refuses).
        st.exec(TempStation::onPostgres() ? u"insert into 客户类型 (客户类型,提成) values ('老甲',null),('老乙',null)"_s
                                          : u"insert into 客户类型 (客户类型,提成) values ('老甲',null),('老乙','')"_s);
        repairTypeCommissions(st.db());
        // Three rows hold 0: 单位 as added, plus 老甲 and 老乙 after the repair. 居民 keeps 0.5.
        QCOMPARE(st.scalar(u"select count(*) from 客户类型 where 提成=0"_s).toInt(), 3);

        QVERIFY(removeCustomerType(st.db(), u"老甲"_s).ok);
        // Four types minus the one removed leaves three.
        QCOMPARE(st.scalar(u"select count(*) from 客户类型"_s).toInt(), 3);
    }

    void batchCommissionChange()
    {
        TempStation st;
        QVERIFY(addCustomerType(st.db(), u"居民"_s, u"0.5"_s).ok);
        QVERIFY(addCustomerType(st.db(), u"单位"_s, u"0"_s).ok);
        st.exec(u"insert into 客户资料 (客户姓名,客户类型,提成) values ('甲','居民',2),('乙','单位',3),('丙','学校',4),('丁','居民',null)"_s);
        const Status done = applyTypeCommissions(st.db());
        QVERIFY2(done.ok, qPrintable(done.message));
        // 居民 customers get 0.5, even the one with a null rate, and 单位 gets 0. 丙's type 学校 is not
        // in the type table, so it keeps 4.
        QCOMPARE(st.rowText(u"select 提成 from 客户资料 order by id"_s), u"0.5,0,4,0.5"_s);
    }

    void batchCommissionChangeRefusesARateThatIsNoNumber()
    {
        if (TempStation::onPostgres())
            QSKIP("a server's numeric column cannot hold a text");
        TempStation st;
        QVERIFY(addCustomerType(st.db(), u"居民"_s, u"0.5"_s).ok);
        st.exec(u"insert into 客户类型 (客户类型,提成) values ('单位','abc')"_s);
        st.exec(u"insert into 客户资料 (客户姓名,客户类型,提成) values ('甲','居民',2),('乙','单位',3)"_s);
        const Status refused = applyTypeCommissions(st.db());
        QVERIFY(!refused.ok);
        QCOMPARE(refused.message, u"客户类型[单位]的提成不是数字，没有修改任何客户！！"_s);
        // One non-numeric rate refuses the whole batch, so even the 居民 customer keeps its old rate
        // of 2.
        QCOMPARE(st.rowText(u"select 提成 from 客户资料 order by id"_s), u"2,3"_s);
    }
};

QTEST_GUILESS_MAIN(TestRegions)
#include "tst_regions.moc"
