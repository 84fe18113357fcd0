/*
 * Checks that the prepaid-card, prepaid-money and points bookings move every book together and
 * that their undos restore them. Each slot builds its own BooksStation and books through prepaid::
 * or customers:: calls. It then reads the tables back with SQL. books_ folds every figure these
 * bookings touch into one line, so one QCOMPARE checks card units, prepaid money, points, record
 * rows and the money ledger at once. topUp and redemption build inputs for 王五 and 纯净水. Most slots
 * end by requiring s.findings() to be empty. Two slots run a second desk against the same station:
 * one tops up at the same time, one holds the write lock.
 */
#include "customers/points.h"
#include "orders/booksfixture.h"
#include "prepaid/cards.h"
#include "prepaid/ticketservice.h"
#include "support/desks.h"

#include <QTest>
#include <atomic>

using namespace Qt::StringLiterals;

using namespace wd;
using wd::test::BooksStation;

namespace {

const QString kOp = u"管理员"_s;

// What a card, deposit or redemption moves for 王五, as one line: card units of 纯净水, prepaid
// money, points, top-up / deposit / redemption rows, and the money ledger (sum/rows).
QString books_(const BooksStation& s)
{
    // Eight subselects in a fixed order are read as one row joined with | and split back.
    // v[0]..v[7] feed %1..%8 below, so adding a figure means changing both lists. The ledger sum
    // is coalesced to 0 so an empty 费用登记表 reads 0 rather than an empty field.
    const QStringList v =
        s.st.rowText(u"select (select 还剩数量 from 客户水卡总表 where 客户编号=%1 and 产品名称='纯净水'),"
                     "(select 预付款剩余 from 客户资料 where id=%1),(select 积分 from 客户资料 where id=%1),"
                     "(select count(*) from 水卡销售明细),(select count(*) from 预付款流水帐),(select count(*) from 积分兑换记录),"
                     "coalesce((select sum(金额) from 费用登记表),0),(select count(*) from 费用登记表)"_s.arg(s.wang),
                     u"|"_s)
            .split(u'|');
    // From the fixture's starting books this reads card 50 prepaid 50 points 100 rows 0/0/0 money
    // 0/0, as the expected strings below imply. For example, a top-up of 12 yields card 62, and a
    // 500 deposit yields prepaid 550.
    return u"card %1 prepaid %2 points %3 rows %4/%5/%6 money %7/%8"_s.arg(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
}

// Top-up of 纯净水 at unit price 10 for the given customer. The quantity stays as typed so that
// refusal rows can send a blank or non-numeric value.
prepaid::TopUpInput topUp(qint64 customer, const QString& quantity, const QString& paid = {})
{
    prepaid::TopUpInput in;
    in.customerId = customer;
    in.customerName = u"王五"_s;
    in.product = u"纯净水"_s;
    in.unitPrice = u"10"_s;
    in.quantity = quantity;
    in.amountDue = prepaid::amountDue(quantity, in.unitPrice);
    // Paid is the explicit value when one is given, else the due amount. If amountDue came back
    // empty, paid falls back to 10, so the input never carries an empty paid field.
    in.amountPaid = !paid.isEmpty() ? paid : in.amountDue.isEmpty() ? u"10"_s : in.amountDue;
    return in;
}

// The points travel as text so that refusal rows can send negative or fractional values. The date
// is the same day the queries slot filters on.
customers::Redemption redemption(qint64 customer, const QString& points)
{
    return {customer, u"王五"_s, QDate(2026, 12, 12), u"纯净水"_s, points, u"生日"_s};
}

}  // namespace

// No slot shares a station with another, so each starts from the fixture's books.
class TestCards : public QObject {
    Q_OBJECT
private slots:
    // Each booking moves its balance with its record row and money row; its undo puts every book
    // back as it was, and the audit agrees after both.
    void bookingAndUndo_data()
    {
        // op picks the booking and after is the books_ line expected straight after it. A top-up
        // of 12 with 100 paid adds 12 units and a 100 money row. A 500 deposit takes prepaid from
        // 50 to 550 with a 500 row. Redeeming 100 points takes points to 0 and writes no money.
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("after");
        QTest::newRow("top-up") << u"topup"_s << u"card 62 prepaid 50 points 100 rows 1/0/0 money 100/1"_s;
        QTest::newRow("deposit") << u"deposit"_s << u"card 50 prepaid 550 points 100 rows 0/1/0 money 500/1"_s;
        QTest::newRow("redemption") << u"redeem"_s << u"card 50 prepaid 50 points 0 rows 0/0/1 money 0/0"_s;
    }
    void bookingAndUndo()
    {
        QFETCH(QString, op);
        QFETCH(QString, after);
        BooksStation s;
        const QString before = books_(s);
        // Both snapshots are taken before booking, and each must match again once the undo has
        // run.
        const QStringList balancesBefore = s.balances();
        // Set by whichever branch runs; each branch ends by undoing the single row it just made.
        Status undo;
        if (op == u"topup"_s) {
            // 12 at 10 is 120 due; 100 paid is what the money ledger holds.
            const auto done = prepaid::topUpCard(s.db(), topUp(s.wang, u"12"_s, u"100"_s), kOp);
            QVERIFY2(done.status, qPrintable(done.status.message));
            // Due 120 and paid 100 are stored side by side, and the row's 时间编号 is the number the
            // call returned.
            QCOMPARE(s.st.rowText(u"select 应付货款,实付货款,时间编号 from 水卡销售明细"_s),
                     u"120/100/"_s + done.number);
            // The money row carries the same number, which ties it back to the top-up.
            QCOMPARE(s.st.scalar(u"select 单据编号 from 费用登记表 where 资金名称='水卡销售'"_s).toString(), done.number);
            QCOMPARE(books_(s), after);
            QVERIFY2(s.findings().isEmpty(), qPrintable(s.findings().join(u'\n')));
            // Only one 水卡销售明细 row exists at this point, so a bare select finds its rowid.
            undo = prepaid::deleteTopUp(s.db(), s.st.scalar(u"select rowid from 水卡销售明细"_s).toLongLong());
        } else if (op == u"deposit"_s) {
            const auto done = prepaid::depositPrepaid(s.db(), s.wang, u"500"_s, kOp);
            QVERIFY2(done.status, qPrintable(done.status.message));
            // The returned balance is the new prepaid total: 50 before plus 500.
            QCOMPARE(done.balance, Money::fromYuan(550));
            // A deposit's money row is income named 预交货款 with no document number; coalesce shows
            // the null number as -.
            QCOMPARE(s.st.scalar(u"select 资金名称||'/'||资金类型||'/'||coalesce(单据编号,'-') from 费用登记表"_s).toString(),
                     u"预交货款/收入/-"_s);
            QCOMPARE(books_(s), after);
            QVERIFY2(s.findings().isEmpty(), qPrintable(s.findings().join(u'\n')));
            undo = prepaid::undoDeposit(s.db(), s.st.scalar(u"select rowid from 预付款流水帐"_s).toLongLong());
        } else {
            QVERIFY(customers::redeemPoints(s.db(), redemption(s.wang, u"100"_s)));
            QCOMPARE(books_(s), after);
            QVERIFY2(s.findings().isEmpty(), qPrintable(s.findings().join(u'\n')));
            undo = customers::undoRedemption(s.db(), s.st.scalar(u"select rowid from 积分兑换记录"_s).toLongLong());
        }
        QVERIFY2(undo, qPrintable(undo.message));
        // Every figure books_ reads is back to its pre-booking value, not only the one the booking
        // targeted.
        QCOMPARE(books_(s), before);
        QCOMPARE(s.balances(), balancesBefore);
        QVERIFY2(s.findings().isEmpty(), qPrintable(s.findings().join(u'\n')));
    }

    // Refused bookings write nothing and say why.
    void refusalsWriteNothing_data()
    {
        // An op ending in 0 books for customer id 0, which draws the choose-a-customer message.
        // arg is the quantity, amount or points exactly as typed.
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("arg");
        QTest::addColumn<QString>("message");
        QTest::newRow("top-up without customer") << u"topup0"_s << u"5"_s << u"请先选择客户！！"_s;
        QTest::newRow("top-up without quantity") << u"topup"_s << u""_s << u"请填写购买数量！！"_s;
        QTest::newRow("top-up of letters") << u"topup"_s << u"五"_s << u"购买数量必须是正整数！！"_s;
        QTest::newRow("deposit without customer") << u"deposit0"_s << u"500"_s << u"请先选择客户！！"_s;
        QTest::newRow("negative deposit") << u"deposit"_s << u"-50"_s << u"本次交纳必须是大于0的数字！！"_s;
        QTest::newRow("zero deposit") << u"deposit"_s << u"0"_s << u"本次交纳必须是大于0的数字！！"_s;
        // 100.5 is more than the 100 points 王五 starts with, so the redemption is refused for lack
        // of points.
        QTest::newRow("points below zero") << u"redeem"_s << u"100.5"_s << u"积分不足"_s;
        QTest::newRow("negative points") << u"redeem"_s << u"-100"_s << u"等价积分必须是大于0的数字！！"_s;
        QTest::newRow("redemption without customer") << u"redeem0"_s << u"10"_s << u"请先选择客户！！"_s;
    }
    void refusalsWriteNothing()
    {
        QFETCH(QString, op);
        QFETCH(QString, arg);
        QFETCH(QString, message);
        BooksStation s;
        const QString before = books_(s);
        const qint64 who = op.endsWith(u'0') ? 0 : s.wang;
        Status st;
        if (op.startsWith(u"topup"_s))
            st = prepaid::topUpCard(s.db(), topUp(who, arg), kOp).status;
        else if (op.startsWith(u"deposit"_s))
            st = prepaid::depositPrepaid(s.db(), who, arg, kOp).status;
        else
            st = customers::redeemPoints(s.db(), redemption(who, arg));
        // A refusal has ok false and exactly the expected message.
        QVERIFY(!st.ok);
        QCOMPARE(st.message, message);
        QCOMPARE(books_(s), before);
        // No change row may belong to any event after the earliest recorded one, so a refused call
        // leaves no book change behind.
        QCOMPARE(s.st.scalar(u"select count(*) from 账簿变动 where 事件号>(select min(事件号) from 账簿事件)"_s).toInt(), 0);
    }

    // A top-up or redemption is undone once; a second undo and rows of older data are refused.
    void undoneExactlyOnce()
    {
        BooksStation s;
        // Two top-ups of 10 and 5 start from 50 units.
        QVERIFY(prepaid::topUpCard(s.db(), topUp(s.wang, u"10"_s), kOp).status);
        QVERIFY(prepaid::topUpCard(s.db(), topUp(s.wang, u"5"_s), kOp).status);
        // Each top-up gets its own 时间编号.
        QCOMPARE(s.st.scalar(u"select count(distinct 时间编号) from 水卡销售明细"_s).toInt(), 2);
        const qint64 second = s.st.scalar(u"select max(rowid) from 水卡销售明细"_s).toLongLong();
        QVERIFY(prepaid::deleteTopUp(s.db(), second));
        // Deleting the 5-unit top-up leaves 50 + 10 = 60.
        QCOMPARE(s.st.scalar(u"select 还剩数量 from 客户水卡总表 where 客户编号=1 and 产品名称='纯净水'"_s).toInt(), 60);
        // Deleting the same rowid again is refused as gone, so the units are not taken off twice.
        QCOMPARE(prepaid::deleteTopUp(s.db(), second).message, u"该记录已经不存在，请重新查询！！"_s);
        // A row written without 时间编号 stands for older data. deleteTopUp refuses it, and the card
        // stays at 60.
        s.st.exec(u"insert into 水卡销售明细 (客户编号,商品名称,购买数量,时间) values (1,'纯净水',3,'2020-01-01')"_s);
        QCOMPARE(prepaid::deleteTopUp(s.db(), s.st.scalar(u"select max(rowid) from 水卡销售明细"_s).toLongLong()).message,
                 u"该数据为老数据，无法删除！！"_s);
        QCOMPARE(s.st.scalar(u"select 还剩数量 from 客户水卡总表 where 客户编号=1 and 产品名称='纯净水'"_s).toInt(), 60);

        QVERIFY(customers::redeemPoints(s.db(), redemption(s.wang, u"40"_s)));
        const qint64 r = s.st.scalar(u"select rowid from 积分兑换记录"_s).toLongLong();
        // Redeeming 40 and undoing once brings the points back to 100. The second undo is refused,
        // so they are not added back twice.
        QVERIFY(customers::undoRedemption(s.db(), r));
        QCOMPARE(customers::undoRedemption(s.db(), r).message, u"该记录已经不存在，请重新查询！！"_s);
        QCOMPARE(customers::pointsOf(s.db(), s.wang), Money::fromYuan(100));
        QVERIFY2(s.findings().isEmpty(), qPrintable(s.findings().join(u'\n')));
    }

    // Orders paid from the prepaid balance or the card lower the balance these forms show, and a
    // deposit spent since can no longer be taken back.
    void ordersSpendWhatWasPaidIn()
    {
        BooksStation s;
        // The deposit takes prepaid from 50 to 550.
        QVERIFY(prepaid::depositPrepaid(s.db(), s.wang, u"500"_s, kOp).status);
        {
            // The order form shows the balance as it stands after the deposit.
            orders::OrderEntry e(s.db());
            test::loadWang(e);
            e.setPaymentKind(u"预付款"_s);
            e.addProduct(test::kPure, u"家庭"_s);
            // 5 units at 12.5 cost 62.5, so the balance drops from 550 to 487.5.
            QVERIFY(e.setQuantity(e.lines().last().row, u"5"_s));  // 5 × 12.5
            orders::OrderInput in = test::inputFor();
            // prepaidShown must match the balance the form shows after the deposit.
            in.prepaidShown = u"550"_s;
            const auto saved = e.save(in);
            QVERIFY2(saved.status, qPrintable(saved.status.message));
        }
        QCOMPARE(prepaid::prepaidBalance(s.db(), s.wang), *Money::parse(u"487.5"_s));
        // The 500 deposit can no longer be undone because only 487.5 remains.
        QCOMPARE(prepaid::undoDeposit(s.db(), s.st.scalar(u"select rowid from 预付款流水帐"_s).toLongLong()).message,
                 u"预付款剩余不足，不能删除这笔预交货款！！"_s);

        QVERIFY(prepaid::topUpCard(s.db(), topUp(s.wang, u"10"_s), kOp).status);
        const QString order = s.enter(u"水卡"_s, 3);
        // Card units: 50 plus the 10 top-up make 60, and an order of 3 collected by card leaves
        // 57.
        QVERIFY(s.collect(order, orders::PayKind::Card, u"3"_s));
        const RowSet cards = prepaid::cardBalances(s.db(), true, s.wang);
        // cardBalances returns two rows here, and the second one is 纯净水.
        QCOMPARE(cards.count(), 2);
        QCOMPARE(cards.value(1, u"产品名称"_s).toString(), u"纯净水"_s);
        QCOMPARE(cards.value(1, u"还剩数量"_s).toInt(), 57);
        QVERIFY2(s.findings().isEmpty(), qPrintable(s.findings().join(u'\n')));
    }

    // Two desks topping up the same card at the same time: every top-up counts, each with a key of its own.
    void twoDesksTopUpTheSameCard()
    {
        BooksStation s;
        constexpr int kEach = 15;
        // Both threads increment this counter, hence atomic; it counts refused top-ups from either
        // desk.
        std::atomic<int> failed{0};
        {
            const auto work = [&](QSqlDatabase db) {
                for (int i = 0; i < kEach; ++i)
                    if (!prepaid::topUpCard(db, topUp(1, u"1"_s), kOp).status)
                        ++failed;
            };
            // The second desk runs the same loop of kEach one-unit top-ups on its own connection
            // while this thread runs it on s.db().
            test::DeskThread other(s.st, u"desk2"_s, work);
            work(s.db());
        }
        // The checks come after the block, so other has been destroyed before them. 50 + 2×15 = 80
        // units, with 30 distinct numbers and 30 money rows, shows that no top-up was lost or
        // shared a key.
        QCOMPARE(failed.load(), 0);
        QCOMPARE(s.st.scalar(u"select 还剩数量 from 客户水卡总表 where 客户编号=1 and 产品名称='纯净水'"_s).toInt(), 50 + 2 * kEach);
        QCOMPARE(s.st.scalar(u"select count(distinct 时间编号) from 水卡销售明细"_s).toInt(), 2 * kEach);
        QCOMPARE(s.st.scalar(u"select count(*) from 费用登记表 where 资金名称='水卡销售'"_s).toInt(), 2 * kEach);
    }

    // Another desk holding the write lock: the booking fails with the database's reason and changes nothing.
    void aLockedStationChangesNothing()
    {
        BooksStation s;
        const QString before = books_(s);
        test::LockingDesk lock(s.st, false);
        const Status st = prepaid::depositPrepaid(s.db(), s.wang, u"500"_s, kOp).status;
        QVERIFY(!st.ok);
        // The deposit's message is 充值失败： followed by the database's reason. The redemption is
        // refused as well.
        QVERIFY2(st.message.startsWith(u"充值失败："_s), qPrintable(st.message));
        QVERIFY(!customers::redeemPoints(s.db(), redemption(s.wang, u"10"_s)).ok);
        // The lock is released before books_ reads, and the books still match the snapshot taken
        // before it.
        lock.release();
        QCOMPARE(books_(s), before);
    }

    // Lists: a card balance row made by the first top-up keeps the customer's code and address;
    // the dates filter includes both end days.
    void queries()
    {
        BooksStation s;
        // 李四 has no card row yet. The first top-up creates it carrying the code and address, and
        // the second adds 10 more, which gives 20B009西区9号.
        auto in = topUp(s.li, u"10"_s);
        in.customerName = u"李四"_s;
        in.code = u"B009"_s;
        in.address = u"西区9号"_s;
        QVERIFY(prepaid::topUpCard(s.db(), in, kOp).status);
        QVERIFY(prepaid::topUpCard(s.db(), in, kOp).status);
        QCOMPARE(s.st.scalar(u"select 还剩数量||手工编号||联系地址 from 客户水卡总表 where 客户编号=%1"_s.arg(s.li)).toString(),
                 u"20B009西区9号"_s);
        const QDate day(2026, 12, 12);
        // A range whose ends both equal the top-up day still finds both rows; a range starting the
        // next day finds none.
        QCOMPARE(prepaid::topUps(s.db(), false, 0, true, day, day).count(), 2);
        QCOMPARE(prepaid::topUps(s.db(), false, 0, true, day.addDays(1), day.addDays(2)).count(), 0);
        QCOMPARE(prepaid::topUps(s.db(), true, 0, false, day, day).count(), 0);
        QVERIFY(prepaid::depositPrepaid(s.db(), s.li, u"50"_s, kOp).status);
        QCOMPARE(prepaid::prepaidBalance(s.db(), s.li), Money::fromYuan(50));  // from an empty balance
        QCOMPARE(prepaid::deposits(s.db(), true, u"李"_s, true, day, day).count(), 1);
        QCOMPARE(prepaid::deposits(s.db(), true, u"%"_s, false, day, day).count(), 0);
        QVERIFY(customers::redeemPoints(s.db(), redemption(s.wang, u"10"_s)));
        customers::RedemptionFilter f;
        f.byDate = true;
        f.from = f.to = day;
        // Filtering redemptions by date with from equal to to finds the single redemption made
        // that day.
        QCOMPARE(customers::redemptions(s.db(), f).count(), 1);
    }
};

QTEST_MAIN(TestCards)
#include "tst_cards.moc"
