/*
 * Tests the customer tracking lists, header, totals and window, and the overdue, booking and
 * cleaning reminders, against temporary station databases. TestTracking seeds one history through
 * the ticket, bucket and account services plus direct inserts, and its cases then only read it, so
 * they can run in any order. TestReminders builds a fresh TempStation in each case with just the
 * rows it needs, often with a set or moved clock. Several cases use a RecordingPrompter to check
 * what is said as well as what is shown. main runs both classes in one process under a
 * QApplication, which the windows need.
 */
#include "books/accounts.h"
#include "containers/bucketservice.h"
#include "customers/customercommands.h"
#include "customers/reminderforms.h"
#include "customers/reminders.h"
#include "customers/tracking.h"
#include "customers/trackingform.h"
#include "print/printing.h"
#include "support/recordingprompter.h"
#include "ui/captions.h"
#include "ui/navigator.h"
#include "prepaid/ticketservice.h"
#include "support/desks.h"
#include "support/tempstation.h"

#include <QApplication>
#include <QDateEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <memory>

using namespace Qt::StringLiterals;
using namespace wd;
using namespace wd::customers;
using wd::test::LockingDesk;
using wd::test::RecordingPrompter;
using wd::test::TempStation;
using tracking::List;

// Lets tracking::List travel as a QTest data column and come back through QFETCH.
Q_DECLARE_METATYPE(wd::customers::tracking::List)

namespace {

// Customer 1 has done one of everything, through the services where they exist; customer 2
// has a little of it, so that each list shows that it keeps to its customer.
void seedHistory(TempStation& st)
{
    // Ids are given so the services and lists below can address customers 1 and 2 directly. Ids 99
    // and 999 stay unused and serve as unknown customers.
    st.exec(u"insert into 客户资料 (id,客户姓名,联系电话,联系地址,订水总次数,订水总数量,最后订水时间) values "
              "(1,'王先生','13900000001','东街1号',3,6,'2026-12-10 09:00:00'),(2,'李女士','13900000002','西街2号',1,1,null)"_s);
    // Five order lines: four for customer 1 across three bills and one for customer 2. Both lines
    // of bill 2026050100001 carry the bill's paid 30, so totals must count it once: 30 + 0 + 300 =
    // 330. Quantities add to 2+1+2+1 = 6. The 21:00 line on 3 May checks that a period keeps its
    // end day whole.
    st.exec(u"insert into 产品销售开票 (单据编号,购物日期,客户编号,客户姓名,产品类型,产品名称,数量,应付货款,实付货款,实付票数,"
              "签单数,收款方式,订水间隔天数) values "
              "('2026050100001','2026-05-01 08:00:00',1,'王先生','桶装水','纯净水',2,20,30,0,0,'现金',null),"
              "('2026050100001','2026-05-01 08:00:00',1,'王先生','桶装水','矿泉水',1,10,30,0,0,'现金',null),"
              "('2026050300001','2026-05-03 21:00:00',1,'王先生','桶装水','纯净水',2,20,0,0,2,'签单',2),"
              "('2026050400001','2026-05-04 08:00:00',1,'王先生','饮水机','温热饮水机',1,300,300,0,0,'现金',1),"
              "('2026050400002','2026-05-04 09:00:00',2,'李女士','桶装水','纯净水',1,10,10,0,0,'现金',null)"_s);
    // Stocks 50 tickets of the product before the two sales of 10 below.
    st.exec(u"insert into 水票库存表 (商品名称, 数量) values ('纯净水票', 50)"_s);
    // Empties the bucket stock so the hand-outs draw only on the single 30-bucket row inserted
    // next.
    st.exec(u"delete from 空桶库存表"_s);
    st.exec(u"insert into 空桶库存表 (库房名称, 产品名称, 数量) values ('总库', '纯净水桶', 30)"_s);
    // Each customer buys 10 tickets, so the ticket purchase and balance lists have one row for
    // each of them.
    for (qint64 id : {1, 2}) {
        prepaid::SaleInput sale;
        sale.customerId = id;
        sale.customerName = id == 1 ? u"王先生"_s : u"李女士"_s;
        sale.product = u"纯净水票"_s;
        sale.unitPrice = u"10"_s;
        sale.quantity = u"10"_s;
        sale.amountDue = u"100"_s;
        sale.amountPaid = u"100"_s;
        const prepaid::SaleDone sold = prepaid::sellTickets(st.db(), sale, u"管理员"_s);
        QVERIFY2(sold.status.ok, qPrintable(sold.status.message));
    }
    // Only customer 1 returns tickets, which leaves customer 2 with no ticket return row.
    prepaid::ReturnInput back;
    back.customerId = 1;
    back.customerName = u"王先生"_s;
    back.product = u"纯净水票"_s;
    back.count = u"2"_s;
    back.cash = u"-18"_s;
    back.receiver = u"管理员"_s;
    const Status returned = prepaid::returnTickets(st.db(), back, u"管理员"_s);
    QVERIFY2(returned.ok, qPrintable(returned.message));

    // Customer 1 gets two hand-outs, one with 30 in the last field and one with 0. The first is
    // later looked up in 出租桶 and the second in 欠桶. Customer 2's single hand-out with 0 gives it a
    // loan but no rental.
    QVERIFY(containers::handOut(st.db(), {1, u"纯净水桶"_s, u"总库"_s, u"2"_s, u"30"_s}, u"管理员"_s).ok);
    QVERIFY(containers::handOut(st.db(), {1, u"纯净水桶"_s, u"总库"_s, u"3"_s, u"0"_s}, u"管理员"_s).ok);
    QVERIFY(containers::handOut(st.db(), {2, u"纯净水桶"_s, u"总库"_s, u"1"_s, u"0"_s}, u"管理员"_s).ok);
    // max(id) picks the rental just made for customer 1.
    const qint64 rental = st.scalar(u"select max(id) from 出租桶 where 客户编号=1"_s).toLongLong();
    const Status taken =
        containers::takeBack(st.db(), {rental, u"2"_s, u"30"_s, u"1"_s, u"15"_s, u"5"_s, u"总库"_s}, u"管理员"_s);
    QVERIFY2(taken.ok, qPrintable(taken.message));
    // Paying back part of the loan leaves the header's owed count at 2. It also puts a row in the
    // loan returns list, for customer 1 only.
    const qint64 loan = st.scalar(u"select max(id) from 欠桶 where 客户编号=1"_s).toLongLong();
    const Status paidBack =
        containers::returnLoan(st.db(), {loan, u"3"_s, u"1"_s, u"总库"_s, st.clock().today()}, u"管理员"_s);
    QVERIFY2(paidBack.ok, qPrintable(paidBack.message));

    // Gives customer 1 a card balance row; customer 2 gets none.
    books::adjustCardBalance(st.db(), 1, u"王先生"_s, u"纯净水"_s, 12);
    // The books without a service of their own yet.
    st.exec(u"insert into 水卡销售明细 (客户编号,客户名称,商品名称,购买数量,应付货款,实付货款,时间) values "
              "(1,'王先生','纯净水',12,100,100,'2026-12-12 09:30:00')"_s);
    // The placement is dated 2 May, so it falls inside the 1 to 3 May period. The rental log row,
    // written on the clock's day, does not.
    st.exec(u"insert into 饮水机租借表 (客户编号,客户姓名,品牌,数量,未还数量,押金,日期) values (1,'王先生','温热饮水机',1,0,100,'2026-05-02')"_s);
    st.exec(u"insert into 饮水机租借明细表 (客户编号,客户姓名,品牌,数量,押金,日期) values (1,'王先生','温热饮水机',1,100,'2026-05-02')"_s);
    st.exec(u"insert into 饮水机归还明细表 (客户编号,客户姓名,品牌,数量,押金,租借日期,归还日期) values "
              "(1,'王先生','温热饮水机',1,100,'2026-05-02','2026-05-20')"_s);
    st.exec(u"insert into 预付款流水帐 (客户编号,客户姓名,充值金额,操作员,操作时间) values (1,'王先生',200,'管理员','2026-12-12 10:00:00')"_s);
    st.exec(u"insert into 签单还款明细表 (客户编号,客户名称,产品名称,数量,金额,日期) values (1,'王先生','纯净水',2,20,'2026-12-12')"_s);
    st.exec(u"insert into 签单还票明细表 (客户编号,客户名称,产品名称,数量,日期) values (1,'王先生','纯净水',1,'2026-12-12')"_s);
    st.exec(u"insert into 积分兑换记录 (客户编号,客户姓名,兑换日期,兑换礼品,兑换积分) values (1,'王先生','2026-12-12','毛巾',50)"_s);
    st.exec(u"insert into 饮水机清洗记录表 (客户编号,客户名称,日期,清洗台数,收取费用,送水员,提成) values (1,'王先生','2026-12-12',1,20,'张三',2)"_s);
}

}  // namespace

// Reads the seeded history through tracking::rows, header, orderTotals and the tracking window.
// Customer 2 shows that each list keeps to its customer, and ids 99 or 999 show how an unknown id
// reads.
class TestTracking : public QObject {
    Q_OBJECT
    std::unique_ptr<TempStation> st_;  // read only: one history for every case

private slots:
    void initTestCase()
    {
        // Built and seeded once for the whole class; cleanupTestCase drops it after the last case.
        st_ = std::make_unique<TempStation>();
        seedHistory(*st_);
    }
    void cleanupTestCase() { st_.reset(); }

    // Every event the books hold for the customer shows in its list, and only the customer's.
    void everyLedgerShowsTheCustomer_data()
    {
        // Each row names a list, the rows expected for customer 1 and those for customer 2;
        // customer 99 must read empty in every row.
        QTest::addColumn<List>("list");
        QTest::addColumn<int>("mine");
        QTest::addColumn<int>("theirs");
        QTest::newRow("order lines") << List::Orders << 4 << 1;
        // One fewer than the lines, as the two lines of the 1 May bill share a summary row.
        QTest::newRow("order summary") << List::OrderSummary << 3 << 1;
        QTest::newRow("tickets bought") << List::TicketPurchases << 1 << 1;
        QTest::newRow("tickets held") << List::TicketBalances << 1 << 1;
        QTest::newRow("tickets returned") << List::TicketReturns << 1 << 0;
        QTest::newRow("rentals") << List::Rentals << 1 << 0;
        QTest::newRow("rental log") << List::RentalLog << 1 << 0;
        QTest::newRow("rentals taken back") << List::RentalReturns << 1 << 0;
        // Loans are among the few bucket lists customer 2 also appears in, from its single
        // hand-out with 0.
        QTest::newRow("loans") << List::Loans << 1 << 1;
        QTest::newRow("loan log") << List::LoanLog << 1 << 1;
        QTest::newRow("loans returned") << List::LoanReturns << 1 << 0;
        QTest::newRow("dispensers bought") << List::DispenserPurchases << 1 << 0;
        QTest::newRow("dispensers placed") << List::Placements << 1 << 0;
        QTest::newRow("placement log") << List::PlacementLog << 1 << 0;
        QTest::newRow("dispensers returned") << List::DispenserReturns << 1 << 0;
        QTest::newRow("card balances") << List::CardBalances << 1 << 0;
        QTest::newRow("card top-ups") << List::CardTopUps << 1 << 0;
        QTest::newRow("prepaid money") << List::PrepaidLog << 1 << 0;
        QTest::newRow("credit repaid in money") << List::CreditMoney << 1 << 0;
        QTest::newRow("credit repaid in tickets") << List::CreditTickets << 1 << 0;
        QTest::newRow("points redeemed") << List::Points << 1 << 0;
        QTest::newRow("dispensers cleaned") << List::Cleanings << 1 << 0;
    }
    void everyLedgerShowsTheCustomer()
    {
        QFETCH(List, list);
        QFETCH(int, mine);
        QFETCH(int, theirs);
        TempStation& st = *st_;
        // An empty Period reads all time.
        QCOMPARE(tracking::rows(st.db(), 1, list, {}).count(), mine);
        QCOMPARE(tracking::rows(st.db(), 2, list, {}).count(), theirs);
        QCOMPARE(tracking::rows(st.db(), 99, list, {}).count(), 0);
    }

    // 1 to 3 May: the lines of those days, the evening of the 3rd too; the summary and the
    // balances are never narrowed.
    void periodKeepsWholeDays()
    {
        TempStation& st = *st_;
        const tracking::Period may{false, QDate(2026, 5, 1), QDate(2026, 5, 3)};
        // The 21:00 line on 3 May is counted and the 4 May line is not: 2 + 1 = 3.
        QCOMPARE(tracking::rows(st.db(), 1, List::Orders, may).count(), 3);
        // Still 3, the all-time count, because the summary ignores the period.
        QCOMPARE(tracking::rows(st.db(), 1, List::OrderSummary, may).count(), 3);
        QCOMPARE(tracking::rows(st.db(), 1, List::TicketBalances, may).count(), 1);
        // The rental log row is dated on the clock's day, outside May.
        QCOMPARE(tracking::rows(st.db(), 1, List::RentalLog, may).count(), 0);
        // The placement dated 2 May falls inside.
        QCOMPARE(tracking::rows(st.db(), 1, List::PlacementLog, may).count(), 1);
        // A single-day period on the clock's day: the rental log row appears and no order line
        // does.
        const tracking::Period today{false, st.clock().today(), st.clock().today()};
        QCOMPARE(tracking::rows(st.db(), 1, List::RentalLog, today).count(), 1);
        QCOMPARE(tracking::rows(st.db(), 1, List::Orders, today).count(), 0);
    }

    // A page's lists read in one statement give each list exactly as it reads alone: columns,
    // rows, order and values, for any period and customer (a server types the columns too).
    void pageReadsAsItsListsDo()
    {
        TempStation& st = *st_;
        QList<QList<List>> pages = tracking::pages();
        // Adds a page that mixes the summary with the plain lines and the balances, so lists that
        // ignore the period are read together with lists that narrow.
        pages << QList<List>{List::OrderSummary, List::Orders, List::TicketBalances};
        // All time, 1 to 3 May, and the clock's day alone.
        const QList<tracking::Period> periods = {{},
                                                 {false, QDate(2026, 5, 1), QDate(2026, 5, 3)},
                                                 {false, st.clock().today(), st.clock().today()}};
        for (const QList<List>& page : pages)
            for (const tracking::Period& period : periods)
                for (qint64 customer : {1, 2}) {
                    // The page overload returns one RowSet per list, in the page's order.
                    const QList<RowSet> read = tracking::rows(st.db(), customer, page, period);
                    QCOMPARE(read.size(), page.size());
                    for (qsizetype i = 0; i < page.size(); ++i) {
                        const RowSet alone = tracking::rows(st.db(), customer, page.at(i), period);
                        const RowSet& part = read.at(i);
                        QCOMPARE(part.columnNames(), alone.columnNames());
                        QCOMPARE(part.count(), alone.count());
                        for (int r = 0; r < alone.count(); ++r)
                            for (int c = 0; c < alone.columnCount(); ++c) {
                                // Nullness is compared apart from the text, since a null value and
                                // an empty one both give an empty toString.
                                QCOMPARE(part.value(r, c).isNull(), alone.value(r, c).isNull());
                                QCOMPARE(part.value(r, c).toString(), alone.value(r, c).toString());
                            }
                    }
                }
    }

    void headerAndFooters()
    {
        TempStation& st = *st_;
        const tracking::Header h = tracking::header(st.db(), 1);
        QVERIFY(h.found);
        QCOMPARE(h.name, u"王先生"_s);
        QCOMPARE(h.orderCount, 3);
        QCOMPARE(h.owedBuckets, 2);  // 3 lent, 1 back
        // Customer 1's only credit line, on 3 May, has 签单数 2.
        QCOMPARE(h.signedCount.toString(), u"2"_s);
        // A customer without rows shows 0, not an error.
        const tracking::Header none = tracking::header(st.db(), 2);
        QCOMPARE(none.signedCount.toString(), u"0"_s);
        // An unknown id gives found false, an empty name and zero owed buckets rather than an
        // error.
        const tracking::Header gone = tracking::header(st.db(), 999);
        QVERIFY(!gone.found);
        QVERIFY(gone.name.isEmpty());
        QCOMPARE(gone.owedBuckets, 0);

        const tracking::OrderTotals t = tracking::orderTotals(tracking::rows(st.db(), 1, List::Orders, {}));
        QCOMPARE(t.quantity.toString(), u"6"_s);
        QCOMPARE(t.paid.toString(), u"330"_s);  // the two-line order's 30 once
        // The intervals 2 and 1 on the 3 and 4 May lines average to 1.50 days. The null on the
        // first bill is left out, since counting it would give a lower figure.
        QCOMPARE(tracking::averageText(t), u"平均1.50天"_s);
        // Customer 2's only interval is null, so there is no average and the text is empty.
        QCOMPARE(tracking::averageText(tracking::orderTotals(tracking::rows(st.db(), 2, List::Orders, {}))), QString());
        // All of customer 1's lines fall in May 2026, so there is one month.
        QCOMPARE(tracking::quantityByMonth(st.db(), 1).size(), 1);
    }

    // The window opens on every order line even with a period chosen before; "查询" narrows the
    // page in front; switching to a page loads it; the prints carry the customer's name.
    void windowFollowsThePeriodChoice()
    {
        TempStation& st = *st_;
        RecordingPrompter prompter;
        QTemporaryDir out;
        print::PdfOutput pdf(out.path());
        print::OutputGuard guard(&pdf);
        // Registers the customer commands with the Navigator before opening one by caption.
        registerCustomerCommands();
        // No customer: refused before anything opens.
        QVERIFY(Navigator::instance().open(captions::kCustomerTracking, nullptr, {}));
        QCOMPARE(prompter.last(), u"没有选择任何客户！！"_s);

        CustomerTrackingWindow w(st.db());
        w.findChild<QRadioButton*>(u"periodRadio"_s)->setChecked(true);
        w.showCustomer(1);
        QCOMPARE(w.rows(List::Orders).count(), 4);
        w.findChild<QDateEdit*>(u"dateFrom"_s)->setDate(QDate(2026, 5, 1));
        w.findChild<QDateEdit*>(u"dateTo"_s)->setDate(QDate(2026, 5, 3));
        // query applies the dates to the page in front, which drops the 4 May line.
        w.query();
        QCOMPARE(w.rows(List::Orders).count(), 3);
        // The summary radio turns the orders page to its summary, which stays at the all-time 3.
        w.findChild<QRadioButton*>(u"summaryRadio"_s)->setChecked(true);
        QCOMPARE(w.rows(List::OrderSummary).count(), 3);
        // Switching pages loads the page now shown with the period already in force.
        w.pages()->setCurrentIndex(2);  // rentals: none in those days
        QCOMPARE(w.rows(List::RentalLog).count(), 0);
        // Back to all time, the rental log finds its one row after query.
        w.findChild<QRadioButton*>(u"allRadio"_s)->setChecked(true);
        w.query();
        QCOMPARE(w.rows(List::RentalLog).count(), 1);
        // The print goes to the PdfOutput installed by the guard, which records the job instead of
        // printing.
        w.printList(List::RentalLog);
        QCOMPARE(pdf.printed().size(), 1);
        QVERIFY(pdf.printed().first().job.html.contains(u"王先生租桶流水帐"_s));
        // With all time chosen, the print names the period as 全部时间.
        QVERIFY(pdf.printed().first().job.html.contains(u"全部时间"_s));
        // The only prompt is the earlier refusal; printing adds none.
        QCOMPARE(prompter.messages().size(), 1);
    }
};

// Each case builds its own TempStation, so the reminder queries, settings and scheduler see only
// that case's rows and clock.
class TestReminders : public QObject {
    Q_OBJECT
private slots:
    // 30 days on 31 March: last orders before 1 March are overdue, and the never-ordered only
    // when asked for.
    void overdueByInterval_data()
    {
        QTest::addColumn<bool>("includeNever");
        QTest::addColumn<QString>("found");
        QTest::newRow("ordered only") << false << u"旧客户"_s;
        QTest::newRow("with the never-ordered") << true << u"旧客户 新客户"_s;
    }
    void overdueByInterval()
    {
        QFETCH(bool, includeNever);
        QFETCH(QString, found);
        // With the clock at 31 March, 30 days back is 1 March. 旧客户 (28 February) is overdue, while
        // 月初客户 at 08:00 on 1 March and 近客户 are not. 新客户 has no last order and is listed only with
        // includeNever, after the ordered.
        TempStation st(QDateTime(QDate(2026, 3, 31), QTime(9, 0)));
        st.exec(u"insert into 客户资料 (客户姓名,客户地区,最后订水时间) values "
                  "('旧客户','东区','2026-02-28 18:00:00'),('月初客户','东区','2026-03-01 08:00:00'),"
                  "('近客户','东区','2026-03-30'),('新客户','西区',null)"_s);
        const RowSet rows = reminders::overdueCustomers(st.db(), st.clock().today(), 30, includeNever);
        QStringList names;
        for (int r = 0; r < rows.count(); ++r)
            names << rows.value(r, u"客户姓名"_s).toString();
        // Names are joined in the order the query returns them.
        QCOMPARE(names.join(u' '), found);
    }

    void comingBookings_data()
    {
        QTest::addColumn<int>("aheadMinutes");
        QTest::addColumn<QString>("found");
        QTest::newRow("the usual window") << 30 << u"100"_s;
        // A day ahead takes in 100, 110 and 1400, but still not the past booking or the shipped
        // one.
        QTest::newRow("a day ahead") << 1440 << u"100 110 1400"_s;
    }
    void comingBookings()
    {
        QFETCH(int, aheadMinutes);
        QFETCH(QString, found);
        TempStation st;
        const QDateTime now = st.clock().now();
        // Each booking's bill number is its offset in minutes, so the found string reads as
        // offsets.
        auto book = [&](int minutes, bool shipped) {
            st.exec(u"insert into 产品销售开票 (单据编号,是否预约,发货完毕,预约时间) values ('%1',1,%2,'%3')"_s
                        .arg(minutes)
                        .arg(shipped ? 1 : 0)
                        .arg(now.addSecs(minutes * 60).toString(u"yyyy-MM-dd hh:mm:ss"_s)));
        };
        // Five minutes past: listed in neither window.
        book(-5, false);
        book(100, false);
        book(100, true);  // shipped: never reminded
        book(110, false);
        book(1400, false);
        const RowSet rows = reminders::comingBookings(st.db(), now, aheadMinutes);
        QStringList numbers;
        for (int r = 0; r < rows.count(); ++r)
            numbers << rows.value(r, u"单据编号"_s).toString();
        QCOMPARE(numbers.join(u' '), found);
    }

    void cleaningIsDueOnTheDay()
    {
        TempStation st;
        // The plain date and the same date at midnight both fall on the clock's day, while the
        // following day does not, which gives 2.
        st.exec(u"insert into 客户资料 (客户姓名,下次洗机时间) values ('今天','2026-12-12'),('今天带时间','2026-12-12 00:00:00'),"
                  "('明天','2026-12-13')"_s);
        QCOMPARE(reminders::cleaningDue(st.db(), st.clock().today()).count(), 2);
    }

    void settingsAreSavedGroupByGroup()
    {
        TempStation st;
        reminders::SettingsInput in;
        in.overdueOn = true;
        in.overdueDays = 30;
        in.includeNever = true;
        in.bookingOn = true;
        in.bookingAhead = 60;
        in.bookingInterval = 0;
        in.cleaningOn = true;
        in.cleaningDays = 2;
        // A booking interval of 0 is refused with this message.
        QCOMPARE(reminders::saveSettings(st.db(), in).message, u"间隔时间不能设置为0分钟！！"_s);
        // The group before the refused booking group was stored, so overdue keeps 30 and
        // includeNever. The booking and cleaning groups still read 0.
        reminders::Settings s = reminders::settings(st.db());
        QCOMPARE(s.overdueDays, 30);
        QVERIFY(s.includeNever);
        QCOMPARE(s.bookingAhead, 0);
        QCOMPARE(s.cleaningDays, 0);
        // With a non-zero interval, each group is stored.
        in.bookingInterval = 15;
        QVERIFY(reminders::saveSettings(st.db(), in).ok);
        s = reminders::settings(st.db());
        QCOMPARE(s.bookingAhead, 60);
        QCOMPARE(s.bookingInterval, 15);
        QCOMPARE(s.cleaningDays, 2);
        // Turning a group off stores 0 for its days or minutes ahead, but the booking interval
        // keeps 15.
        in.bookingOn = false;
        in.overdueOn = false;
        QVERIFY(reminders::saveSettings(st.db(), in).ok);
        s = reminders::settings(st.db());
        QCOMPARE(s.overdueDays, 0);
        QCOMPARE(s.bookingAhead, 0);
        QCOMPARE(s.bookingInterval, 15);
    }

    // Releasing a booked line of 3 buckets: the stock gets them back, the customer's totals go
    // down by the exact quantity and amount, the count of orders stays. A line shipped or paid
    // meanwhile is refused and nothing moves.
    void releaseBooking_data()
    {
        QTest::addColumn<int>("shipped");
        QTest::addColumn<int>("paid");
        QTest::addColumn<QString>("message");
        QTest::newRow("open") << 0 << 0 << u""_s;
        QTest::newRow("shipped") << 1 << 0 << QString::fromUtf8(reminders::kReleaseShipped);
        QTest::newRow("paid") << 0 << 1 << QString::fromUtf8(reminders::kReleasePaid);
    }
    void releaseBooking()
    {
        QFETCH(int, shipped);
        QFETCH(int, paid);
        QFETCH(QString, message);
        TempStation st;
        st.exec(u"insert into 客户资料 (id,客户姓名,订水总数量,订水总金额,订水总次数) values (7,'王先生',10,100,4)"_s);
        st.exec(u"delete from 库存总表"_s);
        st.exec(u"insert into 库存总表 (库房名称,产品名称,数量) values ('总库','纯净水',20)"_s);
        st.exec(u"insert into 产品销售开票 (单据编号,客户编号,产品名称,库房名称,数量,应付货款,是否预约,发货完毕,交款完毕) values "
                  "('1',7,'纯净水','总库',3,37.5,1,%1,%2)"_s.arg(shipped).arg(paid));
        // The only line in the table, just inserted.
        const qint64 line = st.scalar(u"select max(id) from 产品销售开票"_s).toLongLong();
        const Status s = reminders::releaseBooking(st.db(), line);
        QCOMPARE(s.message, message);
        // For an open line the stock goes 20 + 3 = 23, the customer's quantity 10 − 3 = 7 and the
        // amount 100 − 37.5 = 62.5, and the line is deleted. For a refused line every figure stays
        // as before.
        const bool done = message.isEmpty();
        QCOMPARE(st.scalar(u"select 数量 from 库存总表"_s).toDouble(), done ? 23.0 : 20.0);
        QCOMPARE(st.scalar(u"select 订水总数量 from 客户资料"_s).toDouble(), done ? 7.0 : 10.0);
        QCOMPARE(st.scalar(u"select 订水总金额 from 客户资料"_s).toDouble(), done ? 62.5 : 100.0);
        QCOMPARE(st.scalar(u"select 订水总次数 from 客户资料"_s).toInt(), 4);
        QCOMPARE(st.scalar(u"select count(*) from 产品销售开票"_s).toInt(), done ? 0 : 1);
    }

    // The program clock moves ten days: a customer inside the interval becomes overdue; the
    // tick fills the one list window again instead of opening another, and says nothing.
    void overdueTickFollowsTheClock()
    {
        TempStation st;
        RecordingPrompter prompter;
        st.exec(u"update 未订水提醒天数 set 超时天数=30"_s);
        // 早 is past 30 days on the clock's day and 近 is not; ten days later both are.
        st.exec(u"insert into 客户资料 (客户姓名,最后订水时间) values ('早','2026-11-01 10:00:00'),('近','2026-11-20 10:00:00')"_s);
        QWidget main;
        // of returns the one scheduler for a given parent, and asking again gives the same object.
        ReminderScheduler* s = ReminderScheduler::of(&main, st.db());
        QCOMPARE(ReminderScheduler::of(&main, st.db()), s);
        // false is the timed path: it fills the list window without prompting.
        s->checkOverdue(false);
        ReminderListWindow* list = s->list(ReminderListWindow::Kind::Overdue);
        QVERIFY(list);
        QCOMPARE(list->rows().count(), 1);
        QCOMPARE(list->windowTitle(), u"未订水超时客户查看---未订水超过30天以上的客户"_s);
        // Moves the station clock; the scheduler reads the new day on its next check.
        st.clock().advanceSecs(10 * 86400);
        s->checkOverdue(false);
        QCOMPARE(s->list(ReminderListWindow::Kind::Overdue), list);
        QCOMPARE(list->rows().count(), 2);
        QCOMPARE(main.findChildren<ReminderListWindow*>().size(), 1);
        QVERIFY(prompter.messages().isEmpty());
        // From the menu, with the reminder off, the clerk is asked to set it.
        st.exec(u"update 未订水提醒天数 set 超时天数=0"_s);
        // true is the menu path, which prompts when the overdue days are 0.
        s->checkOverdue(true);
        QCOMPARE(prompter.last(), u"请先进行未订水超时设置！！"_s);
    }

    // The booking timer is single-shot and re-armed with the interval once its tick is done;
    // re-timing it never adds a second timer; a tick that finds nothing opens nothing.
    void bookingTimerIsReArmed()
    {
        TempStation st;
        RecordingPrompter prompter;
        st.exec(u"update 预约设置 set 提前分钟=30,间隔分钟=5"_s);
        QWidget main;
        ReminderScheduler* s = ReminderScheduler::of(&main, st.db());
        s->startBookings(5, 0);
        s->startBookings(5, 0);
        QVERIFY(s->bookingTimer()->isSingleShot());
        // QTRY_COMPARE lets the event loop run until the interval reads 5 minutes.
        QTRY_COMPARE(s->bookingTimer()->interval(), 5 * 60000);
        QVERIFY(s->bookingTimer()->isActive());
        QVERIFY(!s->list(ReminderListWindow::Kind::Bookings));
        // Two QTimer children under main after two starts, so the second start did not add a
        // timer.
        QCOMPARE(main.findChildren<QTimer*>().size(), 2);

        // A booking 100 minutes ahead, which the 30-minute setting lists, as in comingBookings.
        const QString at = st.clock().now().addSecs(100 * 60).toString(u"yyyy-MM-dd hh:mm:ss"_s);
        st.exec(u"insert into 产品销售开票 (单据编号,是否预约,发货完毕,预约时间) values ('1',1,0,'%1')"_s.arg(at));
        s->checkBookings(false);
        ReminderListWindow* list = s->list(ReminderListWindow::Kind::Bookings);
        QVERIFY(list);
        QCOMPARE(list->rows().count(), 1);
        QVERIFY(list->windowTitle().contains(u"小于30分钟之内"_s));
        // The list window is not modal, so it does not block the clerk.
        QVERIFY(!list->isModal());
        // A second check refills the same window rather than opening another.
        s->checkBookings(false);
        QCOMPARE(main.findChildren<ReminderListWindow*>().size(), 1);
        s->stopBookings();
        QVERIFY(!s->bookingTimer()->isActive());
        QVERIFY(prompter.messages().isEmpty());
    }

    void releaseWhileLockedChangesNothing()
    {
        TempStation st;
        st.exec(u"insert into 产品销售开票 (单据编号,客户编号,产品名称,库房名称,数量,是否预约) values ('1',7,'纯净水','总库',3,1)"_s);
        // Another desk holds the lock, so the release must fail and leave the line in place.
        LockingDesk other(st, false);
        QVERIFY(!reminders::releaseBooking(st.db(), 1).ok);
        other.release();
        QCOMPARE(st.scalar(u"select count(*) from 产品销售开票"_s).toInt(), 1);
    }
};

int main(int argc, char** argv)
{
    // The exit status ORs both classes' results, so a failure in either makes it non-zero.
    QApplication app(argc, argv);
    int status = 0;
    {
        TestTracking t;
        status |= QTest::qExec(&t, argc, argv);
    }
    {
        TestReminders t;
        status |= QTest::qExec(&t, argc, argv);
    }
    return status;
}

#include "tst_tracking.moc"
