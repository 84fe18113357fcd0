/*
 * Tests the ticket bookings in wd::prepaid directly, without forms: sale, return, correction, sale
 * deletion, registration, stock-out and entry of used tickets. Each slot seeds a fresh TempStation
 * and calls the service. It then reads back customer 1's balance, the ticket stock, the money
 * ledger 费用登记表 and the tracking table 水票跟踪 with SQL. Refusals are checked by exact message and by
 * showing that no table changed. One slot runs two desks selling the same numbers at once, and
 * another has a desk holding the write lock.
 */
#include "books/tickets.h"
#include "data/sql.h"
#include "prepaid/ticketservice.h"
#include "support/desks.h"
#include "support/tempstation.h"

#include <QTest>
#include <latch>

using namespace Qt::StringLiterals;

using namespace wd;
using namespace wd::prepaid;
using wd::test::DeskThread;
using wd::test::LockingDesk;
using wd::test::TempStation;

namespace {

const QString kOperator = u"管理员"_s;

// Customer 1 王小明; 纯净水 (cost 5, ticket price 9.5) with 100 tickets in stock, 矿泉水 with 50;
// a dispenser with 10 in the first warehouse.
void seed(TempStation& st)
{
    st.exec(u"insert into 客户资料 (id,客户姓名,联系电话,联系地址,手工编码) values (1,'王小明','13912345678','东街1号','W1')"_s);
    st.exec(u"insert into 产品列表 (产品名称,产品类型,进货价,水票优惠单价) values ('纯净水','桶装水',5,9.5),('矿泉水','桶装水',6,12),"
            "('饮水机','饮水机',100,null)"_s);
    st.exec(u"insert into 水票库存表 (商品名称,数量) values ('纯净水',100),('矿泉水',50)"_s);
    // The dispenser goes into the warehouse with the lowest id, the same one
    // deletingASaleRestoresEveryBook sells from.
    st.exec(u"insert into 库存总表 (产品名称,库房名称,数量) values ('饮水机',(select 库房名称 from 库房名称 order by id limit 1),10)"_s);
}

// Sells 纯净水 at 10 per ticket to customer 1. Due is derived from the quantity while paid is passed
// in, so a mismatch makes the sale a debt.
SaleInput sale(const QString& quantity, const QString& paid)
{
    SaleInput in;
    in.customerId = 1;
    in.customerName = u"王小明"_s;
    in.address = u"东街1号"_s;
    in.product = u"纯净水"_s;
    in.unitPrice = u"10"_s;
    in.quantity = quantity;
    in.amountDue = amountDue(quantity, in.unitPrice);
    in.amountPaid = paid;
    return in;
}

QStringList range(const char* from, const char* to)
{
    // Numbers carry the prefix A. The true flag keeps the typed width, so 001 to 003 give A001,
    // A002, A003, whereas 8 with false gives A8.
    return books::ticketNumberRange(u"A"_s, QString::fromUtf8(from), QString::fromUtf8(to), true).numbers;
}

int countOf(TempStation& st, const QString& sql) { return st.scalar(sql).toInt(); }
int balance(TempStation& st, const char* product = "纯净水")
{
    // Sums customer 1's rows for the product and reads 0 when there are none; stock has no such
    // fallback.
    return countOf(st, u"select coalesce(sum(还剩数量),0) from 客户水票总表 where 客户编号=1 and 产品名称='%1'"_s.arg(QString::fromUtf8(product)));
}
int stock(TempStation& st, const char* product = "纯净水")
{
    return countOf(st, u"select 数量 from 水票库存表 where 商品名称='%1'"_s.arg(QString::fromUtf8(product)));
}
Money moneyTotal(TempStation& st) { return Money::fromDb(st.scalar(u"select sum(金额) from 费用登记表"_s)); }

}  // namespace

class TestTicketService : public QObject {
    Q_OBJECT
private slots:
    // Each event from the same starting books: the balance, the ticket stock, the money ledger and
    // the tracking rows afterwards.
    void eventsMoveEveryBook_data()
    {
        QTest::addColumn<QString>("event");       // sale, return, correction
        QTest::addColumn<int>("startBalance");    // the customer's 纯净水 before
        QTest::addColumn<QString>("count");       // bought, returned, or the corrected count
        QTest::addColumn<int>("gift");            // 纯净水 given free with a sale
        QTest::addColumn<bool>("forgive");        // the negative-balance box
        QTest::addColumn<QStringList>("numbers"); // tracked tickets
        QTest::addColumn<QString>("cash");        // paid, or paid back
        QTest::addColumn<int>("balanceAfter");
        QTest::addColumn<int>("stockAfter");
        QTest::addColumn<QString>("moneyAfter");  // the ledger's sum
        QTest::addColumn<int>("openAfter");       // tracked tickets sold and not used
        QTest::addColumn<int>("usedAfter");

        // Rows start from seed: 纯净水 stock 100, and no balance row unless startBalance is nonzero.
        const QStringList none;
        // A sale of 20 moves 20 from stock to the customer; 2 free add 2 more on each side, which
        // gives 22 and 78.
        QTest::newRow("sale") << "sale" << 0 << "20" << 0 << false << none << "200" << 20 << 80 << "200" << 0 << 0;
        QTest::newRow("book of 20, 2 free") << "sale" << 0 << "20" << 2 << false << none << "200" << 22 << 78 << "200" << 0 << 0;
        // From 3 held, 20 sold plus 2 free make 25. All 22 numbers are tracked and stay open, and
        // 180 is paid against 200 due.
        QTest::newRow("tracked, with gift") << "sale" << 3 << "20" << 2 << false << range("001", "022") << "180" << 25 << 78
                                            << "180" << 22 << 0;
        // From −1, forgiving sets the debt aside, so buying 5 leaves 5. Without it the balance is
        // −1 + 5 = 4. With a positive start the box changes nothing: 2 + 5 = 7.
        QTest::newRow("owing, forgiven") << "sale" << -1 << "5" << 0 << true << none << "50" << 5 << 95 << "50" << 0 << 0;
        QTest::newRow("owing, not forgiven") << "sale" << -1 << "5" << 0 << false << none << "50" << 4 << 95 << "50" << 0 << 0;
        QTest::newRow("holding, forgive has no effect") << "sale" << 2 << "5" << 0 << true << none << "50" << 7 << 95 << "50" << 0 << 0;
        // Returning 3 of 10 leaves 7 and puts 3 back in stock (103). Cash paid back is entered as
        // a negative amount and becomes the ledger sum.
        QTest::newRow("return, cash back") << "return" << 10 << "3" << 0 << false << none << "-15" << 7 << 103 << "-15" << 0 << 0;
        QTest::newRow("return, nothing back") << "return" << 10 << "3" << 0 << false << none << "0" << 7 << 103 << "0" << 0 << 0;
        // T1 and T2 of the three seeded tracked tickets are returned. They count as used, T3 stays
        // open, and the balance is 10 − 2 = 8.
        QTest::newRow("return, tracked") << "return" << 10 << "2" << 0 << false << QStringList{u"T1"_s, u"T2"_s} << "0" << 8
                                         << 102 << "0" << 1 << 2;
        // A correction sets the balance to the typed count, even below zero, and touches neither
        // stock nor money.
        QTest::newRow("correction down") << "correction" << 10 << "6" << 0 << false << none << "" << 6 << 100 << "0" << 0 << 0;
        QTest::newRow("correction to negative") << "correction" << 0 << "-2" << 0 << false << none << "" << -2 << 100 << "0" << 0 << 0;
    }
    void eventsMoveEveryBook()
    {
        QFETCH(QString, event);
        QFETCH(int, startBalance);
        QFETCH(QString, count);
        QFETCH(int, gift);
        QFETCH(bool, forgive);
        QFETCH(QStringList, numbers);
        QFETCH(QString, cash);

        TempStation st;
        seed(st);
        // A balance row is written only for a nonzero start, so rows starting at zero begin
        // without one.
        if (startBalance != 0)
            st.exec(u"insert into 客户水票总表 (客户编号,客户名称,产品名称,还剩数量) values (1,'王小明','纯净水',%1)"_s.arg(startBalance));
        // A tracked return needs open tickets for customer 1 to take back, so three are seeded.
        if (event == u"return"_s && !numbers.isEmpty())
            st.exec(u"insert into 水票跟踪 (水票号码,购买人,购买人编号,产品名称) values ('T1','王小明',1,'纯净水'),"
                    "('T2','王小明',1,'纯净水'),('T3','王小明',1,'纯净水')"_s);

        Status s;
        if (event == u"sale"_s) {
            SaleInput in = sale(count, cash);
            in.giftTickets = gift > 0;
            in.giftProduct = u"纯净水"_s;
            in.giftCount = QString::number(gift);
            in.forgiveNegative = forgive;
            in.tracking = !numbers.isEmpty();
            in.numbers = numbers;
            const SaleCheck check = checkSale(st.db(), in);
            QVERIFY2(check.status.ok, qPrintable(check.status.message));
            // When paid differs from due, the confirmation warns that a debt record will follow;
            // otherwise it only asks to continue.
            QCOMPARE(check.confirmText, cash == in.amountDue ? u"确实要继续吗？"_s
                                                             : u"应付货款和实付货款不等，将产生销售销售欠款记录，产生欠款记录后，必须进行归还操作"_s);
            const SaleDone done = sellTickets(st.db(), in, kOperator);
            s = done.status;
            // Exactly one sale row carries the returned sale number together with the gift count.
            QCOMPARE(countOf(st, u"select count(*) from 水票销售明细 where 时间编号='%1' and 赠送水票数量=%2"_s.arg(done.saleNumber).arg(gift)), 1);
            // Profit: paid less the cost of every ticket handed over.
            QCOMPARE(Money::fromDb(st.scalar(u"select 利润 from 水票销售明细"_s)),
                     *Money::parse(cash) - Money::fromYuan(5).times(count.toInt() + gift));
        } else if (event == u"return"_s) {
            ReturnInput in{1, u"王小明"_s, u"13912345678"_s, u"东街1号"_s, u"纯净水"_s, count, cash, u"张三"_s,
                           !numbers.isEmpty(), numbers};
            s = returnTickets(st.db(), in, kOperator);
            // The return row is stamped with the station clock's date and time.
            QCOMPARE(countOf(st, u"select count(*) from 水票回收表 where 客户编号=1 and 回收数量=%1 and 日期='2026-12-12' and 时间='09:30:00'"_s.arg(count)), 1);
            // Every return writes one expense row named 水票回收 with no document number, even when
            // nothing is paid back.
            QCOMPARE(countOf(st, u"select count(*) from 费用登记表 where 资金名称='水票回收' and 资金类型='支出' and 单据编号 is null"_s), 1);
        } else {
            s = correctBalance(st.db(), {1, u"王小明"_s, u"纯净水"_s, startBalance, count, u"盘点"_s});
            // The correction records the old balance, the new count and the reason 盘点.
            QCOMPARE(countOf(st, u"select count(*) from 水票数量修改记录 where 还剩数量=%1 and 修改后数量=%2 and 修改原因='盘点'"_s.arg(startBalance).arg(count)), 1);
        }
        QVERIFY2(s.ok, qPrintable(s.message));

        // QTEST compares against the named column of the current data row.
        QTEST(balance(st), "balanceAfter");
        QTEST(stock(st), "stockAfter");
        QFETCH(QString, moneyAfter);
        QCOMPARE(moneyTotal(st), *Money::parse(moneyAfter));
        QTEST(countOf(st, u"select count(*) from 水票跟踪 where 消费时间 is null"_s), "openAfter");
        QTEST(countOf(st, u"select count(*) from 水票跟踪 where 消费时间 is not null"_s), "usedAfter");
    }

    void deletingASaleRestoresEveryBook()
    {
        TempStation st;
        seed(st);
        // Customer 1 holds 4 矿泉水 before the sale.
        st.exec(u"insert into 客户水票总表 (客户编号,客户名称,产品名称,还剩数量) values (1,'王小明','矿泉水',4)"_s);
        SaleInput in = sale(u"3"_s, u"30"_s);
        in.giftTickets = true;
        in.giftProduct = u"矿泉水"_s;
        in.giftCount = u"2"_s;
        // Alongside the 2 free 矿泉水, one dispenser leaves the first warehouse.
        in.giftDispenser = true;
        in.dispenser = u"饮水机"_s;
        in.dispenserCount = u"1"_s;
        in.warehouse = st.scalar(u"select 库房名称 from 库房名称 order by id limit 1"_s).toString();
        const SaleDone done = sellTickets(st.db(), in, kOperator);
        QVERIFY2(done.status.ok, qPrintable(done.status.message));
        // The gift moves 矿泉水 from 4 to 6 held and from 50 to 48 in stock, and the dispenser stock
        // goes from 10 to 9.
        QCOMPARE(balance(st, "矿泉水"), 6);
        QCOMPARE(stock(st, "矿泉水"), 48);
        QCOMPARE(countOf(st, u"select 数量 from 库存总表 where 产品名称='饮水机'"_s), 9);
        // Another sale of the same customer stays as it is.
        QVERIFY(sellTickets(st.db(), sale(u"1"_s, u"10"_s), kOperator).status.ok);
        // The customer is renamed: the tracked tickets still go with the sale.
        st.exec(u"insert into 水票跟踪 (水票号码,购买人,购买人编号,销售编号) values ('Z1','旧名',1,'%1')"_s.arg(done.saleNumber));

        // deleteSale takes the row id, which is looked up here by the sale number.
        const qint64 id = st.scalar(u"select id from 水票销售明细 where 时间编号='%1'"_s.arg(done.saleNumber)).toLongLong();
        QVERIFY(deleteSale(st.db(), id).ok);
        // Everything returns except the kept sale's effects: 纯净水 1 held and 99 in stock, 矿泉水 4 and
        // 50, dispenser 10. The ledger keeps only the kept sale's 10, and Z1 is gone.
        QCOMPARE(balance(st), 1);
        QCOMPARE(stock(st), 99);
        QCOMPARE(balance(st, "矿泉水"), 4);
        QCOMPARE(stock(st, "矿泉水"), 50);
        QCOMPARE(countOf(st, u"select 数量 from 库存总表 where 产品名称='饮水机'"_s), 10);
        QCOMPARE(moneyTotal(st), Money::fromYuan(10));
        QCOMPARE(countOf(st, u"select count(*) from 水票跟踪"_s), 0);
        QCOMPARE(countOf(st, u"select count(*) from 水票销售明细"_s), 1);

        // Older rows without a number, and sales whose debt was partly repaid, stay.
        st.exec(u"insert into 水票销售明细 (客户编号,商品名称,购买数量) values (1,'纯净水',1)"_s);
        const qint64 old = st.scalar(u"select max(id) from 水票销售明细"_s).toLongLong();
        QCOMPARE(deleteSale(st.db(), old).message, u"该数据为老数据，无法删除！！"_s);
        const qint64 other = st.scalar(u"select min(id) from 水票销售明细"_s).toLongLong();
        // A repayment row whose 单据编号 is the kept sale's id blocks that sale's deletion.
        st.exec(u"insert into 费用登记表 (资金名称,金额,单据编号) values ('水票销售签单还款',5,'%1')"_s.arg(other));
        QCOMPARE(deleteSale(st.db(), other).message, u"该水票销售已有签单还款记录，不能删除！！"_s);
        QCOMPARE(countOf(st, u"select count(*) from 水票销售明细"_s), 2);
    }

    void typedValuesAreRefusedBeforeAnythingIsWritten_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("quantity text") << "quantity" << "abc" << "购买数量必须是正整数！！";
        QTest::newRow("quantity negative") << "quantity" << "-3" << "购买数量必须是正整数！！";
        QTest::newRow("quantity decimal") << "quantity" << "2.5" << "购买数量必须是正整数！！";
        QTest::newRow("paid text") << "paid" << "1.2.3" << "实付金额必须是数字！！";
        QTest::newRow("paid empty") << "paid" << "" << "请填写实付金额！！";
        QTest::newRow("gift count") << "gift" << "x" << "赠送水票数量必须是0或正整数！！";
        // Two numbers are given for three tickets. In the next row, three entries that repeat A1
        // draw the same count message.
        QTest::newRow("numbers short") << "numbers" << "A1,A2" << "水票销售数量+赠送数量不等于水票跟踪数量";
        QTest::newRow("numbers repeated") << "numbers" << "A1,A1,A2" << "水票销售数量+赠送数量不等于水票跟踪数量";
    }
    void typedValuesAreRefusedBeforeAnythingIsWritten()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        TempStation st;
        seed(st);
        SaleInput in = sale(u"3"_s, u"30"_s);
        if (field == u"quantity"_s)
            in.quantity = value;
        else if (field == u"paid"_s)
            in.amountPaid = value;
        else if (field == u"gift"_s) {
            in.giftTickets = true;
            in.giftProduct = u"纯净水"_s;
            in.giftCount = value;
        } else {
            in.tracking = true;
            in.numbers = value.split(u',');
        }
        // checkSale and sellTickets give the same message, and sellTickets writes nothing.
        QTEST(checkSale(st.db(), in).status.message, "message");
        QTEST(sellTickets(st.db(), in, kOperator).status.message, "message");
        for (const char* table : {"水票销售明细", "客户水票总表", "费用登记表", "水票跟踪"})
            QCOMPARE(countOf(st, u"select count(*) from %1"_s.arg(QString::fromUtf8(table))), 0);
        QCOMPARE(stock(st), 100);

        ReturnInput back{1, u"王小明"_s, {}, {}, u"纯净水"_s, u"2"_s, u"5"_s, {}, false, {}};
        // A return with cash 5 is refused, since cash paid back must be a negative number.
        QCOMPARE(returnTickets(st.db(), back, kOperator).message, u"返还现金金额请填写负数"_s);
        back.cash = u"-1"_s;
        back.count = u"two"_s;
        QCOMPARE(returnTickets(st.db(), back, kOperator).message, u"回收数量必须是正整数！！"_s);
        // A correction to 7.5 is refused because it is not an integer.
        QCOMPARE(correctBalance(st.db(), {1, u"王小明"_s, u"纯净水"_s, 0, u"7.5"_s, {}}).message, u"修改后数量必须是整数！！"_s);
        QCOMPARE(countOf(st, u"select count(*) from 水票回收表"_s) + countOf(st, u"select count(*) from 水票数量修改记录"_s), 0);
    }

    void aNumberedRangeOverlappingTicketsOutIsRefused()
    {
        TempStation st;
        seed(st);
        // The width flag keeps 008 to 011 at three digits, while without it 8 to 11 gives A8 to
        // A11. A reversed range is empty. A missing end, non-integers and more than 10000 numbers
        // are refused, each with its reason.
        QCOMPARE(range("008", "011"), QStringList({u"A008"_s, u"A009"_s, u"A010"_s, u"A011"_s}));
        QCOMPARE(books::ticketNumberRange(u"A"_s, u"8"_s, u"11"_s, false).numbers, QStringList({u"A8"_s, u"A9"_s, u"A10"_s, u"A11"_s}));
        QVERIFY(books::ticketNumberRange(u"A"_s, u"9"_s, u"8"_s, true).numbers.isEmpty());
        QCOMPARE(books::ticketNumberRange(u"A"_s, u"1"_s, {}, true).refusal, u"请填写起始号码和结束号码"_s);
        QCOMPARE(books::ticketNumberRange(u"A"_s, u"1x"_s, u"5"_s, true).refusal, u"起始号码和结束号码必须是整数！！"_s);
        QCOMPARE(books::ticketNumberRange(u"A"_s, u"1"_s, u"20000"_s, true).refusal, u"一次最多添加10000个水票号码！！"_s);

        SaleInput first = sale(u"5"_s, u"50"_s);
        first.tracking = true;
        first.numbers = range("001", "005");
        QVERIFY(sellTickets(st.db(), first, kOperator).status.ok);

        SaleInput second = sale(u"5"_s, u"50"_s);
        second.tracking = true;
        second.numbers = range("004", "008");
        // The clash is reported at A004, the first number already out, and none of the second sale
        // is written.
        QCOMPARE(sellTickets(st.db(), second, kOperator).status.message, u"水票编号：A004已经售出且未使用，不能重复销售！！"_s);
        QCOMPARE(countOf(st, u"select count(*) from 水票跟踪"_s), 5);
        QCOMPARE(balance(st), 5);
        QCOMPARE(countOf(st, u"select count(*) from 水票销售明细"_s), 1);

        // Once used, a number may go out again (the station recycles its tickets).
        st.exec(u"update 水票跟踪 set 消费时间='2026-12-12 10:00:00' where 水票号码 in ('A004','A005')"_s);
        second.numbers = range("004", "008");
        QVERIFY(sellTickets(st.db(), second, kOperator).status.ok);
    }

    void twoDesksSellingOneNumberedTicketSellItOnce()
    {
        TempStation st;
        seed(st);
        constexpr int kRounds = 5;
        // Each desk appends only to its own list, so the two threads never write the same list.
        QList<SaleDone> results[2];
        {
            // The latch holds both threads until each has arrived, so their loops start together.
            std::latch start(2);
            auto desk = [&](int which) {
                // which is captured by value because the inner lambda outlives the call to desk.
                // results and start are shared by reference.
                return [&, which](QSqlDatabase db) {
                    start.arrive_and_wait();
                    for (int i = 0; i < kRounds; ++i) {
                        SaleInput in = sale(u"1"_s, u"10"_s);
                        in.tracking = true;
                        in.numbers = {u"B%1"_s.arg(i)};
                        results[which] << sellTickets(db, in, kOperator);
                    }
                };
            };
            DeskThread a(st, u"desk-a"_s, desk(0));
            DeskThread b(st, u"desk-b"_s, desk(1));
        }
        for (int i = 0; i < kRounds; ++i) {
            const Status& x = results[0].at(i).status;
            const Status& y = results[1].at(i).status;
            // Different ok values mean that exactly one of each pair went through.
            QVERIFY2(x.ok != y.ok, qPrintable(x.message + u" | "_s + y.message));
            QCOMPARE((x.ok ? y : x).message, u"水票编号：B%1已经售出且未使用，不能重复销售！！"_s.arg(i));
        }
        QCOMPARE(countOf(st, u"select count(*) from 水票跟踪"_s), kRounds);
        QCOMPARE(countOf(st, u"select count(distinct 水票号码) from 水票跟踪"_s), kRounds);
        // Five one-ticket sales at 10 each: balance 5, stock 95, money 50.
        QCOMPARE(balance(st), kRounds);
        QCOMPARE(stock(st), 100 - kRounds);
        QCOMPARE(moneyTotal(st), Money::fromYuan(10 * kRounds));
    }

    void aDeskHoldingTheWriteLockLeavesTheBooksAsTheyWere()
    {
        TempStation st;
        seed(st);
        st.exec(u"insert into 水票跟踪 (水票号码,购买人,购买人编号,产品名称) values ('T1','王小明',1,'纯净水')"_s);
        // The lock stays held across all five calls below, each of which writes to different
        // tables.
        LockingDesk other(st, false);
        const SaleDone sold = sellTickets(st.db(), sale(u"2"_s, u"20"_s), kOperator);
        QVERIFY(!sold.status.ok);
        QVERIFY(sold.status.message.startsWith(u"录入失败，错误原因："_s));
        QVERIFY(!returnTickets(st.db(), {1, u"王小明"_s, {}, {}, u"纯净水"_s, u"1"_s, u"0"_s, {}, true, {u"T1"_s}}, kOperator).ok);
        QVERIFY(!correctBalance(st.db(), {1, u"王小明"_s, u"纯净水"_s, 0, u"3"_s, {}}).ok);
        QVERIFY(!enterUsedTicket(st.db(), {u"T1"_s, u"王小明"_s, {}, u"张三"_s, QDate(2026, 12, 12)}).ok);
        QVERIFY(!registerTickets(st.db(), {u"纯净水"_s, u"9.5"_s, u"10"_s, u"95"_s, u"A"_s, u"001"_s, true}).status.ok);
        // After release every table is still empty, T1 is still open and stock is still 100.
        other.release();
        for (const char* table : {"水票销售明细", "客户水票总表", "费用登记表", "水票回收表", "水票数量修改记录", "水票登记表"})
            QCOMPARE(countOf(st, u"select count(*) from %1"_s.arg(QString::fromUtf8(table))), 0);
        QCOMPARE(countOf(st, u"select count(*) from 水票跟踪 where 消费时间 is null"_s), 1);
        QCOMPARE(stock(st), 100);
    }

    void registrationNumbersAndStock()
    {
        TempStation st;
        seed(st);
        // Three tickets from 0098 give A0098 to A0100 and lift stock from 100 to 103.
        const Registered r = registerTickets(st.db(), {u"纯净水"_s, u"9.5"_s, u"3"_s, u"28.5"_s, u"A"_s, u"0098"_s, true});
        QVERIFY2(r.status.ok, qPrintable(r.status.message));
        QCOMPARE(r.numbers, QStringList({u"A0098"_s, u"A0099"_s, u"A0100"_s}));
        QCOMPARE(stock(st), 103);
        // The print scratch table receives the numbers, and 起始号码 keeps its leading zeros.
        QCOMPARE(st.scalar(u"select group_concat(号码) from 水票打印临时表"_s).toString(), u"A0098,A0099,A0100"_s);
        QCOMPARE(st.scalar(u"select 起始号码 from 水票登记表"_s).toString(), u"0098"_s);
        // A product without a stock row gets one; without printing the scratch table stays.
        QVERIFY(registerTickets(st.db(), {u"新水票"_s, u"1"_s, u"7"_s, u"7"_s, {}, u"1234567890"_s, false}).status.ok);
        QCOMPARE(stock(st, "新水票"), 7);
        // The scratch table still holds the three numbers from the first registration.
        QCOMPARE(countOf(st, u"select count(*) from 水票打印临时表"_s), 3);
        // An 11-digit start is refused. 9999999999 plus a second ticket would need 11 digits,
        // which is refused as well.
        QCOMPARE(registerTickets(st.db(), {u"纯净水"_s, u"1"_s, u"1"_s, u"1"_s, {}, u"12345678901"_s, false}).status.message,
                 u"起始水票号码必须是10位以内的数字"_s);
        QCOMPARE(registerTickets(st.db(), {u"纯净水"_s, u"1"_s, u"2"_s, u"2"_s, {}, u"9999999999"_s, false}).status.message,
                 u"水票号码超过了10位数字，请减少登记数量或者改小起始号码"_s);
        // 9.5 × 3 = 28.5.
        QCOMPARE(registrationAmount(u"9.5"_s, u"3"_s), u"28.5"_s);

        // Taking 60 out of 50 succeeds with an empty message and leaves −10, so ticket stock may
        // go negative.
        QCOMPARE(takeTicketsOut(st.db(), u"矿泉水"_s, u"60"_s).message, QString());
        QCOMPARE(stock(st, "矿泉水"), -10);
        QCOMPARE(takeTicketsOut(st.db(), u"无此票"_s, u"1"_s).message, u"没有找到该水票库存"_s);
        QCOMPARE(takeTicketsOut(st.db(), u"矿泉水"_s, u"-1"_s).message, u"出库数量必须是正整数！！"_s);
        // Only the successful take-out wrote a row.
        QCOMPARE(countOf(st, u"select count(*) from 水票出库表"_s), 1);
        // The rows are 纯净水, 矿泉水 and 新水票.
        QCOMPARE(stockRows(st.db()).count(), 3);
    }

    void aUsedTicketEnteredByHandChargesItsBuyer()
    {
        TempStation st;
        seed(st);
        // C1 is tracked as sold to customer 1, for 矿泉水.
        st.exec(u"insert into 水票跟踪 (水票号码,购买人,购买人编号,购买人地址,产品名称) values ('C1','王小明',1,'东街1号','矿泉水')"_s);
        const auto t = openTicket(st.db(), u"C1"_s);
        QVERIFY(t);
        QCOMPARE(t->buyer, u"王小明"_s);
        // The ticket was used by 李四, but it is charged to its buyer: customer 1, who holds no 矿泉水,
        // goes to −1.
        QVERIFY(enterUsedTicket(st.db(), {u"C1"_s, u"李四"_s, u"西街2号"_s, u"张三"_s, QDate(2026, 12, 11)}).ok);
        QCOMPARE(balance(st, "矿泉水"), -1);
        QCOMPARE(countOf(st, u"select count(*) from 水票跟踪 where 消费人='李四' and 收票人='张三' and 消费时间 like '2026-12-11%'"_s), 1);
        // Entering C1 again is refused because it is already used.
        QCOMPARE(enterUsedTicket(st.db(), {u"C1"_s, u"李四"_s, {}, {}, QDate(2026, 12, 11)}).message,
                 u"该水票没有进行跟踪登记，或者已经被使用过！！"_s);
        // A blank number is refused, and the buyer's balance stays at −1.
        QCOMPARE(enterUsedTicket(st.db(), {u" "_s, {}, {}, {}, QDate(2026, 12, 11)}).message, u"请输入水票号码"_s);
        QCOMPARE(balance(st, "矿泉水"), -1);
    }
};

QTEST_MAIN(TestTicketService)
#include "tst_ticketservice.moc"
