// Emptying the station by group and deleting old orders.

#include "maintenance/initialisation.h"
#include "support/desks.h"
#include "support/tempstation.h"

#include <QSqlQuery>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace wd;
using namespace wd::maintenance;

namespace {

// One row in a table of every group, and a customer whose totals the orders made.
void seed(test::TempStation& ts)
{
    // Runs each insert through the test station. The customer is the first row, so it gets id 1,
    // and the order line and the prepayment both point at 客户编号 1. The narrow literals hold Chinese
    // text and are read as UTF-8. The customer's totals 5, 60 and 6 are what clearing the orders
    // must set back to zero. The 登陆 row lets every case check that operators survive.
    for (const char* sql : {
             "insert into 区域 (区域) values ('东区')",
             "insert into 客户资料 (客户姓名, 订水总数量, 订水总金额, 积分, 最后订水时间) values ('老王', 5, 60, 6, '2026-12-01')",
             "insert into 产品列表 (产品名称) values ('桶装水')",
             "insert into 产品销售开票 (单据编号, 客户编号, 产品名称, 数量, 购物日期) values ('202612010001', 1, '桶装水', 5, '2026-12-01')",
             "insert into 预付款流水帐 (客户编号, 充值金额) values (1, 100)",
             "insert into 库存总表 (库房名称, 产品名称, 数量) values ('本店', '桶装水', 40)",
             "insert into 费用登记表 (资金名称, 金额, 时间) values ('其他', 10, '2026-12-01 10:00:00')",
             "insert into 登陆 (用户, right1) values ('小李', '1')",
         })
        ts.exec(QString::fromUtf8(sql));
}

// The table name is pasted into the SQL, so only the fixed table names of these tests are passed
// here.
qint64 rows(test::TempStation& ts, const QString& table)
{
    return ts.scalar(u"select count(*) from "_s + table).toLongLong();
}

}  // namespace

class TestInitialisation : public QObject {
    Q_OBJECT
private slots:
    void clearingOneGroupLeavesTheOthers_data();
    void clearingOneGroupLeavesTheOthers();
    void clearingIsAllOrNothing();
    void oldOrdersByWholeDaysEitherWayRound();
    void openingFigures();
};

// Each row switches on exactly one group. It names the tables that group must empty and the tables
// that must still have their seeded row. 区域 is cleared with the customers, not with the business
// tables.
void TestInitialisation::clearingOneGroupLeavesTheOthers_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<QStringList>("emptied");
    QTest::addColumn<QStringList>("kept");
    QTest::newRow("customers") << "customers" << QStringList{"区域", "客户资料"}
                               << QStringList{"产品列表", "产品销售开票", "预付款流水帐", "库存总表", "费用登记表"};
    QTest::newRow("products") << "products" << QStringList{"产品列表"}
                              << QStringList{"客户资料", "产品销售开票", "库存总表", "费用登记表", "区域"};
    QTest::newRow("orders") << "orders" << QStringList{"产品销售开票", "预付款流水帐"}
                            << QStringList{"客户资料", "产品列表", "库存总表", "费用登记表", "区域"};
    QTest::newRow("business") << "business" << QStringList{"库存总表", "费用登记表"}
                              << QStringList{"客户资料", "产品列表", "产品销售开票", "预付款流水帐", "区域"};
}

// The 登陆 count is taken before clearing and compared after it. Whichever group is cleared, the
// operators must stay.
void TestInitialisation::clearingOneGroupLeavesTheOthers()
{
    QFETCH(QString, group);
    QFETCH(QStringList, emptied);
    QFETCH(QStringList, kept);
    test::TempStation ts;
    seed(ts);
    const qint64 operators = rows(ts, u"登陆"_s);
    ClearGroups g;
    // The row's group string equals exactly one of the four names, so exactly one flag is true.
    g.customers = group == u"customers"_s;
    g.products = group == u"products"_s;
    g.orders = group == u"orders"_s;
    g.business = group == u"business"_s;
    const Status s = clearData(ts.db(), g);
    QVERIFY2(s, qPrintable(s.message));
    for (const QString& t : emptied)
        QVERIFY2(rows(ts, t) == 0, qPrintable(t));
    for (const QString& t : kept)
        QVERIFY2(rows(ts, t) > 0, qPrintable(t));
    QCOMPARE(rows(ts, u"登陆"_s), operators);
    // Clearing orders keeps the customer but starts the totals again. The seeded 5 + 60 + 6 = 71
    // must become 0, and the last order time must be null.
    if (g.orders) {
        // The customers stay with their totals started again.
        QCOMPARE(ts.scalar(u"select 订水总数量 + 订水总金额 + 积分 from 客户资料"_s).toInt(), 0);
        QVERIFY(ts.scalar(u"select 最后订水时间 from 客户资料"_s).isNull());
    }
    // After the customers are cleared, the next customer must get id 2, not 1. Counting goes on
    // from the deleted row.
    if (g.customers) {
        // Numbers go on: ledgers that stay may still name the old customer 1.
        ts.exec(u"insert into 客户资料 (客户姓名) values ('新客户')"_s);
        QCOMPARE(ts.scalar(u"select max(id) from 客户资料"_s).toInt(), 2);
    }
}

// All four groups are cleared while another desk holds the write lock. clearData must fail with a
// message, and every seeded table must still have its row. Nothing is cleared in part.
void TestInitialisation::clearingIsAllOrNothing()
{
    test::TempStation ts;
    seed(ts);
    // Another desk holds the write lock: nothing at all is cleared, and the failure is told.
    test::LockingDesk other(ts, false);
    ClearGroups g;
    g.customers = g.products = g.orders = g.business = true;
    const Status s = clearData(ts.db(), g);
    QVERIFY(!s);
    QVERIFY(!s.message.isEmpty());
    // The other desk lets go of its lock before the row counts are read.
    other.release();
    for (const char* t : {"区域", "客户资料", "产品列表", "产品销售开票", "库存总表", "费用登记表"})
        QVERIFY2(rows(ts, QString::fromUtf8(t)) > 0, t);
}

// Each of the five days gets one order line and one ledger row at 23:30. The ledger time checks
// that the upper bound covers the whole day. The bounds are given later date first, and they still
// count as a range with both ends included.
void TestInitialisation::oldOrdersByWholeDaysEitherWayRound()
{
    test::TempStation ts;
    for (const char* day : {"2024-12-11", "2024-12-12", "2025-06-01", "2025-12-12", "2025-12-13"}) {
        ts.exec(u"insert into 产品销售开票 (单据编号, 购物日期) values ('x', '%1')"_s.arg(QString::fromUtf8(day)));
        ts.exec(u"insert into 费用登记表 (资金名称, 时间) values ('其他', '%1 23:30:00')"_s.arg(QString::fromUtf8(day)));
    }
    // The form's presets: "从" a year ago, "到" two years ago.
    const DeletedOrders d = deleteOldOrders(ts.db(), QDate(2025, 12, 12), QDate(2024, 12, 12), true);
    QVERIFY(d.status);
    // The middle three of the five days fall inside the range, so three order lines and three
    // ledger rows go. The days just before and just after stay.
    QCOMPARE(d.lines, 3);
    QCOMPARE(d.ledger, 3);
    QCOMPARE(ts.scalar(u"select group_concat(购物日期) from 产品销售开票"_s).toString(), u"2024-12-11,2025-12-13"_s);
    QCOMPARE(ts.scalar(u"select count(*) from 费用登记表"_s).toInt(), 2);
    // Without the ledger only the order lines go.
    QCOMPARE(deleteOldOrders(ts.db(), QDate(2024, 1, 1), QDate(2024, 12, 31), false).lines, 1);
    QCOMPARE(ts.scalar(u"select count(*) from 费用登记表"_s).toInt(), 2);
}

// addOpening writes a stock row whose 产品编号 is the product's id. changeOpening takes the value the
// form showed and the new one. It saves only while the stored value still equals the shown one: 30
// to 25 succeeds, and a second change that still claims 30 is refused because 25 is stored.
void TestInitialisation::openingFigures()
{
    test::TempStation ts;
    ts.exec(u"insert into 产品列表 (产品名称) values ('桶装水')"_s);
    QVERIFY(addOpening(ts.db(), OpeningBook::Stock, u"本店"_s, u"桶装水"_s, u"30"_s));
    QCOMPARE(ts.scalar(u"select 数量 from 库存总表 where 库房名称='本店' and 产品名称='桶装水'"_s).toInt(), 30);
    QCOMPARE(ts.scalar(u"select 产品编号 from 库存总表 where 产品名称='桶装水'"_s).toInt(),
             ts.scalar(u"select id from 产品列表 where 产品名称='桶装水'"_s).toInt());
    // A change saves only over what the form showed.
    QVERIFY(changeOpening(ts.db(), OpeningBook::Stock, u"本店"_s, u"桶装水"_s, u"30"_s, u"25"_s));
    QVERIFY(!changeOpening(ts.db(), OpeningBook::Stock, u"本店"_s, u"桶装水"_s, u"30"_s, u"20"_s));
    QCOMPARE(ts.scalar(u"select 数量 from 库存总表"_s).toInt(), 25);

    // Bucket openings must be whole numbers, so 2.5 is refused. Text that is not a number gets a
    // different message.
    const Status notWhole = addOpening(ts.db(), OpeningBook::Buckets, u"本店"_s, u"桶装水"_s, u"2.5"_s);
    QCOMPARE(notWhole.message, u"数量必须是整数！！"_s);
    QCOMPARE(addOpening(ts.db(), OpeningBook::Stock, u"本店"_s, u"桶装水"_s, u"三十"_s).message, u"数量必须是数字！！"_s);
    QVERIFY(addOpening(ts.db(), OpeningBook::Buckets, u"本店"_s, u"桶装水"_s, u"12"_s));
    QCOMPARE(ts.scalar(u"select 数量 from 空桶库存表"_s).toInt(), 12);

    ts.exec(u"insert into 客户资料 (客户姓名, 联系电话, 客户地区, 联系地址) values ('老王', '139', '东区', '一号楼')"_s);
    // The customer is looked up by its id given as text. The inserted customer is the first row,
    // so its id is 1.
    const std::optional<OpeningCredit> c = customerForCredit(ts.db(), u"1"_s);
    QVERIFY(c);
    OpeningCredit line = *c;
    line.date = u"2008-01-01"_s;
    line.product = u"桶装水"_s;
    line.count = u"3"_s;
    line.price = u"12"_s;
    // The credit line becomes a row in 产品销售开票. It is paid by 签单, it copies the customer's name and
    // address, its 签单数 equals the count 3, and 交款完毕 is 0.
    QVERIFY(saveOpeningCredit(ts.db(), 0, line));
    QSqlQuery q(ts.db());
    QVERIFY(q.exec(u"select 收款方式, 客户姓名, 地址, 签单数, 交款完毕 from 产品销售开票"_s) && q.next());
    QCOMPARE(q.value(0).toString() + q.value(1).toString() + q.value(2).toString(), u"签单老王一号楼"_s);
    QCOMPARE(q.value(3).toDouble(), 3.0);
    QCOMPARE(q.value(4).toInt(), 0);
    // The select is finished so that it is no longer active while the next save runs.
    q.finish();
    // The date must be exactly 10 characters long. "2008-1-1" has 8, so it is refused with the
    // format message.
    line.date = u"2008-1-1"_s;
    QCOMPARE(saveOpeningCredit(ts.db(), 0, line).message, u"日期格式必须为10位长度，如2008-01-01！！"_s);
}

QTEST_MAIN(TestInitialisation)
#include "tst_initialisation.moc"
