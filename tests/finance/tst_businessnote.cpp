/*
 * Tests the business note, which sums a station's income, expense and balance over a date range,
 * against BooksStation fixtures. The first case runs a ticket order, a refund and a partial
 * return, then a signed order repaid in cash a week later, and checks that only the repayment
 * counts as income. The others check that dispenser sales cover every day of the range, and that
 * the form's labels stay at zero until its query runs.
 */
#include "orders/booksfixture.h"

#include "finance/businessnote.h"
#include "finance/signedcredit.h"
#include "orders/returns.h"
#include "orders/shipping.h"

#include <QLabel>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace wd;
using namespace wd::test;

class TestBusinessNote : public QObject {
    Q_OBJECT

private slots:
    // A customer returns two buckets of a five-bucket order paid in tickets, signs for the next
    // order and repays it a week later in cash: the note of the week shows each movement once.
    void aWeekOfTakeBackAndRepayment()
    {
        BooksStation s;
        Session::current().business.ticketRecycling = u"是"_s;
        Session::current().business.shippingStep = u"需要"_s;
        const QDate monday(2026, 12, 12);
        s.st.clock().set(QDateTime(monday, QTime(9, 0)));
        // Marks a whole collection line as returned: dividing the fixed-point units by
        // Money::kScale turns a stored quantity of 5 into 5 returned.
        const auto allBack = [](orders::CollectionRow& r) { r.returned = r.quantity.units() / Money::kScale; };

        const QString first = s.enter(u"现金"_s, 5);
        QVERIFY(orders::ShippingService(s.db()).ship(first, u"张三"_s, false).status);
        QVERIFY(s.collect(first, orders::PayKind::Tickets, u"0"_s, allBack));
        orders::ReturnsService returns(s.db());
        // The refund comes before the goods return, and each reads the order afresh with
        // read(first), so the return sees the refunded state.
        orders::TakeBackResult r = returns.refund(*returns.read(first));
        QVERIFY2(r.status, qPrintable(r.status.message));
        const qint64 line = s.st.scalar(u"select id from 产品销售开票 where 单据编号='%1'"_s.arg(first)).toLongLong();
        // Returns 2 of the 5 units on the order's single sales line, looked up by its document
        // number.
        r = returns.returnGoods(*returns.read(first), {{line, 2}});
        QVERIFY2(r.status, qPrintable(r.status.message));
        QVERIFY(s.collect(first, orders::PayKind::Tickets, u"0"_s, allBack));
        // After the refund and the two-unit return, the customer's 纯净水 ticket balance is 7.
        QCOMPARE(s.st.scalar(u"select 还剩数量 from 客户水票总表 where 产品名称='纯净水'"_s).toInt(), 7);

        const QString second = s.enter(u"现金"_s, 2);
        QVERIFY(s.collect(second, orders::PayKind::Signed, u"0"_s, allBack));
        // The clock moves seven days on, so the repayment's row is dated on the last day of the
        // note's range and on no earlier day.
        s.st.clock().set(QDateTime(monday.addDays(7), QTime(10, 0)));
        finance::SignedCreditService credit(s.db());
        const qint64 signedId = s.st.scalar(u"select id from 产品销售开票 where 单据编号='%1'"_s.arg(second)).toLongLong();
        // Repays the signed order in money; the "25" given here is the amount the note later
        // reports as the week's income.
        const Status repaid = credit.repay({finance::RepayMode::Money, credit.linesFor({signedId}), u"2"_s, u"25"_s, false, {}});
        QVERIFY2(repaid, qPrintable(repaid.message));
        // The fixture's consistency checks report nothing after the whole sequence.
        QCOMPARE(s.findings(), QStringList());

        // The later date comes first; the note must order the range itself, since the figures
        // match those of a forward range.
        const finance::BusinessNote week = finance::businessNote(s.db(), monday.addDays(7), monday);  // given backwards
        QCOMPARE(week.totalIncome, Money::fromYuan(25));
        QCOMPARE(week.otherIncome, Money::fromYuan(25));
        QCOMPARE(week.orderCash, Money());
        QCOMPARE(week.totalExpense, Money());
        // Balance is income minus expense: 25 − 0 = 25.
        QCOMPARE(week.balance, Money::fromYuan(25));
        // The ticket order, refund and return leave no row in 费用登记表; the single row there is the
        // repayment.
        QCOMPARE(s.st.scalar(u"select count(*) from 费用登记表"_s).toInt(), 1);
        // The day of the repayment alone, and the day before it.
        QCOMPARE(finance::businessNote(s.db(), monday.addDays(7), monday.addDays(7)).totalIncome, Money::fromYuan(25));
        // The six days before the repayment give zero, so income is counted on the day it is dated
        // and nowhere else.
        QCOMPARE(finance::businessNote(s.db(), monday, monday.addDays(6)).totalIncome, Money());
    }

    // Dispenser sales count every day of the range, not only its first.
    void dispenserSalesOverTheRange()
    {
        BooksStation s;
        s.st.exec(u"insert into 产品销售开票 (单据编号,购物日期,产品名称,产品类型,数量,应付货款) values "
                  "('A','2026-12-12','饮水机','饮水机',1,300),('B','2026-12-14','饮水机','饮水机',1,200),"
                  "('C','2026-12-15','饮水机','饮水机',1,100)"_s);
        // Rows A (300) and B (200) fall inside 12 to 14 December and C falls after it: 300 + 200 =
        // 500.
        QCOMPARE(finance::businessNote(s.db(), QDate(2026, 12, 12), QDate(2026, 12, 14)).dispenserSales, Money::fromYuan(500));
    }

    // The window shows zeros until "查询(&Q)" and the figures after it.
    void window()
    {
        BooksStation s;
        books::MoneyRow m;
        m.name = u"送水收款"_s;
        m.amount = Money::fromYuan(40);
        m.time = s.st.clock().now().date();
        // The money row is written inside s.book, and the test fails if that write does not
        // succeed.
        QVERIFY(s.book([&] { books::addMoneyRow(s.db(), m); }));
        finance::BusinessNoteForm form(s.db());
        auto* cash = form.findChild<QLabel*>(u"开单收款"_s);
        // A freshly built form shows 0.00 even though a 40-yuan row exists, so the figures load
        // only in query().
        QCOMPARE(cash->text(), u"0.00"_s);
        form.query();
        QCOMPARE(cash->text(), u"40.00"_s);
        QCOMPARE(form.findChild<QLabel*>(u"总收入"_s)->text(), u"40.00"_s);
    }
};

QTEST_MAIN(TestBusinessNote)
#include "tst_businessnote.moc"
