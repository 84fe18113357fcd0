/*
 * Checks the sales performance figures of one seeded December against counts worked out by hand.
 * It covers salesman and delivery-worker totals, the order query with its conditions, the
 * per-product, per-worker and per-date quantities, batch changes of commission rates, and the
 * windows that show and print these figures. Each test opens a fresh TempStation and fills it with
 * seedMonth, whose four customers and eight sale lines feed every expectation. month() builds the
 * December order-date filter most queries start from. table() flattens name/amount pairs into one
 * string so a whole ordered result compares at once.
 */
#include "customers/tracking.h"
#include "finance/financecommands.h"
#include "finance/performance.h"
#include "finance/performanceforms.h"
#include "print/printing.h"
#include "support/recordingprompter.h"
#include "ui/captions.h"
#include "ui/navigator.h"
#include "stock/commission.h"
#include "support/desks.h"
#include "support/tempstation.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace wd;
using wd::test::LockingDesk;
using wd::test::RecordingPrompter;
using wd::test::TempStation;

namespace {

// Inclusive bounds: the 23:30 line of 31 December counts as December, while the 30 November and 1
// January lines fall outside.
const QDate kFirst(2026, 12, 1);
const QDate kLast(2026, 12, 31);

// December of a station with two salesmen; the rate is 0.5 a unit. Every line carries its own
// commission, and each line of an order carries the whole order's paid amount.
void seedMonth(TempStation& st)
{
    // With 0.5 a unit, each salesman's commission below is his units times 0.5; for example, 甲's 8
    // units give 4.
    st.exec(u"update 提成方式 set 业务员提成单价=0.5"_s);
    // 钱四 has an empty 业务员, so his 5 units reach no salesman. Customers 3 and 4 are the only 西区 and
    // 单位 ones, and only customer 4 lives in 四街; the batch-commission rows rely on this.
    st.exec(u"insert into 客户资料 (id,客户姓名,客户地区,小区域,客户类型,业务员,提成) values "
              "(1,'王一','东区','一街','居民','甲',1),(2,'李二','东区','二街','居民','甲',1),"
              "(3,'赵三','西区','三街','单位','乙',1),(4,'钱四','西区','四街','单位','',1)"_s);
    // Six of these lines fall in December, making five orders. Only 赵三's line has no 结算日期 and 交款完毕
    // 0; each line's 应付货款 is its 数量 times 10.
    st.exec(u"insert into 产品销售开票 (单据编号,购物日期,结算日期,客户编号,客户姓名,地址,区域,产品类型,产品名称,数量,"
              "销售单价,应付货款,实付货款,实付票数,收款方式,交款完毕,配送工,提成) values "
              // a two-line cash order of 30
              "('2026120100001','2026-12-01 09:00:00','2026-12-01',1,'王一','东区一街1号','东区','桶装水','纯净水',2,10,20,30,0,'现金',1,'张',1.0),"
              "('2026120100001','2026-12-01 09:00:00','2026-12-01',1,'王一','东区一街1号','东区','桶装水','矿泉水',1,10,10,30,0,'现金',1,'张',0.5),"
              "('2026120500001','2026-12-05 10:00:00','2026-12-05',2,'李二','东区二街2号','东区','桶装水','纯净水',4,10,40,0,4,'水票',1,'李',2.0),"
              // unpaid: no delivery commission yet, but it counts for the salesman
              "('2026121000001','2026-12-10 11:00:00',null,3,'赵三','西区三街3号','西区','桶装水','纯净水',3,10,30,0,0,'签单',0,'张',1.5),"
              "('2026121500001','2026-12-15 12:00:00','2026-12-15',4,'钱四','西区四街4号','西区','桶装水','矿泉水',5,10,50,50,0,'现金',1,'李',2.5),"
              // the month's last evening, and the days around the month
              "('2026123100001','2026-12-31 23:30:00','2026-12-31',2,'李二','东区二街2号','东区','桶装水','纯净水',1,10,10,10,0,'现金',1,'李',0.3),"
              "('2026113000001','2026-11-30 18:00:00','2026-11-30',1,'王一','东区一街1号','东区','桶装水','纯净水',10,10,100,100,0,'现金',1,'张',5),"
              "('2027010100001','2027-01-01 00:00:00','2027-01-01',3,'赵三','西区三街3号','西区','桶装水','纯净水',7,10,70,70,0,'现金',1,'张',3.5)"_s);
}

// Only the order-date condition is switched on here; tests turn on further conditions in the
// returned copy.
performance::OrderFilter month()
{
    performance::OrderFilter f;
    f.byOrderDate = true;
    f.orderFrom = kFirst;
    f.orderTo = kLast;
    return f;
}

// Pairs become 'name=value' joined by spaces in the order given, so a comparison checks the
// ordering as well as the amounts.
QString table(const QList<QPair<QString, Money>>& rows)
{
    QStringList out;
    for (const auto& [name, value] : rows)
        out << name + u"="_s + value.toString();
    return out.join(u' ');
}

}  // namespace

class TestPerformance : public QObject {
    Q_OBJECT
private slots:
    // The month counted by hand: 甲 has 王一 (3) and 李二 (5) = 8 units, 乙 has 赵三 (3, unpaid
    // too); 钱四 has no salesman. Delivery commission: the paid lines' own 提成.
    void monthAgainstHandCount()
    {
        TempStation st;
        seedMonth(st);
        QStringList salesmen;
        // 乙 is listed before 甲. 甲 = 2+1+4+1 units of 王一 and 李二, and 乙 = 赵三's 3 units, counted
        // though unpaid; both are at 0.5 a unit.
        for (const auto& t : performance::salesmanTotals(st.db(), true, kFirst, kLast))
            salesmen << t.salesman + u":"_s + t.quantity.toString() + u"/"_s + t.commission.toString();
        QCOMPARE(salesmen.join(u' '), u"乙:3/1.5 甲:8/4"_s);
        // Without the period every line ever saved counts.
        QStringList ever;
        // With no period, the November 10 units join 甲 (8+10 = 18) and the January 7 join 乙 (3+7 =
        // 10).
        for (const auto& t : performance::salesmanTotals(st.db(), false, {}, {}))
            ever << t.salesman + u":"_s + t.quantity.toString();
        QCOMPARE(ever.join(u' '), u"乙:10 甲:18"_s);

        QStringList workers;
        // Delivery totals take only paid lines. 李 = 4+5+1 units with 2.0+2.5+0.3 = 4.8. 张 = 2+1
        // with 1.0+0.5 = 1.5, and 赵三's unpaid 3 units are left out.
        for (const auto& t : commission::workerTotals(st.db(), kFirst, kLast))
            workers << t.worker + u":"_s + t.quantity.toString() + u"/"_s + t.commission.toString();
        QCOMPARE(workers.join(u' '), u"李:10/4.8 张:3/1.5"_s);

        // The order query: six lines, five orders, the two-line order's 30 counted once.
        const RowSet lines = performance::orderLines(st.db(), month());
        const RowSet orders = performance::orders(st.db(), month());
        QCOMPARE(lines.count(), 6);
        QCOMPARE(orders.count(), 5);
        // paidOnce over the lines gives 30 + 0 + 0 + 50 + 10 = 90; the two-line order adds its 30
        // only once.
        QCOMPARE(customers::paidOnce(lines).toString(), u"90"_s);
        QCOMPARE(performance::columnSum(orders, u"实付货款"_s).toString(), u"90"_s);
        QCOMPARE(performance::columnSum(orders, u"实付票数"_s).toString(), u"4"_s);
        // The line commission sums every December line, the unpaid one included:
        // 1.0+0.5+2.0+1.5+2.5+0.3 = 7.8.
        QCOMPARE(performance::columnSum(lines, u"提成"_s).toString(), u"7.8"_s);

        // The salesman's detail: his customers' lines, the order's money once.
        const RowSet detail = performance::salesmanLines(st.db(), u"甲"_s, true, kFirst, kLast);
        QCOMPARE(detail.count(), 4);
        // 甲's four lines belong to orders paying 30, 0 and 10, which gives 40.
        QCOMPARE(customers::paidOnce(detail).toString(), u"40"_s);

        // Product statistics: the most money first; per worker, most units first.
        const RowSet products = performance::productSales(st.db(), kFirst, kLast);
        // Column 1 holds units: 纯净水 2+4+3+1 = 10 for 100 of money, ahead of 矿泉水 1+5 = 6 for 60.
        QCOMPARE(products.count(), 2);
        QCOMPARE(products.value(0, 0).toString(), u"纯净水"_s);
        QCOMPARE(Money::fromDb(products.value(0, 1)).toString(), u"10"_s);
        QCOMPARE(Money::fromDb(products.value(1, 1)).toString(), u"6"_s);
        // Unlike workerTotals, this count includes 赵三's unpaid line: 张 = 2+1+3 = 6, 李 = 4+5+1 =
        // 10.
        QCOMPARE(table(performance::workerSales(st.db(), kFirst, kLast)), u"李=10 张=6"_s);
    }

    // Each row gives one condition in tick, then the expected line count, order count and
    // per-product quantities. A name part matches lines but no order. The address, signed, worker
    // and settle-date conditions leave the product quantities at the whole month's 6 and 10, while
    // cash, tickets and a whole name narrow them.
    void orderQueryConditions_data()
    {
        QTest::addColumn<QString>("tick");
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("orders");
        QTest::addColumn<QString>("products");
        QTest::newRow("name part: lines only") << u"name:王"_s << 2 << 0 << u""_s;
        QTest::newRow("whole name") << u"name:王一"_s << 2 << 1 << u"矿泉水=1 纯净水=2"_s;
        QTest::newRow("a quote is just a character") << u"name:O'Brien"_s << 0 << 0 << u""_s;
        QTest::newRow("percent matches itself") << u"name:%"_s << 0 << 0 << u""_s;
        // 二街 matches 李二's two lines, but all five December orders still come back.
        QTest::newRow("address narrows the lines only") << u"address:二街"_s << 2 << 5 << u"矿泉水=6 纯净水=10"_s;
        // The cash lines are order 2026120100001 (2+1), 钱四's 5 and the 31 December 1, so 矿泉水 = 1+5
        // and 纯净水 = 2+1.
        QTest::newRow("cash") << u"cash"_s << 4 << 3 << u"矿泉水=6 纯净水=3"_s;
        QTest::newRow("tickets") << u"tickets"_s << 1 << 1 << u"纯净水=4"_s;
        // With both payment flags set, a line must satisfy both, so nothing passes.
        QTest::newRow("cash and tickets") << u"cash+tickets"_s << 0 << 0 << u""_s;
        QTest::newRow("signed") << u"signed"_s << 1 << 1 << u"矿泉水=6 纯净水=10"_s;
        QTest::newRow("worker") << u"worker:张"_s << 3 << 2 << u"矿泉水=6 纯净水=10"_s;
        QTest::newRow("settled in the first week") << u"settled"_s << 3 << 2 << u"矿泉水=6 纯净水=10"_s;
    }
    void orderQueryConditions()
    {
        QFETCH(QString, tick);
        QFETCH(int, lines);
        QFETCH(int, orders);
        QFETCH(QString, products);
        TempStation st;
        seedMonth(st);
        performance::OrderFilter f = month();
        // This is the text after the colon; it is empty for cash, tickets, signed and settled.
        const QString value = tick.section(u':', 1);
        if (tick.startsWith(u"name"_s)) {
            f.byName = true;
            f.name = value;
        } else if (tick.startsWith(u"address"_s)) {
            f.byAddress = true;
            f.address = value;
        } else if (tick.startsWith(u"worker"_s)) {
            f.byWorker = true;
            f.worker = value;
        } else if (tick == u"settled"_s) {
            f.bySettleDate = true;
            f.settleFrom = kFirst;
            // Settle dates 1 to 7 December take order 2026120100001 (two lines) and 2026120500001,
            // giving 3 lines and 2 orders.
            f.settleTo = kFirst.addDays(6);
        }
        // contains is used, so cash+tickets sets both flags.
        f.cash = tick.contains(u"cash"_s);
        f.tickets = tick.contains(u"tickets"_s);
        f.signedCredit = tick == u"signed"_s;
        QCOMPARE(performance::orderLines(st.db(), f).count(), lines);
        QCOMPARE(performance::orders(st.db(), f).count(), orders);
        QCOMPARE(table(performance::quantityByProduct(st.db(), f)), products);
    }

    // The charts follow the order dates even with the tick clear; days group whole.
    void chartsFollowTheOrderDates()
    {
        TempStation st;
        seedMonth(st);
        performance::OrderFilter f = month();
        // With the order-date tick off, lines ignore dates and all 8 saved lines come back.
        // quantityByDate still keeps to 1 to 5 December and puts order 2026120100001's 2+1 units
        // under one day.
        f.byOrderDate = false;
        f.orderTo = kFirst.addDays(4);
        QCOMPARE(table(performance::quantityByDate(st.db(), f)), u"2026-12-01=3 2026-12-05=4"_s);
        QCOMPARE(performance::orderLines(st.db(), f).count(), 8);
    }

    // rates lists the 提成 of customers 1 to 4, then of the 单位 type row. Every customer starts at 1
    // and the type row at 0. An empty region means every customer; a type change reaches customers
    // 3 and 4 and the type row itself.
    void batchCommission_data()
    {
        QTest::addColumn<QString>("by");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("rates");  // 提成 of customers 1..4, then of the type 单位
        QTest::newRow("every customer") << u"region"_s << u""_s << u""_s << u"2"_s << u""_s << u"2 2 2 2 0"_s;
        QTest::newRow("a region") << u"region"_s << u"西区"_s << u""_s << u"0.8"_s << u""_s << u"1 1 0.8 0.8 0"_s;
        QTest::newRow("a sub-region") << u"region"_s << u"西区"_s << u"四街"_s << u"3"_s << u""_s << u"1 1 1 3 0"_s;
        QTest::newRow("letters are refused") << u"region"_s << u"西区"_s << u""_s << u"abc"_s
                                             << u"送水提成必须是数字！！"_s << u"1 1 1 1 0"_s;
        QTest::newRow("a type and the type") << u"type"_s << u"单位"_s << u""_s << u"1.5"_s << u""_s << u"1 1 1.5 1.5 1.5"_s;
        // A type with an empty rate gives no message, yet every rate stays as it was.
        QTest::newRow("a type without a rate changes nothing") << u"type"_s << u"单位"_s << u""_s << u""_s << u""_s
                                                               << u"1 1 1 1 0"_s;
        QTest::newRow("no type and no rate is refused") << u"type"_s << u""_s << u""_s << u""_s
                                                        << u"送水提成必须是数字！！"_s << u"1 1 1 1 0"_s;
    }
    void batchCommission()
    {
        QFETCH(QString, by);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, rate);
        QFETCH(QString, message);
        QFETCH(QString, rates);
        TempStation st;
        seedMonth(st);
        // This type row starts at 0, so a type change shows in the last figure of rates.
        st.exec(u"insert into 客户类型 (客户类型,提成) values ('单位',0)"_s);
        const Status s = by == u"region"_s ? performance::setRegionCommission(st.db(), first, second, rate)
                                           : performance::setTypeCommission(st.db(), first, rate);
        QCOMPARE(s.message, message);
        QStringList got;
        for (int id = 1; id <= 4; ++id)
            got << Money::fromDb(st.scalar(u"select 提成 from 客户资料 where id=%1"_s.arg(id))).toString();
        got << Money::fromDb(st.scalar(u"select 提成 from 客户类型 where 客户类型='单位'"_s)).toString();
        QCOMPARE(got.join(u' '), rates);
    }

    // The windows show the same hand count: footers count each order's money once, and the
    // printed report's "总付款数" too.
    void windowsShowTheHandCount()
    {
        TempStation st;
        seedMonth(st);
        // The window's print below is expected to land in pdf while guard lives; pdf.printed() is
        // then read back.
        RecordingPrompter prompter;
        QTemporaryDir out;
        print::PdfOutput pdf(out.path());
        print::OutputGuard guard(&pdf);

        OrderQueryWindow orders(st.db());
        orders.findChild<QCheckBox*>(u"orderDateCheck"_s)->setChecked(true);
        orders.findChild<QDateEdit*>(u"orderFrom"_s)->setDate(kFirst);
        orders.findChild<QDateEdit*>(u"orderTo"_s)->setDate(kLast);
        QVERIFY(orders.query());
        QCOMPARE(orders.orders().count(), 5);
        // The orders footer counts the two-line order's 30 once (90), while the lines footer sums
        // every line's 提成 (7.8).
        QVERIFY(orders.findChild<QLabel*>(u"ordersFooter"_s)->text().contains(u"实付货款：90"_s));
        QVERIFY(orders.findChild<QLabel*>(u"linesFooter"_s)->text().contains(u"提成：7.8"_s));
        orders.print();
        QCOMPARE(pdf.printed().size(), 1);
        const QString html = pdf.printed().first().job.html;
        QVERIFY(html.contains(u"销售报表"_s));
        QVERIFY(html.contains(u"总付款数：90.00"_s));
        // 总桶数 16 is every December line's units, 2+1+4+3+5+1, the unpaid line included.
        QVERIFY(html.contains(u"总桶数：16"_s));

        // From the board's money figure: today's money orders settled today.
        st.clock().set(QDateTime(QDate(2026, 12, 1), QTime(20, 0)));
        orders.showTodayCash();
        QCOMPARE(orders.lines().count(), 2);
        QVERIFY(!orders.findChild<QCheckBox*>(u"orderDateCheck"_s)->isChecked());

        SalesmanCommissionWindow salesmen(st.db());
        salesmen.findChild<QCheckBox*>(u"byTimeCheck"_s)->setChecked(true);
        salesmen.findChild<QDateEdit*>(u"dateFrom"_s)->setDate(kFirst);
        salesmen.findChild<QDateEdit*>(u"dateTo"_s)->setDate(kLast);
        QVERIFY(salesmen.query());
        // 11 = 甲's 8 + 乙's 3 units, and 5.5 = 4 + 1.5.
        QCOMPARE(salesmen.findChild<QLabel*>(u"summaryFooter"_s)->text(), u"合计  购买数量：11   提成：5.5"_s);
        // Row 1 is 甲 because the summary lists 乙 first.
        salesmen.showDetail(1);  // 甲
        QCOMPARE(salesmen.detail().count(), 4);
        QVERIFY(salesmen.findChild<QLabel*>(u"detailFooter"_s)->text().contains(u"实付货款：40"_s));

        // Prepared on 2 December, the window first finds nothing and says so. Once its start goes
        // back to 1 December, both products appear.
        st.clock().set(QDateTime(QDate(2026, 12, 2), QTime(9, 0)));
        ProductSalesWindow products(st.db());
        products.prepare();
        QVERIFY(!products.query());
        QCOMPARE(prompter.last(), u"没有找到符合条件的数据"_s);
        products.findChild<QDateEdit*>(u"dateFrom"_s)->setDate(kFirst);
        QVERIFY(products.query());
        QCOMPARE(products.rows().count(), 2);
    }

    // Another desk holding the lock: the change is a message and nothing changes.
    void batchCommissionWhileLocked()
    {
        TempStation st;
        seedMonth(st);
        // other holds the lock until release(), so the batch change must come back failed with a
        // message.
        LockingDesk other(st, false);
        const Status s = performance::setRegionCommission(st.db(), {}, {}, u"9"_s);
        QVERIFY(!s.ok);
        QVERIFY(!s.message.isEmpty());
        other.release();
        // Counting after the release shows that no customer took the rate 9.
        QCOMPARE(st.scalar(u"select count(*) from 客户资料 where 提成=9"_s).toInt(), 0);
    }
};

QTEST_MAIN(TestPerformance)
#include "tst_performance.moc"
