/*
 * Tests that edits and undos return every book to where the earlier event left it. They also check
 * that an edit is refused when a later event depends on its result or when another desk changed
 * the data, and that counts and shipping numbers keep their rules. Each test builds its own
 * BooksStation and compares s.balances() snapshots taken before and after. s.findings() is
 * expected to report nothing when a test ends. Second desks run as DeskThreads on their own
 * connections, and std::latch makes two of them start together.
 */
#include "booksfixture.h"

#include "books/counts.h"
#include "containers/bucketservice.h"
#include "orders/shipping.h"
#include "prepaid/ticketservice.h"
#include "support/recordingprompter.h"

#include <QTest>
#include <latch>

using namespace Qt::StringLiterals;

using namespace wd;
using namespace wd::orders;
using namespace wd::test;

// Lets PayKind be a QTest data column in the collection tests.
Q_DECLARE_METATYPE(wd::orders::PayKind)

namespace {

// One fixed moment for every event booked in these tests.
const QDateTime kNow(QDate(2026, 12, 12), QTime(9, 30));

// Builds the refusal an edit should give, from the two events' descriptions; the later event is
// named twice, once as the cause and once as what to undo.
QString dependsOn(QSqlDatabase db, qint64 event, qint64 later)
{
    return books::eventText(db, event) + u"之后的"_s + books::eventText(db, later) + u"用到了它的结果，请先撤销"_s
           + books::eventText(db, later) + u"！！"_s;
}

// The highest collection event number on the order's lines.
qint64 collectionEvent(BooksStation& s, const QString& number)
{
    return s.st.scalar(u"select max(收款事件号) from 产品销售开票 where 单据编号='%1'"_s.arg(number)).toLongLong();
}

// A ticket sale of one unit per tracked number. The amount paid is 10 yuan whatever the count.
books::TicketSale sale(qint64 customer, const QString& name, const QStringList& numbers)
{
    books::TicketSale t;
    t.customerId = customer;
    t.customerName = name;
    t.product = u"纯净水"_s;
    t.quantity = numbers.size();
    t.amountPaid = Money::fromYuan(10);
    t.time = kNow;
    t.trackedNumbers = numbers;
    return t;
}

}  // namespace

class TestUndo : public QObject {
    Q_OBJECT

    std::unique_ptr<RecordingPrompter> prompter_;

private slots:
    // Recreated for every test, so each test reads only its own prompts.
    void init() { prompter_ = std::make_unique<RecordingPrompter>(); }
    void cleanup() { prompter_.reset(); }

    // An order edited unchanged after its collection leaves every book where the order's entry
    // left it: the collection is taken back exactly as it was booked, whatever the kind, the
    // amount typed, the settings of today or the rows that share the order's number.
    void editAfterCollectionGivesBackWhatWasBooked_data()
    {
        // The kind paid, the amount the clerk types, and an extra setup named in each row.
        QTest::addColumn<PayKind>("kind");
        QTest::addColumn<QString>("received");
        QTest::addColumn<QString>("setup");
        QTest::newRow("cash") << PayKind::Cash << u"25"_s << QString();
        QTest::newRow("free with 100 typed") << PayKind::Free << u"100"_s << QString();
        QTest::newRow("tickets with 0 typed") << PayKind::Tickets << u"0"_s << QString();
        QTest::newRow("signed with 0 typed") << PayKind::Signed << u"0"_s << QString();
        QTest::newRow("card") << PayKind::Card << u"0"_s << QString();
        QTest::newRow("surplus buckets paid older loans") << PayKind::Cash << u"25"_s << u"surplus"_s;
        QTest::newRow("rental with no bucket name") << PayKind::Cash << u"25"_s << u"namelessRental"_s;
        QTest::newRow("recycling switched off since") << PayKind::Tickets << u"0"_s << u"recyclingOff"_s;
        QTest::newRow("purchase paid under the same number") << PayKind::Cash << u"25"_s << u"purchase"_s;
    }
    // Each row collects the same cash order a different way, then saves it unchanged, and expects
    // the books to match the state right after entry.
    void editAfterCollectionGivesBackWhatWasBooked()
    {
        QFETCH(PayKind, kind);
        QFETCH(QString, received);
        QFETCH(QString, setup);
        BooksStation s;
        // Allows more empty buckets back than the order brought, and lends two beforehand so the
        // collection's extra returns settle those older loans.
        if (setup == u"surplus"_s) {
            s.st.exec(u"update 提成方式 set 允许多返空桶='是'"_s);
            QVERIFY(s.book([&] {
                books::lendBuckets(s.db(), {books::bucketHolder(s.db(), s.wang), u"空桶"_s, 2, kNow, {}, {}, {}, false});
            }));
        }
        const QString number = s.enter(u"现金"_s);
        QVERIFY(!number.isEmpty());
        // A purchase payment booked under the order's own number, so giving back the collection
        // must take only the collection's rows for that number.
        if (setup == u"purchase"_s)
            QVERIFY(s.book([&] {
                books::MoneyRow m;
                m.name = u"进货付款"_s;
                m.kind = u"支出"_s;
                m.amount = Money::fromYuan(-300);
                m.time = kNow.date();
                m.documentNumber = number;
                books::addMoneyRow(s.db(), m);
            }));
        // Snapshot after entry, the state the edit has to restore.
        const QStringList afterEntry = s.balances();
        // Adjusts the collection's row per setup. Nameless rental clears the bucket name and rents
        // one bucket for a 30 deposit.
        const auto rows = [&](CollectionRow& r) {
            if (setup == u"surplus"_s)
                r.returned = 4;  // two more than the order brought
            if (setup == u"namelessRental"_s) {
                r.bucketName.clear();
                r.returned = 1;
                r.rented = 1;
                r.deposit = Money::fromYuan(30);
            }
        };
        const Status c = s.collect(number, kind, received, rows);
        QVERIFY2(c, qPrintable(c.message));
        // The collection must have changed the books, or comparing with afterEntry would prove
        // nothing.
        QVERIFY(s.balances() != afterEntry);
        // Switched off only after collection, so the undo has to follow what was booked rather
        // than today's setting.
        if (setup == u"recyclingOff"_s)
            Session::current().business.ticketRecycling = u"否"_s;

        const EditResult r = s.edit(number, 0, u"现金"_s);  // entered again as it was
        QVERIFY2(r.status, qPrintable(r.status.message));
        // Prints both snapshots before the comparison fails, for diagnosis.
        if (s.balances() != afterEntry)
            qWarning() << s.balances() << afterEntry;
        QCOMPARE(s.balances(), afterEntry);
        QCOMPARE(s.findings(), QStringList());
    }

    // A prepaid order registered as free: the edit gives back the prepaid money its entry took.
    void prepaidOrderRegisteredFreeGetsItsMoneyBack()
    {
        BooksStation s;
        const QString number = s.enter(u"预付款"_s);
        // Entering the prepaid order took its amount, leaving 25 prepaid.
        QCOMPARE(s.st.scalar(u"select 预付款剩余 from 客户资料 where id=%1"_s.arg(s.wang)).toDouble(), 25.0);
        const Status c = s.collect(number, PayKind::Free, u"0"_s, {}, {}, CollectCommand::PrepaidReceipt);
        QVERIFY2(c, qPrintable(c.message));
        // The order is saved again as a free order, and the prepaid amount returns to 50.
        const EditResult r = s.edit(number);  // now a free order
        QVERIFY2(r.status, qPrintable(r.status.message));
        QCOMPARE(s.st.rowText(u"select 预付款剩余,积分 from 客户资料 where id=%1"_s.arg(s.wang)), u"50/100"_s);
        QCOMPARE(s.findings(), QStringList());
    }

    // What a later event built on the collection stops the edit, which names it and changes nothing.
    void editRefusedWhileALaterEventDependsOnIt_data()
    {
        QTest::addColumn<QString>("later");
        QTest::newRow("rental partly taken back") << u"takeBack"_s;
        QTest::newRow("loan partly returned") << u"return"_s;
        QTest::newRow("loan turned into a rental") << u"convert"_s;
        QTest::newRow("numbered ticket sold again") << u"resold"_s;
    }
    // A later event built on the collection makes the edit refuse, name both events and leave
    // every balance as it was.
    void editRefusedWhileALaterEventDependsOnIt()
    {
        QFETCH(QString, later);
        BooksStation s;
        // Ticket Q7 is sold to the first customer beforehand, so the tickets variant can pay with
        // it.
        QVERIFY(s.book([&] { books::recordTicketSale(s.db(), sale(s.wang, u"王五"_s, {u"Q7"_s})); }));
        const QString number = s.enter(u"现金"_s, 3);
        const bool tickets = later == u"resold"_s;
        // Three units with none returned, two rented for a 60 deposit and one lent, so that a
        // rental and a loan exist for the later event to build on.
        const Status c = s.collect(number, tickets ? PayKind::Tickets : PayKind::Cash, tickets ? u"0"_s : u"37.5"_s,
                                   [](CollectionRow& r) {
                                       r.returned = 0;
                                       r.rented = 2;
                                       r.deposit = Money::fromYuan(60);
                                       r.lent = 1;
                                   },
                                   tickets ? QStringList{u"Q7"_s} : QStringList{});
        QVERIFY2(c, qPrintable(c.message));
        const qint64 collected = collectionEvent(s, number);
        const qint64 rental = s.st.scalar(u"select id from 出租桶"_s).toLongLong();
        const qint64 loan = s.st.scalar(u"select id from 欠桶"_s).toLongLong();
        // The later event: one rental taken back, the loan returned, the loan turned into a
        // rental, or Q7 sold again to the other customer.
        QVERIFY(s.book([&] {
            if (later == u"takeBack"_s)
                books::takeBackRental(s.db(), {rental, 1, Money::fromYuan(30), Money(), u"主库房"_s, {}, kNow, {}, {}});
            else if (later == u"return"_s)
                books::returnLoan(s.db(), {loan, 1, kNow.date(), kNow, u"主库房"_s, {}});
            else if (later == u"convert"_s)
                books::convertLoan(s.db(), loan, Money::fromYuan(30), {}, kNow);
            else
                books::recordTicketSale(s.db(), sale(s.li, u"李四"_s, {u"Q7"_s}));
        }));
        const qint64 laterEvent = s.lastEvent();
        const QStringList before = s.balances();
        const EditResult r = s.edit(number);
        QCOMPARE(r.status.message, dependsOn(s.db(), collected, laterEvent));
        QCOMPARE(s.balances(), before);
        QCOMPARE(s.findings(), QStringList());
        // The largest count of unconsumed rows for one ticket number is 1, so the refused edit put
        // no second unconsumed Q7 in place.
        QCOMPARE(s.st.scalar(u"select count(*) from 水票跟踪 where 消费时间 is null group by 水票号码 order by 1 desc limit 1"_s).toInt(),
                 1);
    }

    // Bucket events in one second are told apart by their numbers: a deposit taken at 23:59:59
    // stays on its day, and undoing one event never takes another's rows for its own.
    void bucketEventsOfOneSecond()
    {
        BooksStation s;
        // The last second of the day, so both deposits and the undo below fall in one second.
        s.st.clock().set(QDateTime(QDate(2026, 12, 12), QTime(23, 59, 59)));
        const auto handOut = [&](qint64 who, const char* deposit) {
            return containers::handOut(s.db(), {who, u"空桶"_s, u"主库房"_s, u"1"_s, QString::fromUtf8(deposit)}, u"管理员"_s);
        };
        QVERIFY(handOut(s.wang, "30"));
        QVERIFY(handOut(s.li, "30"));
        QCOMPARE(s.st.scalar(u"select group_concat(时间,',') from 费用登记表 where 资金名称='租桶押金'"_s).toString(),
                 u"2026-12-12 23:59:59,2026-12-12 23:59:59"_s);
        const QDateTime at = s.st.clock().now();
        // The first customer's rental is picked by its event number, as the time alone cannot tell
        // the two rentals apart.
        const qint64 wangsRental = s.st.scalar(u"select 事件号 from 出租桶明细 where 客户编号=%1"_s.arg(s.wang)).toLongLong();
        QVERIFY(containers::undoRental(s.db(), s.wang, at, u"管理员"_s, wangsRental));
        // A loan handed out and turned into a rental in the same second, then the conversion undone.
        QVERIFY(handOut(s.wang, "0"));
        const qint64 loan = s.st.scalar(u"select id from 欠桶"_s).toLongLong();
        const QStringList lent = s.balances();
        QVERIFY(containers::convertLoan(s.db(), loan, u"30"_s, u"管理员"_s));
        const qint64 conversion = s.st.scalar(u"select 事件号 from 出租桶明细 where 客户编号=%1"_s.arg(s.wang)).toLongLong();
        // Undoing the conversion must restore the state right after the loan and leave only the
        // other customer's rental with its 30.
        QVERIFY(containers::undoRental(s.db(), s.wang, at, u"管理员"_s, conversion));
        QCOMPARE(s.balances(), lent);
        QCOMPARE(s.st.rowText(u"select count(*),sum(收取押金) from 出租桶"_s), u"1/30"_s);  // 李四's
        QCOMPARE(s.findings(), QStringList());
    }

    // Editing an order of a settled day says so first, and marks that settlement to be redone.
    void editOfASettledDay()
    {
        BooksStation s;
        const QString number = s.enter(u"现金"_s);
        const auto old = s.openEdit(number);
        // No summary row exists yet, so the day counts as unsettled.
        QVERIFY(!OrderEditService(s.db()).daySettled(*old));
        // Summary rows for the order's day and the day before.
        s.st.exec(u"insert into 结帐总表 (日期,总收入) values ('2026-12-12',0),('2026-12-11',0)"_s);
        QVERIFY(OrderEditService(s.db()).daySettled(*old));
        QVERIFY(s.saveEdit(*old, 3).status);
        // Only the edited day's summary is marked to be redone, and the row for the day before
        // stays 0.
        QCOMPARE(s.st.rowText(u"select 日期,需要重新结帐 from 结帐总表 order by 日期 desc"_s, u":"_s), u"2026-12-12:1,2026-12-11:0"_s);
    }

    // Desk A opens the order, desk B collects it, desk A saves it unchanged: B's payment stays.
    void anEditOfWhatAnotherDeskChangedIsRefused()
    {
        BooksStation s;
        const QString number = s.enter(u"现金"_s);
        const auto shown = s.openEdit(number);
        QVERIFY(shown);
        // Desk B collects the order on its own connection after desk A opened it.
        DeskThread other(s.st, u"deskB"_s, [&](QSqlDatabase db) {
            CollectionService c(db);
            const CollectionOpening o = c.open(number, 0, CollectCommand::Cash);
            CollectionInput in;
            in.kind = PayKind::Cash;
            in.warehouse = u"主库房"_s;
            in.worker = u"张三"_s;
            in.received = u"25"_s;
            in.time = kNow;
            QVERIFY(c.collect(o.order, in).status);
        });
        // Waits for desk B's collection before desk A saves.
        other.join();
        const QStringList paid = s.balances();
        // Desk A's stale copy is refused with the changed-by-another-operator message.
        QCOMPARE(s.saveEdit(*shown).status.message, u"数据已被其他操作员修改，请重新打开后再操作！！"_s);
        QCOMPARE(s.balances(), paid);
    }

    // Two desks correct one ticket balance shown as 5 to 3 at once: it ends at 3, once.
    void twoDesksCorrectingOneTicketBalance()
    {
        BooksStation s;
        // Both desks start from a ticket balance of 5.
        s.st.exec(u"update 客户水票总表 set 还剩数量=5"_s);
        s.st.exec(u"update 账簿变动 set 变动=50000 where 账目='水票余额'"_s);
        // Both threads wait here so their corrections overlap.
        std::latch start(2);
        QStringList messages;
        std::mutex m;
        const auto correct = [&](QSqlDatabase db) {
            start.arrive_and_wait();
            // Each thread corrects the balance from the 5 it was shown to 3.
            const Status r = prepaid::correctBalance(db, {s.wang, u"王五"_s, u"纯净水"_s, 5, u"3"_s, u"盘点"_s});
            const std::lock_guard lock(m);
            messages << r.message;
        };
        {
            DeskThread a(s.st, u"deskA"_s, correct);
            DeskThread b(s.st, u"deskB"_s, correct);
        }
        // Sorted so the empty message of the successful correction comes first, whichever thread
        // won.
        messages.sort();
        QCOMPARE(messages, QStringList({QString(), u"数据已被其他操作员修改，请重新打开后再操作！！"_s}));
        QCOMPARE(s.st.scalar(u"select 还剩数量 from 客户水票总表"_s).toInt(), 3);
        QCOMPARE(s.findings(), QStringList());
    }

    void oneNumberTwiceInOneSaleIsRefused()
    {
        BooksStation s;
        const QStringList before = s.balances();
        // The same number twice in one sale is refused, and nothing is booked.
        const Status r = s.book([&] { books::recordTicketSale(s.db(), sale(s.wang, u"王五"_s, {u"Q1"_s, u"Q1"_s})); });
        QCOMPARE(r.message, u"水票编号：Q1已经售出且未使用，不能重复销售！！"_s);
        QCOMPARE(s.balances(), before);
    }

    // The deposit left that the clerk types is what the rental keeps; the deposit of a rental
    // with no buckets out any more can still be paid back; a rental another desk changed since the
    // form showed it is refused.
    void depositOfAnEmptiedRental()
    {
        BooksStation s;
        QVERIFY(s.book([&] {
            books::Rental r;
            r.holder = books::bucketHolder(s.db(), s.wang);
            r.kind = u"空桶"_s;
            r.count = 2;
            r.deposit = Money::fromYuan(60);
            r.time = kNow;
            r.warehouse = u"主库房"_s;
            books::rentBuckets(s.db(), r);
        }));
        const qint64 rental = s.st.scalar(u"select id from 出租桶"_s).toLongLong();
        // Arguments in order: buckets outstanding as shown, deposit left, count back, refund.
        const auto takeBack = [&](const char* outstanding, const char* left, const char* count, const char* refund) {
            return containers::takeBack(s.db(), {rental, QString::fromUtf8(outstanding), QString::fromUtf8(left), QString::fromUtf8(count),
                                                 QString::fromUtf8(refund), u"0"_s, u"主库房"_s},
                                        u"管理员"_s);
        };
        // One back of two, 20 paid back, the clerk keeps 30 (10 for a damaged bucket).
        QVERIFY(takeBack("2", "30", "1", "20"));
        QCOMPARE(s.st.scalar(u"select 收取押金 from 出租桶"_s).toDouble(), 30.0);
        // The last one back without a refund: the deposit can still be paid back afterwards.
        QVERIFY(takeBack("1", "30", "1", "0"));
        // Still showing 1 outstanding after the last bucket came back, so the request is stale and
        // refused.
        QCOMPARE(takeBack("1", "0", "0", "30").message, u"数据已被其他操作员修改，请重新打开后再操作！！"_s);
        // With 0 outstanding shown, the remaining 30 is paid back.
        QVERIFY(takeBack("0", "0", "0", "30"));
        QCOMPARE(s.st.rowText(u"select 未还数量,收取押金 from 出租桶"_s), u"0/0"_s);
        // Refunds of 20 and 30 are booked as money paid out, giving -50.
        QCOMPARE(s.st.scalar(u"select sum(金额) from 费用登记表 where 资金名称='桶押金返还'"_s).toDouble(), -50.0);
        QCOMPARE(s.findings(), QStringList());
    }

    void countsAreReadOneWay_data()
    {
        // Text as typed, the count expected, or -1 for refused, and the refusal message.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qint64>("count");  // -1: refused
        QTest::addColumn<QString>("refusal");
        const QString notACount = u"数量必须是整数！！"_s;
        // Surrounding spaces are trimmed, and full-width digits read like ASCII digits.
        QTest::newRow("digits") << u" 12 "_s << qint64(12) << QString();
        QTest::newRow("full-width digits") << u"１２"_s << qint64(12) << QString();
        QTest::newRow("limit") << u"99999"_s << qint64(99999) << QString();
        // Anything above 99999 gets the limit message, even numbers too big for qint64 and
        // full-width input.
        QTest::newRow("beyond the limit") << u"100000"_s << qint64(-1) << u"数量不能大于99999！！"_s;
        QTest::newRow("2^63-1") << u"9223372036854775807"_s << qint64(-1) << u"数量不能大于99999！！"_s;
        QTest::newRow("10^15 full-width") << u"１０００００００００００００００"_s << qint64(-1) << u"数量不能大于99999！！"_s;
        // A minus sign, a decimal point, Chinese numerals and empty text all get the not-a-count
        // message passed in.
        QTest::newRow("negative") << u"-1"_s << qint64(-1) << notACount;
        QTest::newRow("decimal") << u"1.5"_s << qint64(-1) << notACount;
        QTest::newRow("chinese numeral") << u"十二"_s << qint64(-1) << notACount;
        QTest::newRow("empty") << QString() << qint64(-1) << notACount;
    }
    void countsAreReadOneWay()
    {
        QFETCH(QString, typed);
        QFETCH(qint64, count);
        QFETCH(QString, refusal);
        const auto n = books::parseCount(typed);
        // value_or(-1) maps a refusal to the column's -1.
        QCOMPARE(n.value_or(-1), count);
        // The refusal text is checked only for refused input. countRefusal chooses between the
        // limit message and the fallback passed in.
        if (!n)
            QCOMPARE(books::countRefusal(typed, u"数量必须是整数！！"_s), refusal);
    }

    // Huge counts are refused with a message before anything is written, never end the program.
    void hugeCountsAreRefused()
    {
        BooksStation s;
        const QStringList before = s.balances();
        // Both the receiving and the hand-out paths refuse a count of 2^63-1 with the limit
        // message before writing anything.
        QCOMPARE(containers::receiveByHand(s.db(), {{u"空桶"_s, u"9223372036854775807"_s}}, u"主库房"_s, {}, kNow.date(), u"管理员"_s).message,
                 u"数量不能大于99999！！"_s);
        containers::HandOutRequest h;
        h.customerId = s.wang;
        h.kind = u"空桶"_s;
        h.count = u"9223372036854775807"_s;
        h.deposit = u"0"_s;
        h.warehouse = u"主库房"_s;
        QCOMPARE(containers::handOut(s.db(), h, u"管理员"_s).message, u"数量不能大于99999！！"_s);
        const QString number = s.enter(u"现金"_s);
        const QStringList entered = s.balances();
        // A collection returning 10^15 buckets is refused the same way, and the books stay as
        // entry left them.
        QCOMPARE(s.collect(number, PayKind::Cash, u"25"_s, [](CollectionRow& r) { r.returned = 1000000000000000; }).message,
                 u"数量不能大于99999！！"_s);
        QCOMPARE(s.balances(), entered);
        // Entry must have changed the books, or the comparison above would prove nothing.
        QVERIFY(before != entered);
    }

    // A shipping number printed once is never given to another order, whatever became of the
    // lines that carried it; two desks shipping at once get two numbers.
    void shippingNumbersAreNeverGivenTwice()
    {
        BooksStation s;
        const QString a = s.enter(u"现金"_s);
        const ShipResult first = ShippingService(s.db()).ship(a, u"张三"_s, false);
        QVERIFY(first.status);
        // Editing returns the order to unshipped, but its old number stays used.
        QVERIFY(s.edit(a).status);  // back to unshipped
        const QString b = s.enter(u"现金"_s);
        const ShipResult second = ShippingService(s.db()).ship(b, u"张三"_s, false);
        QVERIFY(second.status);
        QVERIFY(second.shippingNumber > first.shippingNumber);
        // Shipping the same order again takes a new, higher number rather than its old one.
        const ShipResult again = ShippingService(s.db()).ship(a, u"张三"_s, false);
        QVERIFY(again.shippingNumber > second.shippingNumber);

        const QString c = s.enter(u"现金"_s), d = s.enter(u"现金"_s);
        std::latch start(2);
        QStringList numbers;
        std::mutex m;
        const auto ship = [&](const QString& order) {
            // The order number is copied into the thread's lambda; everything else is captured by
            // reference.
            return [&, order](QSqlDatabase db) {
                start.arrive_and_wait();
                const ShipResult r = ShippingService(db).ship(order, u"张三"_s, false);
                const std::lock_guard lock(m);
                // A failed shipment records its message instead of a number.
                numbers << (r.status ? r.shippingNumber : r.status.message);
            };
        };
        {
            DeskThread x(s.st, u"deskX"_s, ship(c));
            DeskThread y(s.st, u"deskY"_s, ship(d));
        }
        QCOMPARE(numbers.size(), 2);
        QVERIFY(numbers.at(0) != numbers.at(1));
        // Both concurrent numbers come after every number handed out before them.
        QVERIFY(numbers.at(0) > again.shippingNumber && numbers.at(1) > again.shippingNumber);
    }
};

// QTEST_MAIN creates the application object and runs the TestUndo slots.
QTEST_MAIN(TestUndo)
#include "tst_undo.moc"
