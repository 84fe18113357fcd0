#include "data/passwords.h"
#include "data/patches.h"
#include "data/schema.h"
#include "data/sql.h"
#include "data/upgrade.h"
#include "support/tempstation.h"

#include <QSqlQuery>
#include <QTest>

using namespace wd;

namespace {

QString declared(const test::TempStation& st, const QString& table, const QString& column)
{
    QSqlQuery q(st.db());
    q.exec(QStringLiteral("PRAGMA table_info(\"%1\")").arg(table));
    while (q.next())
        if (q.value(1).toString() == column)
            return q.value(2).toString();
    return {};
}

// Every row of the tables an upgrade touches, as text, to see that a second run changes nothing.
QString dump(const test::TempStation& st)
{
    QString out;
    for (const char* t : {"客户资料", "产品销售开票", "产品列表", "商品类型", "库存总表", "员工列表", "供货商列表", "来电历史记录表"}) {
        QSqlQuery q(st.db());
        q.exec(QStringLiteral("select * from ") + QString::fromUtf8(t) + QStringLiteral(" order by rowid"));
        while (q.next())
            for (int i = 0; i < q.record().count(); ++i)
                out += q.value(i).toString() + QLatin1Char('|');
        out += QLatin1Char('\n');
    }
    return out;
}

// Turns a new station into one laid out as older files were: text dates, nullable totals,
// the old product type word, empty bucket names, plain passwords.
void makeOlderLayout(test::TempStation& st)
{
    st.exec(QStringLiteral("drop table 客户资料"));
    st.exec(QStringLiteral("create table 客户资料 (id INTEGER PRIMARY KEY AUTOINCREMENT, 客户类型 TEXT(50), 客户地区 TEXT(50), "
                           "联系电话 TEXT(50), 客户姓名 TEXT(50), 客户单位 TEXT(50), 身份证号 TEXT(50), 生日 TEXT(50), "
                           "联系地址 TEXT(255), 小区域 TEXT(50), 最后订水时间 TEXT(50), 手工编码 TEXT(50), 备用1 TEXT(50), "
                           "洗机频率 INTEGER, 最后洗机时间 TEXT(50), 下次洗机时间 TEXT(50), 订水总数量 INTEGER, 订水总金额 REAL, "
                           "订水总次数 INTEGER, 业务员 TEXT(50), 提成 REAL, 预付款剩余 REAL, 积分 REAL, 订水周期 INTEGER, 产品名称 TEXT(50))"));
    st.exec(QStringLiteral("create unique index sy on 客户资料 (id)"));
    st.exec(QStringLiteral("insert into 客户资料 (客户姓名, 联系电话, 最后订水时间, 订水总数量) values ('张三', '13800000000', '2024/1/5', NULL)"));
    st.exec(QStringLiteral("insert into 客户资料 (客户姓名, 最后订水时间, 订水总金额) values ('李四', '2024-3-9 0:00:00', 12.5)"));

    st.exec(QStringLiteral("drop table 产品销售开票"));
    st.exec(QStringLiteral("create table 产品销售开票 (id INTEGER PRIMARY KEY AUTOINCREMENT, 单据编号 TEXT, 购物日期 TEXT, 客户编号 TEXT, "
                           "产品名称 TEXT, 产品类型 TEXT, 数量 REAL, 已发数量 REAL, 发货完毕 INTEGER NOT NULL DEFAULT 0, "
                           "交款完毕 INTEGER NOT NULL DEFAULT 0, 配送工 TEXT, 结算日期 TEXT, 签单日期 TEXT, 预约时间 TEXT)"));
    st.exec(QStringLiteral("create index ix_old_number on 产品销售开票 (单据编号)"));
    st.exec(QStringLiteral("insert into 产品销售开票 (单据编号, 购物日期, 客户编号, 产品名称, 产品类型, 数量, 已发数量, 发货完毕, 配送工) values "
                           "('202401050001', '2024/1/5', '1', '清泉水', '水', 3, NULL, 1, '王师傅'), "
                           "('202401050002', '2024/1/5', '2', '清泉水', '水', 2, NULL, 1, '自提'), "
                           "('202401050003', '2024/1/5', '2', '清泉水', '水', 5, 0, 0, '王师傅')"));
    st.exec(QStringLiteral("insert into 产品销售开票 (单据编号) values ('gone')"));
    st.exec(QStringLiteral("delete from 产品销售开票 where 单据编号='gone'"));

    st.exec(QStringLiteral("insert into 产品列表 (产品名称, 产品类型, 空桶名称) values ('清泉水', '水', ''), ('山泉水', '水', NULL), ('饮水机A', '饮水机', '')"));
    st.exec(QStringLiteral("insert into 商品类型 (类型) values ('水')"));
    st.exec(QStringLiteral("drop table 库存总表"));
    st.exec(QStringLiteral("create table 库存总表 (库房名称 TEXT, 产品编号 INTEGER, 产品名称 TEXT, 数量 INTEGER)"));
    st.exec(QStringLiteral("insert into 库存总表 values ('主库房', 1, '清泉水', 40)"));
    st.exec(QStringLiteral("insert into 员工列表 (姓名) values ('王师傅')"));
    st.exec(QStringLiteral("drop table 供货商列表"));
    st.exec(QStringLiteral("create table 供货商列表 (供货商 TEXT, 欠空桶 REAL, 未付货款 REAL)"));
    st.exec(QStringLiteral("insert into 供货商列表 values ('水厂', NULL, NULL)"));
    st.exec(QStringLiteral("drop table 来电历史记录表"));
    st.exec(QStringLiteral("create table 来电历史记录表 (编号 INTEGER PRIMARY KEY AUTOINCREMENT, 电话号码 TEXT, 来电时间 TEXT)"));
    st.exec(QStringLiteral("insert into 来电历史记录表 (电话号码, 来电时间) values ('13800000000', '2024/1/5 9:07:03')"));
    st.exec(QStringLiteral("update 登陆 set 密码='123'"));
}

}  // namespace

class TestUpgrade : public QObject {
    Q_OBJECT
private slots:
    void runsTwiceOnANewStation()
    {
        test::TempStation st;
        for (int run = 0; run < 2; ++run) {
            QCOMPARE(upgrade::runBeforeLogin(st.db()), QString());
            QCOMPARE(upgrade::runAfterLogin(st.db()), QStringList());
        }
        QCOMPARE(declared(st, QStringLiteral("产品销售开票"), QStringLiteral("购物日期")), QStringLiteral("DATETIME"));
    }

    void repairsAnOlderLayout()
    {
        test::TempStation st;
        makeOlderLayout(st);
        // the order of a real start: missing columns are added when the file is opened, then login upgrades
        QString error;
        QVERIFY2(schema::ensureSchema(st.db(), &error), qPrintable(error));
        QVERIFY(upgrade::hashPlainPasswords(st.db(), &error));
        QCOMPARE(upgrade::runBeforeLogin(st.db()), QString());
        QCOMPARE(upgrade::runAfterLogin(st.db()), QStringList());

        // NULL totals became 0
        QCOMPARE(st.scalar(QStringLiteral("select count(*) from 客户资料 where 订水总数量 is null or 订水总金额 is null or 预付款剩余 is null or 积分 is null or 订水总次数 is null")).toInt(), 0);
        QCOMPARE(st.scalar(QStringLiteral("select 订水总金额 from 客户资料 where 客户姓名='李四'")).toDouble(), 12.5);
        QCOMPARE(st.scalar(QStringLiteral("select 欠空桶 + 未付货款 from 供货商列表")).toInt(), 0);
        // dates became ISO text in DATETIME columns
        QCOMPARE(declared(st, QStringLiteral("客户资料"), QStringLiteral("最后订水时间")), QStringLiteral("DATETIME"));
        QCOMPARE(st.scalar(QStringLiteral("select group_concat(最后订水时间, ',') from 客户资料")).toString(), QStringLiteral("2024-01-05,2024-03-09"));
        QCOMPARE(st.scalar(QStringLiteral("select 购物日期 from 产品销售开票 where id=1")).toString(), QStringLiteral("2024-01-05"));
        QCOMPARE(st.scalar(QStringLiteral("select 来电时间 from 来电历史记录表")).toString(), QStringLiteral("2024-01-05 09:07:03"));
        // shipped lines not fetched by the customer carry their quantity as shipped
        QCOMPARE(st.scalar(QStringLiteral("select group_concat(coalesce(已发数量, 'null'), ',') from 产品销售开票")).toString(), QStringLiteral("3.0,null,0.0"));
        // column types
        QCOMPARE(declared(st, QStringLiteral("库存总表"), QStringLiteral("数量")), QStringLiteral("REAL"));
        QCOMPARE(declared(st, QStringLiteral("产品销售开票"), QStringLiteral("客户编号")), QStringLiteral("INTEGER"));
        QCOMPARE(st.scalar(QStringLiteral("select typeof(客户编号) from 产品销售开票 where id=1")).toString(), QStringLiteral("integer"));
        QCOMPARE(declared(st, QStringLiteral("客户资料"), QStringLiteral("联系电话")), QStringLiteral("TEXT(50)"));
        // the rebuilt table keeps its indexes and never reuses an id
        QCOMPARE(st.scalar(QStringLiteral("select count(*) from sqlite_master where name='ix_old_number'")).toInt(), 1);
        st.exec(QStringLiteral("insert into 产品销售开票 (单据编号) values ('new')"));
        QCOMPARE(st.scalar(QStringLiteral("select id from 产品销售开票 where 单据编号='new'")).toInt(), 5);
        // workers, product types, bucket names
        QCOMPARE(st.scalar(QStringLiteral("select 一级区域 from 员工列表")).toString(), QStringLiteral("全部"));
        QCOMPARE(st.scalar(QStringLiteral("select count(*) from 产品销售开票 where 产品类型='水'")).toInt(), 0);
        QCOMPARE(st.scalar(QStringLiteral("select count(*) from 商品类型 where 类型='水'")).toInt(), 0);
        QCOMPARE(st.scalar(QStringLiteral("select group_concat(coalesce(空桶名称, 'null'), ',') from 产品列表")).toString(),
                 QStringLiteral("清泉水,山泉水,"));
        // passwords are hashes now and still verify
        const QString stored = st.scalar(QStringLiteral("select 密码 from 登陆")).toString();
        QVERIFY(passwords::isHashed(stored));
        QVERIFY(passwords::verify(QStringLiteral("123"), stored));

        // a second run changes nothing
        const QString before = dump(st);
        QCOMPARE(upgrade::runBeforeLogin(st.db()), QString());
        QCOMPARE(upgrade::runAfterLogin(st.db()), QStringList());
        QCOMPARE(dump(st), before);
    }

    void guardedBlockStopsAtTheFirstFailure()
    {
        test::TempStation st;
        st.exec(QStringLiteral("insert into 员工列表 (姓名) values ('王师傅')"));
        st.exec(QStringLiteral("drop table 欠桶转借表"));
        const QString error = upgrade::runBeforeLogin(st.db());
        QVERIFY(error.contains(QStringLiteral("欠桶转借表")));
        // the worker repair comes after the failing step and waits for a later login
        QVERIFY(st.scalar(QStringLiteral("select 一级区域 from 员工列表")).isNull());
    }

    void patchTableReplay()
    {
        test::TempStation st;
        // an empty patch table runs nothing and leaves the empty level
        patches::Replayed r = patches::replay(st.db());
        QCOMPARE(r.run, 0);
        QVERIFY(st.scalar(QStringLiteral("select 版本号 from 版本号")).isNull());

        st.exec(QStringLiteral("insert into 命令表 (版本号, sql语句) values "
                               "(1.01, 'create table 补丁一 (a text)'), "
                               "(1.02, 'insert into 没有的表 values (1)'), "
                               "(1.02, 'insert into 补丁一 values (''x'')')"));
        r = patches::replay(st.db());
        QCOMPARE(r.run, 2);
        QCOMPARE(r.failed, 1);
        QCOMPARE(st.scalar(QStringLiteral("select count(*) from 补丁一")).toInt(), 1);
        QCOMPARE(patches::dotless(st.scalar(QStringLiteral("select 版本号 from 版本号"))), QStringLiteral("102"));
        QCOMPARE(st.scalar(QStringLiteral("select count(*) from 版本号")).toInt(), 1);

        // at the highest level nothing runs again
        r = patches::replay(st.db());
        QCOMPARE(r.run + r.failed, 0);
        QCOMPARE(st.scalar(QStringLiteral("select count(*) from 补丁一")).toInt(), 1);

        // a later patch runs alone
        st.exec(QStringLiteral("insert into 命令表 (版本号, sql语句) values (1.03, 'insert into 补丁一 values (''y'')')"));
        r = patches::replay(st.db());
        QCOMPARE(r.run, 1);
        QCOMPARE(st.scalar(QStringLiteral("select count(*) from 补丁一")).toInt(), 2);
    }
};

QTEST_GUILESS_MAIN(TestUpgrade)
#include "tst_upgrade.moc"
