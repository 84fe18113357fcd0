/*
 * Tests for paying with water tickets. payInTickets moves a customer's balance and, when
 * recycling, the ticket stock as well. useNumberedTickets closes tracked ticket numbers against an
 * order, and reopenTicketsOfOrder opens them again. Both run inside the caller's inTransaction, so
 * a refusal partway through leaves nothing behind. Two slots drive a second desk through
 * DeskThread or LockingDesk to check that a ticket is used only once and that a held write lock
 * fails the whole operation.
 */
#include "books/tickets.h"
#include "data/sql.h"
#include "support/desks.h"
#include "support/tempstation.h"

#include <QTest>
#include <latch>

using namespace Qt::StringLiterals;

using namespace wd;
using wd::test::DeskThread;
using wd::test::LockingDesk;
using wd::test::TempStation;

namespace {

// Tracked tickets as sales leave them: A1 and A3 open; A2 used once for order X, then sold again
// (a recycled ticket) and open.
void seedTracking(TempStation& st)
{
    st.exec(u"insert into 水票跟踪 (水票号码,购买人,购买人编号,产品名称,销售编号) values "
            "('A1','王小明',5,'纯净水','100'),('A3','王小明',5,'纯净水','100')"_s);
    st.exec(u"insert into 水票跟踪 (水票号码,购买人,购买人编号,产品名称,消费时间,消费人,单据编号) values "
            "('A2','李四',6,'纯净水','2026-11-01 08:00:00','李四','X')"_s);
    st.exec(u"insert into 水票跟踪 (水票号码,购买人,购买人编号,产品名称,销售编号) values ('A2','王小明',5,'纯净水','101')"_s);
}

// A ticket counts as open while its 消费时间 is NULL.
int openCount(TempStation& st, const char* number)
{
    return st.scalar(u"select count(*) from 水票跟踪 where 水票号码='%1' and 消费时间 is null"_s.arg(QString::fromUtf8(number)))
        .toInt();
}

// A use stamped at the fixed clock for 王小明 at 东街1号, against the given order number.
books::TicketUse useFor(TempStation& st, const QString& order)
{
    return {st.clock().now(), u"王小明"_s, u"东街1号"_s, order, {}};
}

}  // namespace

class TestTickets : public QObject {
    Q_OBJECT
private slots:
    void payingInTicketsAndItsUndo_data()
    {
        QTest::addColumn<QVariant>("balance");  // the customer's balance row before, none when invalid
        QTest::addColumn<bool>("recycling");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("balanceAfter");
        QTest::addColumn<int>("stockAfter");  // the ticket stock starts at 10

        // The balance drops by count either way, 5 - 3 = 2, and the stock rises by count only when
        // recycling, 10 + 3 = 13.
        QTest::newRow("held, not recycled") << QVariant(5) << false << 3 << 2 << 10;
        QTest::newRow("held, recycled") << QVariant(5) << true << 3 << 2 << 13;
        // With no row, one is created at -count.
        QTest::newRow("no row: negative") << QVariant() << false << 2 << -2 << 10;
        // The balance may go below zero: 1 - 4 = -3.
        QTest::newRow("overdrawn, recycled") << QVariant(1) << true << 4 << -3 << 14;
    }
    void payingInTicketsAndItsUndo()
    {
        QFETCH(QVariant, balance);
        QFETCH(bool, recycling);
        QFETCH(int, count);
        QFETCH(int, balanceAfter);
        QFETCH(int, stockAfter);

        TempStation st;
        st.exec(u"insert into 水票库存表 (商品名称,数量) values ('纯净水',10)"_s);
        if (balance.isValid())
            st.exec(u"insert into 客户水票总表 (客户编号,客户名称,产品名称,还剩数量) values (5,'王小明','纯净水',%1)"_s.arg(balance.toInt()));
        // Another product's balance counts in the customer's total.
        st.exec(u"insert into 客户水票总表 (客户编号,客户名称,产品名称,还剩数量) values (5,'王小明','矿泉水',7)"_s);

        QVERIFY(inTransaction(st.db(), [&] { books::payInTickets(st.db(), 5, u"王小明"_s, u"纯净水"_s, count, recycling); }));
        QCOMPARE(st.scalar(u"select 还剩数量 from 客户水票总表 where 客户编号=5 and 产品名称='纯净水'"_s).toInt(), balanceAfter);
        QCOMPARE(st.scalar(u"select 数量 from 水票库存表 where 商品名称='纯净水'"_s).toInt(), stockAfter);
        // ticketsLeft sums every product of the customer, the 矿泉水 7 included, and an unknown
        // customer gives 0.
        QCOMPARE(books::ticketsLeft(st.db(), 5), qint64(balanceAfter + 7));
        QCOMPARE(books::ticketsLeft(st.db(), 99), qint64(0));

        // The undo is the same move negated.
        QVERIFY(inTransaction(st.db(), [&] { books::payInTickets(st.db(), 5, u"王小明"_s, u"纯净水"_s, -count, recycling); }));
        QCOMPARE(st.scalar(u"select 还剩数量 from 客户水票总表 where 客户编号=5 and 产品名称='纯净水'"_s).toInt(), balance.toInt());
        QCOMPARE(st.scalar(u"select 数量 from 水票库存表 where 商品名称='纯净水'"_s).toInt(), 10);
        // The negated move reuses the row, bringing it back to the starting balance, or 0 when
        // none existed; the row itself is not deleted.
        QCOMPARE(st.scalar(u"select count(*) from 客户水票总表 where 客户编号=5 and 产品名称='纯净水'"_s).toInt(), 1);
    }

    void aBalanceRowForANamelessCustomerTakesABlank()
    {
        TempStation st;
        books::payInTickets(st.db(), 8, QString(), u"纯净水"_s, 1, false);
        // An empty name is stored as a single space.
        QCOMPARE(st.scalar(u"select 客户名称 from 客户水票总表 where 客户编号=8"_s).toString(), u" "_s);
    }

    void numberedTicketsAreUsedOnceAndReopenedByTheirOrder()
    {
        TempStation st;
        seedTracking(st);
        // Numbers are trimmed, and empty and duplicate entries are dropped while the first order
        // is kept.
        QCOMPARE(books::distinctTicketNumbers({u" A1"_s, u"A1"_s, QString(), u"A3 "_s}), QStringList({u"A1"_s, u"A3"_s}));
        // The first number without an open row is returned; A2 still has one open row besides its
        // used one, and A9 has none.
        QCOMPARE(books::firstClosedTicket(st.db(), {u"A1"_s, u"A2"_s, u"A3"_s}), QString());
        QCOMPARE(books::firstClosedTicket(st.db(), {u"A1"_s, u"A9"_s, u"A3"_s}), u"A9"_s);

        QVERIFY(inTransaction(st.db(), [&] { books::useNumberedTickets(st.db(), {u"A1"_s, u"A2"_s}, useFor(st, u"0001"_s)); }));
        // Using a ticket fills in time, person, address and order, and leaves 收票人 NULL.
        QCOMPARE(st.scalar(u"select count(*) from 水票跟踪 where 水票号码='A1' and 消费时间='2026-12-12 09:30:00' "
                             "and 消费人='王小明' and 消费地址='东街1号' and 单据编号='0001' and 收票人 is null"_s).toInt(), 1);
        // The earlier use of A2 keeps its record; the open A2 is the one used now.
        QCOMPARE(st.scalar(u"select group_concat(单据编号,'/') from (select 单据编号 from 水票跟踪 where 水票号码='A2' order by 单据编号) t"_s)
                     .toString(), u"0001/X"_s);
        QCOMPARE(books::firstClosedTicket(st.db(), {u"A3"_s, u"A1"_s}), u"A1"_s);

        // A used ticket refuses the whole operation: the tickets before it and the balance stay.
        const Status again = inTransaction(st.db(), [&] {
            books::payInTickets(st.db(), 5, u"王小明"_s, u"纯净水"_s, 2, false);
            books::useNumberedTickets(st.db(), {u"A3"_s, u"A1"_s}, useFor(st, u"0002"_s));
        });
        QVERIFY(!again.ok);
        // The refusal names the first closed ticket, A1.
        QCOMPARE(again.message, u"水票编号：A1没有销售过或者销售后使用过"_s);
        // A3, used just before A1, is open again, and the balance row from payInTickets is rolled
        // back too.
        QCOMPARE(openCount(st, "A3"), 1);
        QCOMPARE(st.scalar(u"select count(*) from 客户水票总表"_s).toInt(), 0);

        const Status returned = inTransaction(st.db(), [&] {
            // The last argument supplies the refusal text for the same check, so the message
            // differs from a plain use.
            books::useNumberedTickets(st.db(), {u"A7"_s}, useFor(st, QString()), books::ticketNotOpenForReturn);
        });
        QCOMPARE(returned.message, u"水票编号：A7存在问题"_s);

        // The refund of order 0001 reopens exactly its two tickets.
        int reopened = 0;
        QVERIFY(inTransaction(st.db(), [&] { reopened = books::reopenTicketsOfOrder(st.db(), u"0001"_s); }));
        // Exactly the two rows used for order 0001 are reopened.
        QCOMPARE(reopened, 2);
        QCOMPARE(openCount(st, "A1"), 1);
        QCOMPARE(openCount(st, "A2"), 1);
        QCOMPARE(st.scalar(u"select count(*) from 水票跟踪 where 水票号码='A2' and 单据编号='X' and 消费人='李四'"_s).toInt(), 1);
        // An empty order number reopens nothing.
        QCOMPARE(books::reopenTicketsOfOrder(st.db(), QString()), 0);
    }

    void aTicketIsUsedOnceWhateverTwoDesksDoAtOnce()
    {
        TempStation st;
        constexpr int kRounds = 6;
        for (int i = 0; i < kRounds; ++i)
            st.exec(u"insert into 水票跟踪 (水票号码,购买人,购买人编号,产品名称) values ('B%1','王小明',5,'纯净水')"_s.arg(i));

        // Round i of each desk uses ticket B i, and the latch starts both desks together.
        QList<Status> results[2];
        {
            std::latch start(2);
            auto desk = [&](int which) {
                return [&, which](QSqlDatabase db) {
                    start.arrive_and_wait();
                    for (int i = 0; i < kRounds; ++i) {
                        const QString order = u"%1-%2"_s.arg(which).arg(i);
                        results[which] << inTransaction(db, [&] {
                            books::useNumberedTickets(db, {u"B%1"_s.arg(i)}, {st.clock().now(), u"王小明"_s, {}, order, {}});
                            books::payInTickets(db, 5, u"王小明"_s, u"纯净水"_s, 1, false);
                        });
                    }
                };
            };
            DeskThread a(st, u"desk-a"_s, desk(0));
            DeskThread b(st, u"desk-b"_s, desk(1));
        }
        // Results are read only after the block with both DeskThread objects has ended.
        for (int i = 0; i < kRounds; ++i) {
            const Status& x = results[0].at(i);
            const Status& y = results[1].at(i);
            // Exactly one desk gets each ticket, and the other's message names it. Each success
            // pays 1, so the balance ends at -6.
            QVERIFY2(x.ok != y.ok, qPrintable(x.message + u" | "_s + y.message));
            QCOMPARE((x.ok ? y : x).message, u"水票编号：B%1没有销售过或者销售后使用过"_s.arg(i));
        }
        QCOMPARE(st.scalar(u"select count(*) from 水票跟踪 where 消费时间 is not null"_s).toInt(), kRounds);
        QCOMPARE(st.scalar(u"select 还剩数量 from 客户水票总表 where 客户编号=5"_s).toInt(), -kRounds);
    }

    void aDeskHoldingTheWriteLockLeavesEverythingAsItWas()
    {
        TempStation st;
        seedTracking(st);
        LockingDesk other(st, false);
        // The other desk holds the write lock, so the use and the recycled payment fail together.
        const Status s = inTransaction(st.db(), [&] {
            books::useNumberedTickets(st.db(), {u"A1"_s}, useFor(st, u"0001"_s));
            books::payInTickets(st.db(), 5, u"王小明"_s, u"纯净水"_s, 1, true);
        });
        QVERIFY(!s.ok);
        QVERIFY(!s.message.isEmpty());
        other.release();
        // A1 is still open and neither a balance row nor a stock row was left.
        QCOMPARE(openCount(st, "A1"), 1);
        QCOMPARE(st.scalar(u"select count(*) from 客户水票总表"_s).toInt(), 0);
        QCOMPARE(st.scalar(u"select count(*) from 水票库存表"_s).toInt(), 0);
    }
};

QTEST_GUILESS_MAIN(TestTickets)
#include "tst_tickets.moc"
