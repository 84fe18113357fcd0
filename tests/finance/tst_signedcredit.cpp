/*
 * Exercises repaying signed order lines through SignedCreditService and its two windows, using a
 * BooksStation fixture whose customer is 王五. Each test creates lines with signedLine and reads
 * them back with linesFor. It then calls repay or repayTicketSale and checks the state string from
 * lineState, the ledger sum from ledger, the ticket balance and the detail tables. A repayment
 * fills 实付货款 in money mode or 实付票数 in ticket mode and lowers 签单数; at 0 the line changes 收款方式 and
 * drops out of linesFor. Refusals and a two-desk race are checked to leave the balances as they
 * were.
 */
#include "orders/booksfixture.h"

#include "finance/signedcredit.h"
#include "finance/signedcreditforms.h"
#include "support/recordingprompter.h"
#include "support/desks.h"

#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <latch>
#include <mutex>

using namespace Qt::StringLiterals;

using namespace wd;
using namespace wd::finance;
using namespace wd::test;

Q_DECLARE_METATYPE(wd::finance::RepayMode)

namespace {

// A signed order of quantity of product for 王五; its line id.
qint64 signedLine(BooksStation& s, qint64 quantity, qint64 product = kPure)
{
    // Enters a cash order, then collects it as signed with 0 paid; if either step fails the result
    // is 0, which the tests reject as an id before going on.
    const QString number = s.enter(u"现金"_s, quantity, product);
    if (number.isEmpty() || !s.collect(number, orders::PayKind::Signed, u"0"_s))
        return 0;
    // The line id is looked up by the order number that enter returned.
    return s.st.scalar(u"select id from 产品销售开票 where 单据编号='%1'"_s.arg(number)).toLongLong();
}

QString lineState(BooksStation& s, qint64 id)
{
    // The four columns become one slash-joined string: a fresh signed line of 5 reads 签单/5/0.00/0,
    // and money is shown with two decimals, so 62.5 compares as 62.50.
    Sql q(s.st.db(), u"select 收款方式,签单数,实付货款,实付票数 from 产品销售开票 where id=:id"_s, {{u"id"_s, id}});
    q.run();
    // An id with no row gives an empty string, which no expected value matches.
    if (!q.next())
        return {};
    return u"%1/%2/%3/%4"_s.arg(q.value(0).toString())
        .arg(q.value(1).toLongLong())
        .arg(Money::fromDb(q.value(2)).toString(2))
        .arg(q.value(3).toLongLong());
}

Money ledger(BooksStation& s, const char* name)
{
    // coalesce turns the absence of matching ledger rows into 0, so a mode that books nothing
    // compares equal to a default Money.
    return Money::fromDb(s.st.scalar(u"select coalesce(sum(金额),0) from 费用登记表 where 资金名称='%1'"_s.arg(QString::fromUtf8(name))));
}

}  // namespace

class TestSignedCredit : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init before each test function and each data row, so every case starts with
    // ticket recycling set to 是.
    void init() { Session::current().business.ticketRecycling = u"是"_s; }

    // One line of 5 at 12.5 repaid in part and then in full, in money or in tickets.
    void singleLineInParts_data()
    {
        QTest::addColumn<RepayMode>("mode");
        QTest::addColumn<QString>("afterPart");
        QTest::addColumn<QString>("afterRest");
        // Money: paying 25 for 2 of 5 leaves 签单数 at 3 with 25.00 received; paying 37.5 for the
        // other 3 brings it to 0 with 62.50 (5 × 12.5), and 收款方式 becomes 签单还款.
        QTest::newRow("money") << RepayMode::Money << u"签单/3/25.00/0"_s << u"签单还款/0/62.50/0"_s;
        // Tickets: 2 and then 3 tickets end at 实付票数 5 with 签单还票 and no money received.
        QTest::newRow("tickets") << RepayMode::Tickets << u"签单/3/0.00/2"_s << u"签单还票/0/0.00/5"_s;
    }
    void singleLineInParts()
    {
        QFETCH(RepayMode, mode);
        QFETCH(QString, afterPart);
        QFETCH(QString, afterRest);
        BooksStation s;
        const qint64 id = signedLine(s, 5);
        QVERIFY(id > 0);
        SignedCreditService service(s.db());
        const bool money = mode == RepayMode::Money;
        // Fields in order are mode, lines, count, amount, tracking and ticket numbers; ticket mode
        // passes no amount.
        RepayInput in{mode, service.linesFor({id}), u"2"_s, money ? u"25"_s : QString(), false, {}};
        Status r = service.repay(in);
        QVERIFY2(r, qPrintable(r.message));
        QCOMPARE(lineState(s, id), afterPart);
        QCOMPARE(ledger(s, "签单还款"), money ? Money::fromYuan(25) : Money());
        in = RepayInput{mode, service.linesFor({id}), u"3"_s, money ? u"37.5"_s : QString(), false, {}};
        r = service.repay(in);
        QVERIFY2(r, qPrintable(r.message));
        QCOMPARE(lineState(s, id), afterRest);
        // 625 / 10 units is 62.5 yuan, the full 5 × 12.5, built without a floating-point literal.
        QCOMPARE(ledger(s, "签单还款"), money ? Money::fromUnits(Money::fromYuan(625).units() / 10) : Money());
        // The 纯净水 ticket balance stays at 10 when the debt is repaid in money and falls to 10 − 5
        // = 5 when the 5 are repaid in tickets.
        QCOMPARE(s.st.scalar(u"select 还剩数量 from 客户水票总表 where 产品名称='纯净水'"_s).toInt(), money ? 10 : 5);
        // Each of the two repayments adds one detail row to the table of its mode.
        QCOMPARE(s.st.scalar(u"select count(*) from %1"_s.arg(money ? u"签单还款明细表"_s : u"签单还票明细表"_s)).toInt(), 2);
        QVERIFY(service.linesFor({id}).isEmpty());  // settled: off the signed list
        QCOMPARE(s.findings(), QStringList());
    }

    // Several signed lines settled at once: one ledger and detail row per product, each product's
    // tickets lowered by its own quantity.
    void severalLinesInFull_data()
    {
        QTest::addColumn<RepayMode>("mode");
        QTest::newRow("money") << RepayMode::Money;
        QTest::newRow("tickets") << RepayMode::Tickets;
    }
    void severalLinesInFull()
    {
        QFETCH(RepayMode, mode);
        BooksStation s;
        // Lines of 2 and 3 of kPure and 4 of kMineral; a 0 among the ids means signedLine failed.
        const QList<qint64> ids = {signedLine(s, 2), signedLine(s, 3), signedLine(s, 4, kMineral)};
        QVERIFY(!ids.contains(0));
        SignedCreditService service(s.db());
        // Empty count and amount settle every given line in full.
        const Status r = service.repay({mode, service.linesFor(ids), {}, {}, false, {}});
        QVERIFY2(r, qPrintable(r.message));
        if (mode == RepayMode::Money) {
            // The two kPure lines share one ledger row of 5 × 12.5 = 62.5; the 4 of kMineral give
            // 60.
            QCOMPARE(s.st.rowText(u"select 金额 from 费用登记表 where 资金名称='签单还款' order by 编号"_s), u"62.5,60"_s);
            QCOMPARE(s.st.rowText(u"select 产品名称,数量,金额 from 签单还款明细表 order by rowid"_s),
                     u"纯净水/5/62.5,矿泉水/4/60"_s);
        } else {
            // 纯净水 drops from 10 to 5, and 矿泉水 goes to −4, lowered by its own quantity.
            QCOMPARE(s.st.rowText(u"select 产品名称,还剩数量 from 客户水票总表 order by 产品名称"_s), u"矿泉水/-4,纯净水/5"_s);
        }
        for (qint64 id : ids)
            QVERIFY(lineState(s, id).startsWith(mode == RepayMode::Money ? u"签单还款/"_s : u"签单还票/"_s));
        QCOMPARE(s.findings(), QStringList());
    }

    // A line repaid in part and then settled with another line: it takes on only what it still
    // owed, on top of what the part paid, and owes nothing after; what the lines say was received
    // is what the ledger and the two repayment histories say.
    void severalLinesAfterAPart_data()
    {
        QTest::addColumn<RepayMode>("partMode");
        QTest::addColumn<QString>("partAmount");
        QTest::addColumn<RepayMode>("restMode");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        // Money then tickets: the first line keeps the 25 paid for 2 and takes 3 tickets for its
        // other 3; the second line takes all 3 in tickets.
        QTest::newRow("money, then tickets") << RepayMode::Money << u"25"_s << RepayMode::Tickets << u"签单还票/0/25.00/3"_s
                                              << u"签单还票/0/0.00/3"_s;
        // Tickets then money: the first line keeps its 2 tickets and adds 3 × 12.5 = 37.50, and
        // the second line pays 37.50 as well.
        QTest::newRow("tickets, then money") << RepayMode::Tickets << QString() << RepayMode::Money << u"签单还款/0/37.50/2"_s
                                              << u"签单还款/0/37.50/0"_s;
        // Paying 20 for 2 is accepted though they cost 25; the rest is still charged at 12.5 each,
        // so the first line ends at 20 + 37.5 = 57.50.
        QTest::newRow("money below the price, then money") << RepayMode::Money << u"20"_s << RepayMode::Money
                                                           << u"签单还款/0/57.50/0"_s << u"签单还款/0/37.50/0"_s;
    }
    void severalLinesAfterAPart()
    {
        QFETCH(RepayMode, partMode);
        QFETCH(QString, partAmount);
        QFETCH(RepayMode, restMode);
        QFETCH(QString, first);
        QFETCH(QString, second);
        BooksStation s;
        // The first line owes 5 and the second 3, all at 12.5.
        const QList<qint64> ids = {signedLine(s, 5), signedLine(s, 3)};
        QVERIFY(!ids.contains(0));
        SignedCreditService service(s.db());
        Status r = service.repay({partMode, service.linesFor({ids.first()}), u"2"_s, partAmount, false, {}});
        QVERIFY2(r, qPrintable(r.message));
        // Both lines go through with no count or amount, so each is charged only what it still
        // owes.
        r = service.repay({restMode, service.linesFor(ids), {}, {}, false, {}});
        QVERIFY2(r, qPrintable(r.message));
        QCOMPARE(lineState(s, ids.at(0)), first);
        QCOMPARE(lineState(s, ids.at(1)), second);
        const QString lines = u" from 产品销售开票 where id in (%1,%2)"_s.arg(ids.at(0)).arg(ids.at(1));
        // The money the two lines record as received must equal both the ledger sum and the money
        // detail table.
        QCOMPARE(Money::fromDb(s.st.scalar(u"select sum(实付货款)"_s + lines)), ledger(s, "签单还款"));
        QCOMPARE(Money::fromDb(s.st.scalar(u"select sum(实付货款)"_s + lines)),
                 Money::fromDb(s.st.scalar(u"select coalesce(sum(金额),0) from 签单还款明细表"_s)));
        QCOMPARE(s.st.scalar(u"select sum(实付票数)"_s + lines).toLongLong(),
                 s.st.scalar(u"select coalesce(sum(数量),0) from 签单还票明细表"_s).toLongLong());
        // The 纯净水 balance starts at 10 and loses exactly the tickets the lines took.
        QCOMPARE(s.st.scalar(u"select 还剩数量 from 客户水票总表 where 产品名称='纯净水'"_s).toLongLong(),
                 10 - s.st.scalar(u"select sum(实付票数)"_s + lines).toLongLong());
        QCOMPARE(s.findings(), QStringList());
    }

    // What the window checks first, and what changed meanwhile: nothing is written.
    void refusalsWriteNothing_data()
    {
        QTest::addColumn<RepayMode>("mode");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<bool>("tracking");
        QTest::addColumn<QString>("message");
        // A count of 6 exceeds the 5 owed.
        QTest::newRow("above owed") << RepayMode::Money << u"6"_s << u"75"_s << false << QString::fromUtf8(kAboveOwed);
        QTest::newRow("no count") << RepayMode::Money << u""_s << u"75"_s << false << u"请填写左下角的还款桶数"_s;
        // An amount made only of a space counts as missing.
        QTest::newRow("no amount") << RepayMode::Money << u"2"_s << u" "_s << false << u"请填写左下角的还款金额"_s;
        QTest::newRow("no ticket count") << RepayMode::Tickets << u""_s << QString() << false << u"请填写左下角的还票数量"_s;
        QTest::newRow("negative count") << RepayMode::Money << u"-2"_s << u"25"_s << false << u"数量必须是大于0的整数！！"_s;
        QTest::newRow("negative amount") << RepayMode::Money << u"2"_s << u"-25"_s << false << u"金额必须是不小于0的数字！！"_s;
        QTest::newRow("tracking without tickets") << RepayMode::Tickets << u"2"_s << QString() << true << QString::fromUtf8(kTrackingEmpty);
        // X9 is a ticket number the station never sold; the expected message doubles as the marker
        // that picks this row below.
        QTest::newRow("unsold ticket") << RepayMode::Tickets << u"1"_s << QString() << false << u"水票编号：X9存在问题"_s;
    }
    void refusalsWriteNothing()
    {
        QFETCH(RepayMode, mode);
        QFETCH(QString, count);
        QFETCH(QString, amount);
        QFETCH(bool, tracking);
        QFETCH(QString, message);
        BooksStation s;
        const qint64 id = signedLine(s, 5);
        const QStringList before = s.balances();
        SignedCreditService service(s.db());
        RepayInput in{mode, service.linesFor({id}), count, amount, tracking, {}};
        // Only the X9 row gets tracking switched on and that single ticket number.
        if (message.contains(u"X9"_s)) {
            in.tracking = true;
            in.ticketNumbers = {u"X9"_s};
        }
        QCOMPARE(service.repay(in).message, message);
        // The balances and the line must be exactly as before, because a refusal writes nothing.
        QCOMPARE(s.balances(), before);
        QCOMPARE(lineState(s, id), u"签单/5/0.00/0"_s);
    }

    // Two desks repay the same debt at once: it is repaid once.
    void twoDesksRepayOnce()
    {
        BooksStation s;
        const qint64 id = signedLine(s, 5);
        // Both desks repay from the same snapshot of the line, read before either of them writes.
        const QList<SignedLine> lines = SignedCreditService(s.db()).linesFor({id});
        // The latch releases the two desks together, so their repayments overlap.
        std::latch start(2);
        QStringList messages;
        std::mutex m;
        const auto repay = [&](QSqlDatabase db) {
            start.arrive_and_wait();
            const Status r = SignedCreditService(db).repay({RepayMode::Money, lines, u"5"_s, u"62.5"_s, false, {}});
            // The mutex guards the shared message list against the two threads.
            const std::lock_guard lock(m);
            messages << r.message;
        };
        {
            // Both DeskThreads go out of scope at the end of this block, and messages is read only
            // after it.
            DeskThread a(s.st, u"deskA"_s, repay);
            DeskThread b(s.st, u"deskB"_s, repay);
        }
        // Sorting puts the success's empty message first, so the check does not depend on which
        // desk won.
        messages.sort();
        QCOMPARE(messages, QStringList({QString(), u"数据已被其他操作员修改，请重新打开后再操作！！"_s}));
        // The debt is booked once, 62.5 rather than 125.
        QCOMPARE(ledger(s, "签单还款"), Money::fromUnits(Money::fromYuan(625).units() / 10));
    }

    // A ticket sale of 100 with 60 paid is on the list until the other 40 come in; more than
    // is due is refused.
    void ticketSaleOnCredit()
    {
        BooksStation s;
        books::TicketSale sale;
        sale.customerId = s.wang;
        sale.customerName = u"王五"_s;
        sale.product = u"纯净水"_s;
        sale.quantity = 10;
        sale.amountDue = Money::fromYuan(100);
        // 10 tickets sold for 100 with 60 paid leaves 40 due.
        sale.amountPaid = Money::fromYuan(60);
        sale.time = s.st.clock().now();
        QVERIFY(s.book([&] { books::recordTicketSale(s.db(), sale); }));
        SignedCreditService service(s.db());
        // The filter holds 0, the name fragment 王, and the sale's day as both ends of the date
        // range.
        const CreditFilter f{0, u"王"_s, sale.time.date(), sale.time.date()};
        QCOMPARE(service.ticketSalesOnCredit(f).count(), 1);
        const qint64 id = service.ticketSalesOnCredit(f).value(0, u"id"_s).toLongLong();
        // 40.01 is one fen over the 40 due and is refused; 0 is refused because it is not above
        // zero.
        QCOMPARE(service.repayTicketSale(id, u"40.01"_s).message, u"本次支付大于还应支付！！"_s);
        QCOMPARE(service.repayTicketSale(id, u"0"_s).message, u"金额必须是大于0的数字！！"_s);
        QVERIFY(service.repayTicketSale(id, u"40"_s));
        // Paying the last 40 takes the sale off the credit list and books 40 under 水票销售签单还款.
        QCOMPARE(service.ticketSalesOnCredit(f).count(), 0);
        QCOMPARE(ledger(s, "水票销售签单还款"), Money::fromYuan(40));
        QCOMPARE(s.findings(), QStringList());
    }

    // The windows: nothing ticked is refused; a ticked line is repaid in part after the question,
    // and Cancel writes nothing; an empty amount is refused and its box reset to 0.
    void windows()
    {
        BooksStation s;
        RecordingPrompter prompter;
        const qint64 id = signedLine(s, 5);
        SignedCreditQueryForm query(s.db());
        query.showCustomer(s.wang, {});
        QCOMPARE(query.orderTable()->rowCount(), 1);
        // Repaying with no row ticked is refused with kNothingTicked.
        query.repay();
        QCOMPARE(prompter.last(), QString::fromUtf8(kNothingTicked));

        RepaymentForm form(s.db(), SignedCreditService(s.db()).linesFor({id}));
        form.chooseMode(RepayMode::Money);
        auto* count = form.findChild<QLineEdit*>(u"countField"_s);
        auto* amount = form.findChild<QLineEdit*>(u"amountField"_s);
        // Money mode fills the boxes with the whole debt: 5 and 62.50.
        QCOMPARE(count->text(), u"5"_s);
        QCOMPARE(amount->text(), u"62.50"_s);
        amount->clear();
        // Confirming with the amount cleared is refused, and the box is reset to 0.
        form.confirm();
        QCOMPARE(prompter.last(), u"请填写左下角的还款金额"_s);
        QCOMPARE(amount->text(), u"0"_s);
        count->setText(u"2"_s);
        amount->setText(u"25"_s);
        // The false answer covers only the next question: the first confirm asks under the
        // session's confirm caption and writes nothing, and the second repays 2 for 25.
        prompter.answer(false);
        form.confirm();
        QCOMPARE(prompter.messages().last().caption, Session::current().confirmCaption());
        QCOMPARE(lineState(s, id), u"签单/5/0.00/0"_s);
        form.confirm();
        QCOMPARE(lineState(s, id), u"签单/3/25.00/0"_s);
    }
};

QTEST_MAIN(TestSignedCredit)
#include "tst_signedcredit.moc"
