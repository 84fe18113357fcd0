/*
 * Tests for bucket bookkeeping: empty-bucket stock moves, rentals with deposits, bucket loans,
 * taking rentals back, and the undo of each move. books_ condenses every bucket table and the
 * money ledger into one line, so a move and its undo can be compared whole. booked runs one call
 * in its own committed transaction, as one event. Events of the same second are told apart by
 * their 事件号, which the undo calls take. One slot finishes by running auditBooks to confirm the
 * remaining books still agree.
 */
#include "books/audit.h"
#include "books/buckets.h"
#include "data/sql.h"
#include "support/tempstation.h"

#include <QTest>

using namespace Qt::StringLiterals;

using namespace wd;
using wd::test::TempStation;

namespace {

Money yuan(qint64 n) { return Money::fromYuan(n); }

// Customer 7, the id that the undo calls below pass explicitly.
books::BucketHolder holder() { return {7, u"王小明"_s, u"东街1号"_s, u"13900000001"_s, u"城东"_s}; }

// A 白桶 rental from 总库 by 张三; source and order fields keep their defaults until a test sets them.
books::Rental handOut(qint64 count, Money deposit, const QDateTime& t)
{
    books::Rental r;
    r.holder = holder();
    r.kind = u"白桶"_s;
    r.count = count;
    r.deposit = deposit;
    r.time = t;
    r.warehouse = u"总库"_s;
    r.operatorName = u"张三"_s;
    return r;
}

// Everything a bucket move can touch, as one line, so a step and its undo compare whole.
QString books_(TempStation& st)
{
    // Fields in order: rental rows/unreturned/deposit, h history rows, r taken-back rows, o owed
    // on loans/loan rows, ret return rows, s stock total, m money total/rows. Deposits and money
    // are cast to integers, so only whole yuan are compared.
    return st.scalar(u"select (select count(*) from 出租桶)||'/'||coalesce((select sum(未还数量) from 出租桶),0)||'/'||"
                       "cast(coalesce((select sum(收取押金) from 出租桶),0) as integer)||' h'||(select count(*) from 出租桶明细)||"
                       "' r'||(select count(*) from 回收桶)||' o'||coalesce((select sum(未还数量) from 欠桶),0)||'/'||"
                       "(select count(*) from 欠桶)||' ret'||(select count(*) from 还桶)||"
                       "' s'||coalesce((select sum(数量) from 空桶库存表),0)||' m'||cast(coalesce((select sum(金额) from 费用登记表),0) as integer)||"
                       "'/'||(select count(*) from 费用登记表)"_s)
        .toString();
}

// One booking in a transaction of its own, as the services run them: one event.
template <class F>
auto booked(QSqlDatabase db, F&& f)
{
    // Each call commits on its own, so consecutive moves become separate events, as the services
    // would book them.
    Transaction tx(db);
    auto r = f();
    tx.commit();
    return r;
}

qint64 eventOf(TempStation& st, const books::RentalEvent& ev)
{
    // The undo calls take this stored event number to pick out exactly one event among several of
    // the same second.
    return st.scalar(u"select 事件号 from 出租桶 where id=%1"_s.arg(ev.rentalId)).toLongLong();
}

}  // namespace

class TestBuckets : public QObject {
    Q_OBJECT
private slots:
    void stockMovesWriteTheirLedgerRows()
    {
        TempStation st;
        const QDateTime t(QDate(2026, 12, 12), QTime(9, 0));
        // The receive keeps its order number, line id and remark in 空桶入库明细表.
        books::receiveBuckets(st.db(), {u"白桶"_s, u"总库"_s, 5, t, u"张三"_s, u"单一回单入库"_s, u"202612120001"_s, 17});
        books::issueBuckets(st.db(), {u"白桶"_s, u"总库"_s, 7, t, u"张三"_s, u"空桶销售"_s, {}, 0});
        // Receiving 5 and issuing 7 leave a single stock row at -2, so stock may go negative.
        QCOMPARE(books::bucketStock(st.db(), u"白桶"_s, u"总库"_s), -2);
        QCOMPARE(st.scalar(u"select count(*) from 空桶库存表"_s).toInt(), 1);
        QCOMPARE(st.scalar(u"select 订水单据编号||'/'||销售开票id||'/'||入库备注 from 空桶入库明细表"_s).toString(),
                 u"202612120001/17/单一回单入库"_s);
        // The issue, with an empty number and a zero line, still writes its quantity, remark and
        // full timestamp to 空桶出库明细表.
        QCOMPARE(st.scalar(u"select 数量||'/'||出库备注||'/'||时间 from 空桶出库明细表"_s).toString(),
                 u"7/空桶销售/2026-12-12 09:00:00"_s);
    }

    // Events of one second keep their time (a deposit at 23:59:59 stays on its day) and are told
    // apart by their numbers: undoing one touches only its own rows.
    void eventsOfOneSecondAreToldApartByNumber()
    {
        TempStation st;
        const QDateTime t(QDate(2026, 12, 12), QTime(23, 59, 59, 500));
        books::Rental r = handOut(1, yuan(20), t);
        books::RentalEvent a, b, c;
        QVERIFY(inTransaction(st.db(), [&] { a = books::rentBuckets(st.db(), r); }));
        QVERIFY(inTransaction(st.db(), [&] { b = books::rentBuckets(st.db(), r); }));
        r.holder.id = 8;  // another customer at the same second
        QVERIFY(inTransaction(st.db(), [&] { c = books::rentBuckets(st.db(), r); }));
        // The stored event time drops the 500 ms, so it stays on 2026-12-12.
        QCOMPARE(a.time, QDateTime(QDate(2026, 12, 12), QTime(23, 59, 59)));
        QCOMPARE(b.time, a.time);
        QCOMPARE(c.time, a.time);
        // Three deposits give three distinct 事件号, all at the same second.
        QCOMPARE(st.scalar(u"select count(distinct 事件号)||'/'||min(时间) from 费用登记表 where 资金名称='租桶押金'"_s).toString(),
                 u"3/2026-12-12 23:59:59"_s);
        const qint64 middle = st.scalar(u"select 事件号 from 出租桶 where id=%1"_s.arg(b.rentalId)).toLongLong();
        // Undoing b by its event number removes only b's rental and deposit row, although a shares
        // its customer and second.
        QVERIFY(inTransaction(st.db(), [&] { books::undoRental(st.db(), 7, b.time, u"张三"_s, t, middle); }));
        QCOMPARE(st.scalar(u"select count(*) from 费用登记表 where 资金名称='租桶押金'"_s).toInt(), 2);
        QCOMPARE(st.scalar(u"select group_concat(id) from 出租桶"_s).toString(),
                 u"%1,%2"_s.arg(a.rentalId).arg(c.rentalId));
    }

    // Each move, then its undo: the books come back exactly as they were.
    void undoReversesExactlyItsEvent_data()
    {
        QTest::addColumn<QString>("move");
        QTest::addColumn<QString>("after");
        // The line expected after each move; the undo must then restore the line taken before it.
        // A hand-out takes 5 from stock and books one 100 deposit row.
        QTest::newRow("hand-out rental") << u"rent"_s << u"1/5/100 h1 r0 o0/0 ret0 s-5 m100/1"_s;
        // An order rental books the same deposit but leaves stock untouched.
        QTest::newRow("order rental") << u"order"_s << u"1/5/100 h1 r0 o0/0 ret0 s0 m100/1"_s;
        // The 3 still owed on a loan become a rental of 3 with 60 deposit; the loan rows go and
        // stock stays at -3.
        QTest::newRow("conversion") << u"convert"_s << u"1/3/60 h1 r0 o0/0 ret0 s-3 m60/1"_s;
        // Taking back 2 of 5 leaves 3 out with 60 deposit and adds a 回收桶 row. Stock goes -5 + 2 =
        // -3, and money goes 100 - 40 returned + 5 rent = 65 over 3 rows.
        QTest::newRow("taking back") << u"takeback"_s << u"1/3/60 h1 r1 o0/0 ret0 s-3 m65/3"_s;
    }
    void undoReversesExactlyItsEvent()
    {
        QFETCH(QString, move);
        QFETCH(QString, after);
        TempStation st;
        const QDateTime t(QDate(2026, 12, 12), QTime(9, 0));
        QSqlDatabase db = st.db();
        books::Rental r = handOut(5, yuan(100), t);
        QString before;
        std::function<void()> undo;
        if (move == u"rent"_s) {
            before = books_(st);
            const auto ev = booked(db, [&] { return books::rentBuckets(db, r); });
            // ev is captured by value because the undo runs after this block has ended.
            undo = [&, ev] { books::undoRental(db, 7, ev.time, u"张三"_s, t, eventOf(st, ev)); };
        } else if (move == u"order"_s) {
            before = books_(st);
            r.source = books::RentalSource::Order;
            r.orderNumber = u"202612120001"_s;
            r.lineId = 3;
            const auto ev = booked(db, [&] { return books::rentBuckets(db, r); });
            // An order rental's money row is date-only and carries the order number and line id.
            QCOMPARE(st.scalar(u"select 时间||'/'||单据编号||'/'||开票id from 费用登记表"_s).toString(),
                     u"2026-12-12/202612120001/3"_s);
            // This branch calls undoRental without an event number.
            undo = [&, ev] { books::undoRental(db, 7, ev.time, u"张三"_s, t); };
        } else if (move == u"convert"_s) {
            // The last argument true makes the loan take its 5 from stock. The return of 2 goes
            // back to 总库, leaving 3 owed and stock at -3.
            const qint64 loan = booked(db, [&] { return books::lendBuckets(db, {holder(), u"白桶"_s, 5, t, {}, u"总库"_s, u"张三"_s, true}); });
            booked(db, [&] { books::returnLoan(db, {loan, 2, t.date(), t, u"总库"_s, u"张三"_s}); return 0; });
            st.exec(u"delete from 还桶"_s);  // so that the figure compares the loan and stock alone
            before = books_(st);
            QCOMPARE(before, u"0/0/0 h0 r0 o3/1 ret0 s-3 m0/0"_s);
            const auto ev = booked(db, [&] { return books::convertLoan(db, loan, yuan(60), u"张三"_s, t); });
            undo = [&, ev] { books::undoRental(db, 7, ev.time, u"张三"_s, t, eventOf(st, ev)); };
        } else {
            booked(db, [&] { return books::rentBuckets(db, r); });
            before = books_(st);
            const qint64 id = st.scalar(u"select id from 出租桶"_s).toLongLong();
            // takeBackRental returns the event's time, which undoTakeBack takes along with the
            // highest 事件号 in 回收桶.
            const QDateTime when = booked(db, [&] { return books::takeBackRental(db, {id, 2, yuan(40), yuan(5), u"总库"_s, u"张三"_s, t}); });
            const qint64 event = st.scalar(u"select max(事件号) from 回收桶"_s).toLongLong();
            undo = [&, when, event] { books::undoTakeBack(db, 7, when, u"张三"_s, t, event); };
        }
        QCOMPARE(books_(st), after);
        // The undo runs in a transaction of its own, and a failure shows its message through
        // QVERIFY2.
        const Status undone = inTransaction(db, undo);
        QVERIFY2(undone.ok, qPrintable(undone.message));
        QCOMPARE(books_(st), before);
    }

    // Rentals left with orders at one second share customer, kind and time (two orders collected
    // at once, or two lines of one order): undoing one leaves the other's history and deposit, so
    // its deposit can still be paid back in full.
    void undoingAnOrderRentalLeavesItsTwinOfTheSameSecond_data()
    {
        QTest::addColumn<bool>("oneOrder");
        QTest::newRow("two orders") << false;
        QTest::newRow("two lines of one order") << true;
    }
    void undoingAnOrderRentalLeavesItsTwinOfTheSameSecond()
    {
        QFETCH(bool, oneOrder);
        TempStation st;
        QSqlDatabase db = st.db();
        const QDateTime t(QDate(2026, 12, 12), QTime(18, 0));
        books::Rental r = handOut(1, yuan(30), t);
        r.source = books::RentalSource::Order;
        r.orderNumber = u"202612120001"_s;
        r.lineId = 1;
        books::RentalEvent first, second;
        // With oneOrder, both lines of one order are booked in a single transaction; otherwise the
        // second rental, on order 0002, follows in its own.
        QVERIFY(inTransaction(db, [&] {
            first = books::rentBuckets(db, r);
            if (oneOrder) {
                r.lineId = 2;
                r.deposit = yuan(60);
                second = books::rentBuckets(db, r);
            }
        }));
        if (!oneOrder) {
            r.orderNumber = u"202612120002"_s;
            r.lineId = 2;
            r.deposit = yuan(60);
            QVERIFY(inTransaction(db, [&] { second = books::rentBuckets(db, r); }));
        }
        // Undoing first by its event number must leave only second's history row and its 60
        // deposit.
        QVERIFY(inTransaction(db, [&] { books::undoRental(db, 7, first.time, u"张三"_s, t, eventOf(st, first)); }));
        QCOMPARE(st.scalar(u"select group_concat(单据编号||'/'||cast(收取押金 as integer)) from 出租桶明细"_s).toString(),
                 r.orderNumber + u"/60"_s);
        QCOMPARE(st.scalar(u"select group_concat(单据编号||'/'||cast(金额 as integer)) from 费用登记表 where 资金名称='租桶押金'"_s).toString(),
                 r.orderNumber + u"/60"_s);
        // The twin's bucket can still be taken back with its full 60, and the audit then reports
        // no finding.
        QVERIFY(inTransaction(db, [&] { books::takeBackRental(db, {second.rentalId, 1, yuan(60), yuan(0), u"总库"_s, u"张三"_s, t}); }));
        QStringList findings;
        for (const books::AuditFinding& f : books::auditBooks(db))
            findings << f.book + u" "_s + f.subject;
        QVERIFY2(findings.isEmpty(), qPrintable(findings.join(u"; "_s)));
    }

    void takingBackChecksTheStoredRental()
    {
        TempStation st;
        const QDateTime t(QDate(2026, 12, 12), QTime(9, 0));
        // The rental is booked outside any transaction; refused returns the Refusal text, or an
        // empty string when the taking-back goes through.
        const auto ev = books::rentBuckets(st.db(), handOut(5, yuan(100), t));
        auto refused = [&](books::TakeBack tb) {
            try {
                books::takeBackRental(st.db(), tb);
            } catch (const Refusal& r) {
                return r.text();
            }
            return QString();
        };
        // Only 5 buckets are out, so 6 is refused.
        QCOMPARE(refused({ev.rentalId, 6, yuan(0), yuan(0), u"总库"_s, u"张三"_s, t}), u"回收桶数量大于租桶数量！！"_s);
        // 2 of 5 buckets carry at most 2/5 of the deposit; rent alone pays back nothing.
        QCOMPARE(refused({ev.rentalId, 2, Money::fromUnits(400001), yuan(0), u"总库"_s, u"张三"_s, t}),
                 u"返回押金不能大于这些桶的押金！！"_s);
        QCOMPARE(refused({ev.rentalId, 0, yuan(1), yuan(3), u"总库"_s, u"张三"_s, t}), u"返回押金不能大于这些桶的押金！！"_s);
        // Exactly 2/5 of 100 is accepted, and this taking-back is what blocks the undo below.
        QCOMPARE(refused({ev.rentalId, 2, yuan(40), yuan(0), u"总库"_s, u"张三"_s, t}), QString());
        // 100 yuan over 3 buckets gives 333333 units for one. Together with 40 yuan being 2/5 of
        // 100, this puts a yuan at 10000 units, so 400001 above is one unit over the limit.
        QCOMPARE(books::refundableDeposit(yuan(100), 3, 1), Money::fromUnits(333333));
        // Returning all 3 buckets pays back the full deposit with nothing lost to division.
        QCOMPARE(books::refundableDeposit(yuan(60), 3, 3), yuan(60));
        // A rental with a taking-back cannot be undone until the taking-back is.
        try {
            books::undoRental(st.db(), 7, ev.time, u"张三"_s, t);
            QFAIL("undo allowed");
        } catch (const Refusal& r) {
            QCOMPARE(r.text(), u"该出租桶记录已经有回收记录，不能删除，否则会出现数据错误！！"_s);
        }
    }

    void extraReturnsPayOffLoansOldestFirst_data()
    {
        QTest::addColumn<QList<int>>("loans");
        QTest::addColumn<int>("extra");
        QTest::addColumn<QString>("left");
        // Loans are lent a day apart and the extra return pays them off oldest first. With 1 and 4
        // and 3 extra, the first is cleared and the second drops to 4 - 2 = 2.
        QTest::newRow("within the loans") << QList<int>{1, 4} << 3 << u"0,2"_s;
        // Both loans are cleared and the 1 bucket left over becomes a new row of -1.
        QTest::newRow("beyond the loans") << QList<int>{1, 1} << 3 << u"0,0,-1"_s;
        // A negative loan is a surplus; it is zeroed as well and folded into the new row: -2 + 1 -
        // 2 = -3.
        QTest::newRow("surplus carried on") << QList<int>{-2, 1} << 2 << u"0,0,-3"_s;
    }
    void extraReturnsPayOffLoansOldestFirst()
    {
        QFETCH(QList<int>, loans);
        QFETCH(int, extra);
        QFETCH(QString, left);
        TempStation st;
        QDateTime t(QDate(2026, 12, 1), QTime(8, 0));
        qint64 total = 0;
        for (int n : loans) {
            // The last argument false means these loans take nothing from stock.
            books::lendBuckets(st.db(), {holder(), u"白桶"_s, n, t, {}, {}, u"张三"_s, false});
            t = t.addDays(1);
            total += n;
        }
        books::settleExtraReturn(st.db(), holder(), u"白桶"_s, extra, t, u"202612120001"_s);
        QCOMPARE(st.scalar(u"select group_concat(未还数量) from (select 未还数量 from 欠桶 order by 时间,id) t"_s).toString(), left);
        // owed is the plain sum of the loans less the extra, however the rows hold it.
        QCOMPARE(books::bucketsOut(st.db(), 7).owed, total - extra);
    }

    void loanReturnsNeverOverpay()
    {
        TempStation st;
        const QDateTime t(QDate(2026, 12, 12), QTime(9, 0));
        const qint64 loan = books::lendBuckets(st.db(), {holder(), u"白桶"_s, 3, t, {}, {}, u"张三"_s, false});
        // The stored day comes from the return date, 12-11, and the time of day from t.
        books::returnLoan(st.db(), {loan, 1, QDate(2026, 12, 11), t, u"总库"_s, u"张三"_s});
        QCOMPARE(st.scalar(u"select 时间 from 还桶"_s).toString(), u"2026-12-11 09:00:00"_s);
        try {
            // After 1 of 3 came back, only 2 remain owed, so 3 is refused.
            books::returnLoan(st.db(), {loan, 3, t.date(), t, u"总库"_s, u"张三"_s});
            QFAIL("over-return allowed");
        } catch (const Refusal& r) {
            QCOMPARE(r.text(), u"本次还桶数量大于借桶数量！！"_s);
        }
        books::returnLoan(st.db(), {loan, 2, t.date(), t, u"总库"_s, u"张三"_s});
        // The fully returned loan row is removed.
        QCOMPARE(st.scalar(u"select count(*) from 欠桶"_s).toInt(), 0);
        // Each return goes into stock while this loan took none, so 1 + 2 = 3, with one 欠桶归还
        // receipt row per return.
        QCOMPARE(books::bucketStock(st.db(), u"白桶"_s, u"总库"_s), 3);
        QCOMPARE(st.scalar(u"select count(*) from 空桶入库明细表 where 入库备注='欠桶归还'"_s).toInt(), 2);
    }
};

QTEST_GUILESS_MAIN(TestBuckets)
#include "tst_buckets.moc"
