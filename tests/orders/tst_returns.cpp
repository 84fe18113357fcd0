/*
 * Tests the taking back of orders (refund, return of goods and deletion) through ReturnsService,
 * run on a BooksStation fixture that enters, ships and collects orders. Most tests take a snapshot
 * of s.balances() at a known point, take the order back, and compare a later snapshot with it or
 * with a twin station that booked the resulting order fresh. Each test also expects s.findings()
 * to be empty afterwards. The helpers derive the cash amount due, book a collected order, reread
 * the order as a form would show it, and find its invoice line. A few tests drive two desks at
 * once, a held write lock, or the TakeBackForm windows with a RecordingPrompter.
 */
#include "booksfixture.h"

#include "orders/returns.h"
#include "orders/returnsforms.h"
#include "support/recordingprompter.h"
#include "containers/bucketservice.h"
#include "orders/shipping.h"
#include "support/desks.h"

#include <QLineEdit>
#include <QTest>
#include <latch>
#include <mutex>

using namespace Qt::StringLiterals;

using namespace wd;
using namespace wd::orders;
using namespace wd::test;

// Registers PayKind with the meta-type system so QTest::addColumn and QFETCH can carry it as a
// data column.
Q_DECLARE_METATYPE(wd::orders::PayKind)

namespace {

// The kind an order is entered with for a collection of kind.
QString enteredAs(PayKind kind) { return kind == PayKind::PrepaidReceipt ? u"预付款"_s : u"现金"_s; }

// Cash is due at 12.5 yuan a unit, computed in Money units: for 4, fromYuan(4).units() * 25 / 2 is
// 50 yuan, and 5 gives the 62.5 used below. Any other kind hands over nothing.
QString received(PayKind kind, qint64 quantity)
{
    return kind == PayKind::Cash ? Money::fromUnits(Money::fromYuan(quantity).units() * 25 / 2).toString() : u"0"_s;
}

// Enters an order of quantity, ships it and collects it by kind (all buckets but one come back and
// one is rented, so the bucket books move too).
QString bookedOrder(BooksStation& s, PayKind kind, qint64 quantity)
{
    // Each failed step returns an empty number, which callers check with isEmpty().
    const QString number = s.enter(enteredAs(kind), quantity);
    if (number.isEmpty())
        return {};
    if (!ShippingService(s.db()).ship(number, u"张三"_s, false).status)
        return {};
    const CollectCommand command = kind == PayKind::PrepaidReceipt ? CollectCommand::PrepaidReceipt : CollectCommand::Cash;
    const Status c = s.collect(number, kind, received(kind, quantity),
                               [](CollectionRow& r) {
                                   // quantity holds Money units, so dividing by kScale gives the
                                   // whole count: 2 books means 1 bucket back and 1 rented.
                                   r.returned = r.quantity.units() / Money::kScale - 1;
                                   r.rented = 1;
                                   r.deposit = Money::fromYuan(30);
                               },
                               {}, command);
    return c ? number : QString();
}

// Dereferences the read result without a check, so the order must exist when this is called.
TakeBackOrder shown(BooksStation& s, const QString& number)
{
    return *ReturnsService(s.db()).read(number);
}

// Takes the lowest invoice line id of the order, which the tests pass to the check and return
// calls.
qint64 lineId(BooksStation& s, const QString& number)
{
    return s.st.scalar(u"select min(id) from 产品销售开票 where 单据编号='%1'"_s.arg(number)).toLongLong();
}

}  // namespace

// Each test builds its own BooksStation, so the data rows share no database state.
class TestReturns : public QObject {
    Q_OBJECT

private slots:
    // Session::current() outlives each test function, and refusalsWriteNothing switches
    // shippingStep, so init restores both business settings before every test.
    void init()
    {
        Session::current().business.ticketRecycling = u"是"_s;
        Session::current().business.shippingStep = u"需要"_s;
    }

    // An order paid in each way, taken back: a refund leaves every book where the entry left
    // it, the deletion where it was before the order, and a return of part of it where an order
    // of the rest, paid the same way, would have left them.
    void takeBackEndsWhereTheArithmeticSays_data()
    {
        QTest::addColumn<PayKind>("kind");
        QTest::addColumn<QString>("action");
        const QList<std::pair<const char*, PayKind>> kinds = {{"cash", PayKind::Cash},     {"tickets", PayKind::Tickets},
                                                              {"signed", PayKind::Signed}, {"card", PayKind::Card},
                                                              {"free", PayKind::Free},     {"prepaid", PayKind::PrepaidReceipt}};
        for (const auto& [name, kind] : kinds) {
            // A prepaid order gets no refund or partial-return row, because refundCheck routes it
            // to deletion. The six kinds give 16 rows.
            if (kind != PayKind::PrepaidReceipt)
                QTest::newRow(qPrintable(u"%1 refund"_s.arg(QString::fromUtf8(name)))) << kind << u"refund"_s;
            QTest::newRow(qPrintable(u"%1 delete"_s.arg(QString::fromUtf8(name)))) << kind << u"delete"_s;
            if (kind != PayKind::PrepaidReceipt)
                QTest::newRow(qPrintable(u"%1 return 2 of 4"_s.arg(QString::fromUtf8(name)))) << kind << u"return"_s;
        }
    }
    void takeBackEndsWhereTheArithmeticSays()
    {
        QFETCH(PayKind, kind);
        QFETCH(QString, action);
        BooksStation s;
        // Three snapshots matter: before the order (the deletion's target), after entry (the
        // refund's target) and the twin's (the partial return's target).
        const QStringList beforeOrder = s.balances();
        const QString number = s.enter(enteredAs(kind), 4);
        QVERIFY(!number.isEmpty());
        const QStringList afterEntry = s.balances();
        QVERIFY(ShippingService(s.db()).ship(number, u"张三"_s, false).status);
        // The same command and row callback are reused for the second collection in the
        // partial-return case.
        const CollectCommand command = kind == PayKind::PrepaidReceipt ? CollectCommand::PrepaidReceipt : CollectCommand::Cash;
        const auto rows = [](CollectionRow& r) {
            r.returned = r.quantity.units() / Money::kScale - 1;
            r.rented = 1;
            r.deposit = Money::fromYuan(30);
        };
        Status c = s.collect(number, kind, received(kind, 4), rows, {}, command);
        QVERIFY2(c, qPrintable(c.message));
        ReturnsService service(s.db());
        const qint64 id = lineId(s, number);

        // Every kind but prepaid is refunded first, whatever the action. The delete and return
        // actions therefore work on an order that is shipped but unpaid again.
        if (kind != PayKind::PrepaidReceipt) {
            QCOMPARE(service.refundCheck(number, id).route, RefundRoute::Refund);
            const TakeBackResult r = service.refund(shown(s, number));
            QVERIFY2(r.status, qPrintable(r.status.message));
            QCOMPARE(r.notices, QStringList{QString::fromUtf8(kRefundDone)});
            QCOMPARE(s.balances(), afterEntry);
            // Unpaid again, still shipped.
            QCOMPARE(s.st.rowText(u"select 交款完毕,发货完毕,cast(已发数量 as integer) from 产品销售开票 where id=%1"_s.arg(id)),
                     u"0/1/4"_s);
        } else {
            // For a prepaid order the refund check only reports that a refund is a deletion. The
            // order stays paid and goes on to the delete steps.
            const RefundOpening o = service.refundCheck(number, id);
            QCOMPARE(o.route, RefundRoute::Delete);
            QCOMPARE(o.message, QString::fromUtf8(kPrepaidRefundIsDeletion));
        }
        if (action == u"refund"_s) {
            QCOMPARE(s.findings(), QStringList());
            return;
        }
        if (action == u"delete"_s) {
            // Deletion is refused while the line is shipped. Returning all 4 first unships it,
            // after which deleteCheck gives an empty message.
            QCOMPARE(service.deleteCheck(number, id), u"此项定单已经发货完毕，不能退单，请退货后再退单！！"_s);
            TakeBackResult r = service.returnGoods(shown(s, number), {{id, 4}});
            QVERIFY2(r.status, qPrintable(r.status.message));
            QCOMPARE(service.deleteCheck(number, id), QString());
            r = service.deleteOrder(shown(s, number));
            QVERIFY2(r.status, qPrintable(r.status.message));
            QCOMPARE(s.st.scalar(u"select count(*) from 产品销售开票"_s).toInt(), 0);
            QCOMPARE(s.balances(), beforeOrder);
            QCOMPARE(s.findings(), QStringList());
            return;
        }
        // Two of the four come back; the other two are paid again as before.
        const TakeBackResult r = service.returnGoods(shown(s, number), {{id, 2}});
        QVERIFY2(r.status, qPrintable(r.status.message));
        QCOMPARE(r.notices, QStringList{QString::fromUtf8(kReturnDone)});
        c = s.collect(number, kind, received(kind, 2), rows, {}, command);
        QVERIFY2(c, qPrintable(c.message));
        QCOMPARE(s.findings(), QStringList());

        // A fresh station booking 2 the same way gives the balances the partial return must reach.
        // The line reads quantity 2, shipped 2, amount 25 (2 × 12.5) and shipped flag set.
        BooksStation twin;
        QVERIFY(!bookedOrder(twin, kind, 2).isEmpty());
        QCOMPARE(s.balances(), twin.balances());
        QCOMPARE(s.st.rowText(u"select cast(数量 as integer),cast(已发数量 as integer),应付货款,发货完毕 "
                             "from 产品销售开票 where id=%1"_s.arg(id)),
                 u"2/2/25/1"_s);
    }

    // The board's checks and the refusals inside the transaction write nothing.
    void refusalsWriteNothing_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("message");
        QTest::newRow("no line") << u"noLine"_s << QString::fromUtf8(kChooseOrder);
        QTest::newRow("return of an unshipped order") << u"returnUnshipped"_s << u"此单还没有发货，所以不能退货！！"_s;
        QTest::newRow("refund of an unpaid order") << u"refundUnpaid"_s << u"此单还未交款！！"_s;
        QTest::newRow("part of a paid line") << u"partPaid"_s << QString::fromUtf8(kPartReturnOfPaidLine);
        QTest::newRow("more than shipped") << u"aboveShipped"_s << QString::fromUtf8(kReturnAboveShipped);
        QTest::newRow("delete a paid order") << u"deletePaid"_s << u"此项定单已经收款完毕，不能退单，请退款后再退单！！"_s;
        QTest::newRow("changed since shown") << u"changed"_s << QString::fromUtf8(kChangedMeanwhile);
        QTest::newRow("refund of signed credit partly repaid") << u"partlyRepaid"_s
                                                               << u"该订单的收款方式为签单，但订单数量不等于签单数，说明已经部分还款或者换票了，所以退款失败，请全部归还后再删除订单"_s;
    }
    void refusalsWriteNothing()
    {
        QFETCH(QString, what);
        QFETCH(QString, message);
        BooksStation s;
        // Set again here, although init already does, so the order is entered under the shipping
        // step before any case changes it.
        Session::current().business.shippingStep = u"需要"_s;
        const QString number = s.enter(u"现金"_s, 5);
        const qint64 id = lineId(s, number);
        ReturnsService service(s.db());
        // Only the two cases that need an unshipped or unpaid order skip shipping.
        if (what != u"returnUnshipped"_s && what != u"refundUnpaid"_s)
            QVERIFY(ShippingService(s.db()).ship(number, u"张三"_s, false).status);
        // 62.5 is the full cash price of 5. The partly-repaid case collects by signing instead.
        if (what == u"partPaid"_s || what == u"deletePaid"_s || what == u"partlyRepaid"_s)
            QVERIFY(s.collect(number, what == u"partlyRepaid"_s ? PayKind::Signed : PayKind::Cash, u"62.5"_s));
        // Taken before any later change, so the changed case hands returnGoods a stale copy.
        const TakeBackOrder o = shown(s, number);
        // Setting the signed count to 3, against the quantity of 5, gives the mismatch that the
        // refusal message describes.
        if (what == u"partlyRepaid"_s)
            s.st.exec(u"update 产品销售开票 set 签单数=3"_s);
        // The shipping setting is switched just before the deletion, and the expected message
        // names payment rather than shipment as the reason for refusal.
        if (what == u"deletePaid"_s)
            Session::current().business.shippingStep = u"不需要"_s;
        // The snapshot is taken after all setup, so the comparison covers only what the refused
        // call might write.
        const QStringList before = s.balances();
        QString got;
        if (what == u"noLine"_s)
            got = service.returnCheck(QString(), 0);
        else if (what == u"returnUnshipped"_s)
            got = service.returnCheck(number, id);
        else if (what == u"refundUnpaid"_s)
            got = service.refundCheck(number, id).message;
        else if (what == u"partPaid"_s)
            got = service.returnGoods(o, {{id, 2}}).status.message;
        else if (what == u"aboveShipped"_s)
            got = service.returnGoods(o, {{id, 6}}).status.message;
        else if (what == u"deletePaid"_s)
            got = service.deleteOrder(o).status.message;
        else if (what == u"partlyRepaid"_s)
            got = service.refund(shown(s, number)).status.message;
        else if (what == u"changed"_s) {
            QVERIFY(s.collect(number, PayKind::Cash, u"62.5"_s));
            got = service.returnGoods(o, {{id, 2}}).status.message;
        }
        QCOMPARE(got, message);
        // The changed case collects inside the test on purpose, so only its message and findings
        // are compared.
        if (what != u"changed"_s)
            QCOMPARE(s.balances(), before);
        QCOMPARE(s.findings(), QStringList());
    }

    // Two desks delete the same order at once: it is deleted once, its stock and the customer's
    // totals given back once.
    void twoDesksDeleteOnce()
    {
        BooksStation s;
        const QStringList beforeOrder = s.balances();
        const QString number = s.enter(u"预付款"_s, 4);
        QVERIFY(!number.isEmpty());
        const TakeBackOrder o = shown(s, number);
        // Both threads block at the latch until both have arrived, so the two deletions start
        // together.
        std::latch start(2);
        QStringList messages;
        std::mutex m;
        // Each desk runs the lambda with its own QSqlDatabase, and both delete the same shown
        // order o.
        const auto remove = [&](QSqlDatabase db) {
            start.arrive_and_wait();
            const TakeBackResult r = ReturnsService(db).deleteOrder(o);
            // Both threads append to messages, so the mutex serialises the writes.
            const std::lock_guard lock(m);
            messages << r.status.message;
        };
        {
            DeskThread a(s.st, u"deskA"_s, remove);
            DeskThread b(s.st, u"deskB"_s, remove);
        }
        // Which desk finishes first varies, so sorting gives a fixed order. The empty success
        // message sorts before the not-found one.
        messages.sort();
        QCOMPARE(messages, QStringList({QString(), u"没有找到该订单，可能已被删除！！"_s}));
        QCOMPARE(s.balances(), beforeOrder);
        QCOMPARE(s.findings(), QStringList());
    }

    // Another desk holds the write lock: the refund fails with its message and changes nothing.
    void lockedDatabase()
    {
        BooksStation s;
        const QString number = s.enter(u"现金"_s, 2);
        QVERIFY(s.collect(number, PayKind::Cash, u"25"_s));
        const QStringList before = s.balances();
        const TakeBackOrder o = shown(s, number);
        TakeBackResult r;
        {
            // The other desk holds its lock only inside this scope. The refund in the same scope
            // meets the lock, and the refund after it succeeds on the same shown order.
            LockingDesk other(s.st, false);
            r = ReturnsService(s.db()).refund(o);
        }
        QVERIFY(!r.status.ok);
        QVERIFY2(r.status.message.startsWith(QString::fromUtf8(kRefundFailed)), qPrintable(r.status.message));
        QCOMPARE(s.balances(), before);
        // Success with the unchanged o shows the failed attempt left the order as it was shown.
        QVERIFY(ReturnsService(s.db()).refund(o).status);
    }

    // A settled day whose money a refund takes back is to be settled again; other days are not.
    void refundMarksTheSettledDay()
    {
        BooksStation s;
        const QString number = s.enter(u"现金"_s, 2);
        QVERIFY(s.collect(number, PayKind::Cash, u"25"_s));
        // Both days start settled with the re-settle flag at 0. The expected output flags only the
        // later one.
        s.st.exec(u"insert into 结帐总表 (日期,需要重新结帐) values ('2026-12-12',0),('2026-12-11',0)"_s);
        QVERIFY(ReturnsService(s.db()).refund(shown(s, number)).status);
        QCOMPARE(s.st.rowText(u"select 日期,需要重新结帐 from 结帐总表 order by 日期 desc"_s, u":"_s),
                 u"2026-12-12:1,2026-12-11:0"_s);
    }

    // A refund of an order with a sale of empty buckets undoes the sale and takes its line away.
    void refundUndoesEmptyBucketSale()
    {
        BooksStation s;
        const QStringList before = s.balances();
        QString number;
        // sellBuckets writes the new order's number through the last argument, and the refund then
        // reads that order back.
        QVERIFY(containers::sellBuckets(s.db(), {s.wang, u"空桶"_s, u"主库房"_s, u"20"_s, u"2"_s, u"40"_s, u"40"_s, {}}, u"管理员"_s, &number));
        QVERIFY(s.balances() != before);
        const TakeBackResult r = ReturnsService(s.db()).refund(shown(s, number));
        QVERIFY2(r.status, qPrintable(r.status.message));
        QCOMPARE(s.balances(), before);
        QCOMPARE(s.st.scalar(u"select count(*) from 产品销售开票"_s).toInt(), 0);
        QCOMPARE(s.findings(), QStringList());
    }

    // An order taken back in part, or refunded after shipping, can still be edited: the edit
    // undoes the return or refund first and ends where a fresh order of its basket would.
    void editAfterTakeBack_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("part returned") << u"return"_s;
        QTest::newRow("refunded after shipping") << u"refund"_s;
    }
    void editAfterTakeBack()
    {
        QFETCH(QString, action);
        BooksStation s;
        const QString number = s.enter(u"现金"_s, 4);
        QVERIFY(ShippingService(s.db()).ship(number, u"张三"_s, false).status);
        ReturnsService service(s.db());
        // Either 1 of 4 is returned, or 4 are paid in cash (4 × 12.5 = 50) and refunded while
        // shipped.
        if (action == u"return"_s) {
            QVERIFY(service.returnGoods(shown(s, number), {{lineId(s, number), 1}}).status);
        } else {
            QVERIFY(s.collect(number, PayKind::Cash, u"50"_s));
            QVERIFY(service.refund(shown(s, number)).status);
        }
        // Editing to 2 must match a twin station that simply entered 2, whichever take-back came
        // first.
        const EditResult r = s.edit(number, 2);
        QVERIFY2(r.status, qPrintable(r.status.message));
        BooksStation twin;
        QVERIFY(!twin.enter(u"现金"_s, 2).isEmpty());
        QCOMPARE(s.balances(), twin.balances());
        QCOMPARE(s.findings(), QStringList());
    }

    // The windows: a count typed with full-width digits returns that many; the deletion asks
    // first, and Cancel leaves the order.
    void windows()
    {
        BooksStation s;
        RecordingPrompter prompter;
        const QString number = s.enter(u"现金"_s, 5);
        QVERIFY(ShippingService(s.db()).ship(number, u"张三"_s, false).status);
        {
            TakeBackForm form(s.db(), TakeBackForm::Kind::Return, shown(s, number));
            auto* count = form.findChild<QLineEdit*>(u"returnCountField"_s);
            // The count field starts at the shipped quantity, 5.
            QCOMPARE(count->text(), u"5"_s);
            // As a Chinese input method types it.
            count->setText(u"２"_s);
            // setText does not emit textEdited, so the test emits it to run the form's handling of
            // typed text.
            emit count->textEdited(count->text());
            form.confirm();
            QCOMPARE(prompter.last(), QString::fromUtf8(kReturnDone));
        }
        // 5 less the 2 returned leaves 3 ordered and 3 shipped.
        QCOMPARE(s.st.rowText(u"select cast(数量 as integer),cast(已发数量 as integer) from 产品销售开票"_s), u"3/3"_s);
        {
            TakeBackForm form(s.db(), TakeBackForm::Kind::Return, shown(s, number));
            // Confirming with the default count returns all 3 shipped books. The quantity stays 3
            // and the shipped flag drops to 0.
            form.confirm();  // the whole shipped quantity: unshipped again
        }
        QCOMPARE(s.st.rowText(u"select cast(数量 as integer),发货完毕 from 产品销售开票"_s), u"3/0"_s);
        // The prompter answers the deletion question with Cancel, so the first confirm leaves the
        // one line in place.
        prompter.answer(false);
        {
            TakeBackForm form(s.db(), TakeBackForm::Kind::Delete, shown(s, number));
            form.confirm();
            QCOMPARE(prompter.messages().last().caption, Session::current().confirmCaption());
            QCOMPARE(prompter.last(), QString::fromUtf8(kDeleteQuestion));
            QCOMPARE(s.st.scalar(u"select count(*) from 产品销售开票"_s).toInt(), 1);
            // The test expects this second confirm to delete the order, so the Cancel answer
            // applied only to the first question.
            form.confirm();
        }
        QCOMPARE(s.st.scalar(u"select count(*) from 产品销售开票"_s).toInt(), 0);
        QCOMPARE(s.findings(), QStringList());
    }
};

// QTEST_MAIN supplies main. The moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestReturns)
#include "tst_returns.moc"
