/*
 * Tests the upgrade steps. runBeforeLogin returns an error text that is empty on success, and
 * runAfterLogin returns a list of messages. A second run of either must change nothing.
 * makeOlderLayout rebuilds tables of a station file in an older form, and the case then replays a
 * real start: ensureSchema, hashPlainPasswords, runBeforeLogin, runAfterLogin. declared and dump
 * read SQLite's own catalogue and rowid, so they serve only where the station is a file. Patch
 * replay runs the statements of 命令表 above the level held in 版本号.
 */
#include "data/passwords.h"
#include "data/patches.h"
#include "data/schema.h"
#include "data/sql.h"
#include "data/upgrade.h"
#include "support/tempstation.h"

#include <QSqlQuery>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace wd;

namespace {

QString declared(const test::TempStation& st, const QString& table, const QString& column)
{
    QSqlQuery q(st.db());
    q.exec(u"PRAGMA table_info(\"%1\")"_s.arg(table));
    while (q.next())
        if (q.value(1).toString() == column)
            return q.value(2).toString();
    return {};
}

// Every row of the tables an upgrade touches, as text, to see that a second run changes nothing.
QString dump(const test::TempStation& st)
{
    QString out;
    // Ordering by rowid keeps the text stable between runs. Each value ends with '|' and each
    // table with a newline.
    for (const char* t : {"客户资料", "产品销售开票", "产品列表", "商品类型", "库存总表", "员工列表", "供货商列表", "来电历史记录表"}) {
        QSqlQuery q(st.db());
        q.exec(u"select * from "_s + QString::fromUtf8(t) + u" order by rowid"_s);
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
    st.exec(u"drop table 客户资料"_s);
    // The old table keeps dates as text, leaves totals nullable and has a unique index named sy on
    // id.
    st.exec(u"create table 客户资料 (id INTEGER PRIMARY KEY AUTOINCREMENT, 客户类型 TEXT(50), 客户地区 TEXT(50), "
                           "联系电话 TEXT(50), 客户姓名 TEXT(50), 客户单位 TEXT(50), 身份证号 TEXT(50), 生日 TEXT(50), "
                           "联系地址 TEXT(255), 小区域 TEXT(50), 最后订水时间 TEXT(50), 手工编码 TEXT(50), 备用1 TEXT(50), "
                           "洗机频率 INTEGER, 最后洗机时间 TEXT(50), 下次洗机时间 TEXT(50), 订水总数量 INTEGER, 订水总金额 REAL, "
                           "订水总次数 INTEGER, 业务员 TEXT(50), 提成 REAL, 预付款剩余 REAL, 积分 REAL, 订水周期 INTEGER, 产品名称 TEXT(50))"_s);
    st.exec(u"create unique index sy on 客户资料 (id)"_s);
    // Two older date forms appear, '2024/1/5' and '2024-3-9 0:00:00'. After the upgrade they are
    // expected as 2024-01-05 and 2024-03-09. The NULL total is expected to become 0.
    st.exec(u"insert into 客户资料 (客户姓名, 联系电话, 最后订水时间, 订水总数量) values ('张三', '13800000000', '2024/1/5', NULL)"_s);
    st.exec(u"insert into 客户资料 (客户姓名, 最后订水时间, 订水总金额) values ('李四', '2024-3-9 0:00:00', 12.5)"_s);

    st.exec(u"drop table 产品销售开票"_s);
    st.exec(u"create table 产品销售开票 (id INTEGER PRIMARY KEY AUTOINCREMENT, 单据编号 TEXT, 购物日期 TEXT, 客户编号 TEXT, "
                           "产品名称 TEXT, 产品类型 TEXT, 数量 REAL, 已发数量 REAL, 发货完毕 INTEGER NOT NULL DEFAULT 0, "
                           "交款完毕 INTEGER NOT NULL DEFAULT 0, 配送工 TEXT, 结算日期 TEXT, 签单日期 TEXT, 预约时间 TEXT)"_s);
    st.exec(u"create index ix_old_number on 产品销售开票 (单据编号)"_s);
    // Three lines: shipped by a worker with 已发数量 NULL, shipped as 自提 with NULL, and unshipped with
    // 0. Only the first is expected to gain its quantity, giving 3.0,null,0.0.
    st.exec(u"insert into 产品销售开票 (单据编号, 购物日期, 客户编号, 产品名称, 产品类型, 数量, 已发数量, 发货完毕, 配送工) values "
                           "('202401050001', '2024/1/5', '1', '清泉水', '水', 3, NULL, 1, '王师傅'), "
                           "('202401050002', '2024/1/5', '2', '清泉水', '水', 2, NULL, 1, '自提'), "
                           "('202401050003', '2024/1/5', '2', '清泉水', '水', 5, 0, 0, '王师傅')"_s);
    // The inserted and deleted row uses up id 4. A later insert getting 5 proves the rebuilt table
    // kept its id counter.
    st.exec(u"insert into 产品销售开票 (单据编号) values ('gone')"_s);
    st.exec(u"delete from 产品销售开票 where 单据编号='gone'"_s);

    // Water products with an empty or NULL bucket name are expected to take their own name. The
    // dispenser keeps its empty one, giving "清泉水,山泉水,".
    st.exec(u"insert into 产品列表 (产品名称, 产品类型, 空桶名称) values ('清泉水', '水', ''), ('山泉水', '水', NULL), ('饮水机A', '饮水机', '')"_s);
    st.exec(u"insert into 商品类型 (类型) values ('水')"_s);
    st.exec(u"drop table 库存总表"_s);
    st.exec(u"create table 库存总表 (库房名称 TEXT, 产品编号 INTEGER, 产品名称 TEXT, 数量 INTEGER)"_s);
    st.exec(u"insert into 库存总表 values ('主库房', 1, '清泉水', 40)"_s);
    st.exec(u"insert into 员工列表 (姓名) values ('王师傅')"_s);
    st.exec(u"drop table 供货商列表"_s);
    st.exec(u"create table 供货商列表 (供货商 TEXT, 欠空桶 REAL, 未付货款 REAL)"_s);
    st.exec(u"insert into 供货商列表 values ('水厂', NULL, NULL)"_s);
    st.exec(u"drop table 来电历史记录表"_s);
    st.exec(u"create table 来电历史记录表 (编号 INTEGER PRIMARY KEY AUTOINCREMENT, 电话号码 TEXT, 来电时间 TEXT)"_s);
    st.exec(u"insert into 来电历史记录表 (电话号码, 来电时间) values ('13800000000', '2024/1/5 9:07:03')"_s);
    // The plain password "123" must become a hash that still verifies.
    st.exec(u"update 登陆 set 密码='123'"_s);
}

}  // namespace

class TestUpgrade : public QObject {
    Q_OBJECT
private slots:
    // On a new station both steps must succeed twice with nothing to report. On the file, 购物日期
    // must also be declared DATETIME.
    void runsTwiceOnANewStation()
    {
        test::TempStation st;
        for (int run = 0; run < 2; ++run) {
            QCOMPARE(upgrade::runBeforeLogin(st.db()), QString());
            QCOMPARE(upgrade::runAfterLogin(st.db()), QStringList());
        }
        if (!test::TempStation::onPostgres())
            QCOMPARE(declared(st, u"产品销售开票"_s, u"购物日期"_s), u"DATETIME"_s);
    }

    void repairsAnOlderLayout()
    {
        if (test::TempStation::onPostgres())
            QSKIP("older layouts exist only in station files; a server starts with today's");
        test::TempStation st;
        makeOlderLayout(st);
        // the order of a real start: missing columns are added when the file is opened, then login upgrades
        QString error;
        QVERIFY2(schema::ensureSchema(st.db(), &error), qPrintable(error));
        QVERIFY(upgrade::hashPlainPasswords(st.db(), &error));
        QCOMPARE(upgrade::runBeforeLogin(st.db()), QString());
        QCOMPARE(upgrade::runAfterLogin(st.db()), QStringList());

        // NULL totals became 0
        QCOMPARE(st.scalar(u"select count(*) from 客户资料 where 订水总数量 is null or 订水总金额 is null or 预付款剩余 is null or 积分 is null or 订水总次数 is null"_s).toInt(), 0);
        QCOMPARE(st.scalar(u"select 订水总金额 from 客户资料 where 客户姓名='李四'"_s).toDouble(), 12.5);
        QCOMPARE(st.scalar(u"select 欠空桶 + 未付货款 from 供货商列表"_s).toInt(), 0);
        // dates became ISO text in DATETIME columns
        QCOMPARE(declared(st, u"客户资料"_s, u"最后订水时间"_s), u"DATETIME"_s);
        QCOMPARE(st.scalar(u"select group_concat(最后订水时间, ',') from 客户资料"_s).toString(), u"2024-01-05,2024-03-09"_s);
        QCOMPARE(st.scalar(u"select 购物日期 from 产品销售开票 where id=1"_s).toString(), u"2024-01-05"_s);
        QCOMPARE(st.scalar(u"select 来电时间 from 来电历史记录表"_s).toString(), u"2024-01-05 09:07:03"_s);
        // shipped lines not fetched by the customer carry their quantity as shipped
        QCOMPARE(st.scalar(u"select group_concat(coalesce(已发数量, 'null'), ',') from 产品销售开票"_s).toString(), u"3.0,null,0.0"_s);
        // column types
        QCOMPARE(declared(st, u"库存总表"_s, u"数量"_s), u"REAL"_s);
        QCOMPARE(declared(st, u"产品销售开票"_s, u"客户编号"_s), u"INTEGER"_s);
        // typeof must report integer, which shows the stored values were converted and not just
        // the declared type.
        QCOMPARE(st.scalar(u"select typeof(客户编号) from 产品销售开票 where id=1"_s).toString(), u"integer"_s);
        QCOMPARE(declared(st, u"客户资料"_s, u"联系电话"_s), u"TEXT(50)"_s);
        // the rebuilt table keeps its indexes and never reuses an id
        QCOMPARE(st.scalar(u"select count(*) from sqlite_master where name='ix_old_number'"_s).toInt(), 1);
        st.exec(u"insert into 产品销售开票 (单据编号) values ('new')"_s);
        QCOMPARE(st.scalar(u"select id from 产品销售开票 where 单据编号='new'"_s).toInt(), 5);
        // workers, product types, bucket names
        QCOMPARE(st.scalar(u"select 一级区域 from 员工列表"_s).toString(), u"全部"_s);
        // No sales line or product type may keep the old word "水" after the upgrade.
        QCOMPARE(st.scalar(u"select count(*) from 产品销售开票 where 产品类型='水'"_s).toInt(), 0);
        QCOMPARE(st.scalar(u"select count(*) from 商品类型 where 类型='水'"_s).toInt(), 0);
        QCOMPARE(st.scalar(u"select group_concat(coalesce(空桶名称, 'null'), ',') from 产品列表"_s).toString(),
                 u"清泉水,山泉水,"_s);
        // passwords are hashes now and still verify
        const QString stored = st.scalar(u"select 密码 from 登陆"_s).toString();
        QVERIFY(passwords::isHashed(stored));
        QVERIFY(passwords::verify(u"123"_s, stored));

        // a second run changes nothing
        const QString before = dump(st);
        QCOMPARE(upgrade::runBeforeLogin(st.db()), QString());
        QCOMPARE(upgrade::runAfterLogin(st.db()), QStringList());
        QCOMPARE(dump(st), before);
    }

    // An older server's 客户编号 in the call history is a bigint. After the upgrade, 12 must still
    // read as "12", both runs must succeed, and the column must then accept the text "无".
    void bringsAnOlderServerUpToDate()
    {
        if (!test::TempStation::onPostgres())
            QSKIP("server databases made by earlier versions");
        test::TempStation st;
        // As earlier versions made it: the call history's customer number a number.
        st.exec(u"alter table 来电历史记录表 alter column 客户编号 type bigint using 客户编号::bigint"_s);
        st.exec(u"insert into 来电历史记录表 (电话号码, 客户编号) values ('13800000000', 12)"_s);
        for (int run = 0; run < 2; ++run) {
            QCOMPARE(upgrade::runBeforeLogin(st.db()), QString());
            QCOMPARE(st.rowText(u"select 客户编号 from 来电历史记录表"_s), u"12"_s);
        }
        // A caller on no customer's file is recorded now.
        st.exec(u"insert into 来电历史记录表 (电话号码, 客户编号) values ('13900000000', '无')"_s);
        QCOMPARE(st.rowText(u"select 客户编号 from 来电历史记录表 order by 编号"_s), u"12,无"_s);
    }

    // Dropping 欠桶转借表 makes one step of runBeforeLogin fail, and its error names that table. The
    // worker repair comes later in the same block, so 一级区域 stays NULL.
    void guardedBlockStopsAtTheFirstFailure()
    {
        if (test::TempStation::onPostgres())
            QSKIP("the login-time repairs are for station files; a server starts with today's layout");
        test::TempStation st;
        st.exec(u"insert into 员工列表 (姓名) values ('王师傅')"_s);
        st.exec(u"drop table 欠桶转借表"_s);
        const QString error = upgrade::runBeforeLogin(st.db());
        QVERIFY(error.contains(u"欠桶转借表"_s));
        // the worker repair comes after the failing step and waits for a later login
        QVERIFY(st.scalar(u"select 一级区域 from 员工列表"_s).isNull());
    }

    // The rows at 1.01 and 1.02 are replayed in one pass. The 1.02 insert into a missing table
    // counts as failed, while the other two run, so run is 2 and failed is 1.
    void patchTableReplay()
    {
        test::TempStation st;
        // an empty patch table runs nothing and leaves the empty level
        patches::Replayed r = patches::replay(st.db());
        QCOMPARE(r.run, 0);
        QVERIFY(st.scalar(u"select 版本号 from 版本号"_s).isNull());

        st.exec(u"insert into 命令表 (版本号, sql语句) values "
                               "(1.01, 'create table 补丁一 (a text)'), "
                               "(1.02, 'insert into 没有的表 values (1)'), "
                               "(1.02, 'insert into 补丁一 values (''x'')')"_s);
        r = patches::replay(st.db());
        QCOMPARE(r.run, 2);
        QCOMPARE(r.failed, 1);
        QCOMPARE(st.scalar(u"select count(*) from 补丁一"_s).toInt(), 1);
        // dotless writes the level without its point: 1.02 reads "102". 版本号 keeps a single row.
        QCOMPARE(patches::dotless(st.scalar(u"select 版本号 from 版本号"_s)), u"102"_s);
        QCOMPARE(st.scalar(u"select count(*) from 版本号"_s).toInt(), 1);

        // at the highest level nothing runs again
        r = patches::replay(st.db());
        QCOMPARE(r.run + r.failed, 0);
        QCOMPARE(st.scalar(u"select count(*) from 补丁一"_s).toInt(), 1);

        // a later patch runs alone
        st.exec(u"insert into 命令表 (版本号, sql语句) values (1.03, 'insert into 补丁一 values (''y'')')"_s);
        // Only the 1.03 row lies above the stored level, so exactly one statement runs.
        r = patches::replay(st.db());
        QCOMPARE(r.run, 1);
        QCOMPARE(st.scalar(u"select count(*) from 补丁一"_s).toInt(), 2);
    }
};

QTEST_GUILESS_MAIN(TestUpgrade)
#include "tst_upgrade.moc"
