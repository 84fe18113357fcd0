#include "customers/regionservice.h"
#include "data/sql.h"
#include "support/tempstation.h"

#include <QTest>

using namespace wd;
using namespace wd::customers;
using wd::test::TempStation;

namespace {
QString s(const char* text) { return QString::fromUtf8(text); }
}  // namespace

class TestRegions : public QObject {
    Q_OBJECT
private slots:
    void firstLevelRegionsAreUnique()
    {
        TempStation st;
        QCOMPARE(addRegion(st.db(), QString()).message, s("请输入添加的区域信息"));
        QVERIFY(addRegion(st.db(), s("东区")).ok);
        QCOMPARE(addRegion(st.db(), s("东区")).message, s("已有重复的区域设置！！"));
        // A trailing blank makes another name.
        QVERIFY(addRegion(st.db(), s("东区 ")).ok);
        QCOMPARE(regionNames(st.db()), (QStringList{s("东区"), s("东区 ")}));
    }

    void secondLevelRegionsAreUniqueWithinTheirRegion()
    {
        TempStation st;
        QCOMPARE(addSubRegion(st.db(), s("东区"), QString()).message, s("请输入添加的小区域信息"));
        QCOMPARE(addSubRegion(st.db(), QString(), QString()).message, s("请输入添加的小区域信息"));
        QCOMPARE(addSubRegion(st.db(), QString(), s("一街")).message, s("请选择大区域信息"));
        QVERIFY(addSubRegion(st.db(), s("东区"), s("一街")).ok);
        QVERIFY(addSubRegion(st.db(), s("西区"), s("一街")).ok);
        QCOMPARE(addSubRegion(st.db(), s("东区"), s("一街")).message, s("已有重复的小区域设置！！"));
        QCOMPARE(st.scalar(s("select count(*) from 小区域")).toInt(), 2);
    }

    void deletingARegionChangesNothingElse()
    {
        TempStation st;
        QVERIFY(addRegion(st.db(), s("东区")).ok);
        QVERIFY(addSubRegion(st.db(), s("东区"), s("一街")).ok);
        st.exec(s("insert into 客户资料 (客户姓名,客户地区,小区域) values ('王','东区','一街')"));
        QVERIFY(removeRegion(st.db(), s("东区")).ok);
        QCOMPARE(st.scalar(s("select count(*) from 区域")).toInt(), 0);
        QCOMPARE(st.scalar(s("select count(*) from 小区域")).toInt(), 1);
        QCOMPARE(st.scalar(s("select 客户地区 from 客户资料")).toString(), s("东区"));
        QVERIFY(removeSubRegion(st.db(), s("东区"), s("一街")).ok);
        QCOMPARE(st.scalar(s("select count(*) from 小区域")).toInt(), 0);
    }

    void customerTypes()
    {
        TempStation st;
        QCOMPARE(addCustomerType(st.db(), QString(), s("1")).message, s("请输入添加的客户类型"));
        QVERIFY(addCustomerType(st.db(), s("居民"), s("0.5")).ok);
        QCOMPARE(addCustomerType(st.db(), s("居民"), s("1")).message, s("已有重复的客户类型！！"));
        QCOMPARE(addCustomerType(st.db(), s("单位"), s("一元")).message, s("提成必须是数字！！"));
        QCOMPARE(addCustomerType(st.db(), s("单位"), s("-1")).message, s("提成不能小于0！！"));
        QVERIFY(addCustomerType(st.db(), s("单位"), QString()).ok);
        QCOMPARE(st.scalar(s("select 提成 from 客户类型 where 客户类型='单位'")).toDouble(), 0.0);
        QCOMPARE(st.scalar(s("select typeof(提成) from 客户类型 where 客户类型='单位'")).toString(), s("real"));

        // Older files: no commission at all, or an empty text.
        st.exec(s("insert into 客户类型 (客户类型,提成) values ('老甲',null),('老乙','')"));
        repairTypeCommissions(st.db());
        QCOMPARE(st.scalar(s("select count(*) from 客户类型 where 提成=0")).toInt(), 3);

        QVERIFY(removeCustomerType(st.db(), s("老甲")).ok);
        QCOMPARE(st.scalar(s("select count(*) from 客户类型")).toInt(), 3);
    }

    void batchCommissionChange()
    {
        TempStation st;
        QVERIFY(addCustomerType(st.db(), s("居民"), s("0.5")).ok);
        QVERIFY(addCustomerType(st.db(), s("单位"), s("0")).ok);
        st.exec(s("insert into 客户资料 (客户姓名,客户类型,提成) values ('甲','居民',2),('乙','单位',3),('丙','学校',4),('丁','居民',null)"));
        const Status done = applyTypeCommissions(st.db());
        QVERIFY2(done.ok, qPrintable(done.message));
        QCOMPARE(st.scalar(s("select group_concat(提成) from (select 提成 from 客户资料 order by id)")).toString(),
                 s("0.5,0.0,4.0,0.5"));
    }

    void batchCommissionChangeRefusesARateThatIsNoNumber()
    {
        TempStation st;
        QVERIFY(addCustomerType(st.db(), s("居民"), s("0.5")).ok);
        st.exec(s("insert into 客户类型 (客户类型,提成) values ('单位','abc')"));
        st.exec(s("insert into 客户资料 (客户姓名,客户类型,提成) values ('甲','居民',2),('乙','单位',3)"));
        const Status refused = applyTypeCommissions(st.db());
        QVERIFY(!refused.ok);
        QCOMPARE(refused.message, s("客户类型[单位]的提成不是数字，没有修改任何客户！！"));
        QCOMPARE(st.scalar(s("select group_concat(提成) from (select 提成 from 客户资料 order by id)")).toString(),
                 s("2.0,3.0"));
    }
};

QTEST_GUILESS_MAIN(TestRegions)
#include "tst_regions.moc"
