/*
 * Tests the bucket service functions directly on a throwaway station database, without widgets.
 * Each test seeds one office customer, a bucket-water product and a warehouse, then runs
 * containers operations that return a Status. The results are compared with books_(), a single
 * line summing each table a bucket operation writes. Data-driven tests cover each operation's
 * effect on those books, the undoing of events, and refusals that must leave the books unchanged.
 * The last two tests use a second desk connection or a held lock to check concurrent returns and
 * lock failures.
 */
#include "containers/bucketservice.h"
#include "data/sql.h"
#include "support/desks.h"
#include "support/tempstation.h"

#include <QTest>
#include <atomic>

using namespace Qt::StringLiterals;

using namespace wd;
using wd::test::TempStation;

namespace {

const QString kOp = u"张三"_s;

// One office customer (id 1) with a warehouse and a bucket-water product.
void seed(TempStation& st)
{
    st.exec(u"insert into 客户资料 (客户类型,客户地区,联系电话,客户姓名,客户单位,联系地址,手工编码) "
            "values ('办公','城东','13900000001','王经理','星光公司','东街1号','A01')"_s);
    st.exec(u"insert into 产品列表 (产品名称,产品类型,空桶名称,进货价) values ('纯净水','桶装水','白桶',5)"_s);
    // The warehouse is added only when the table is empty, so warehouse() always has a row to
    // return.
    if (st.scalar(u"select count(*) from 库房名称"_s).toInt() == 0)
        st.exec(u"insert into 库房名称 (库房名称) values ('总库')"_s);
}

// The first warehouse by id; the tests pass it to each operation that takes a warehouse.
QString warehouse(TempStation& st) { return st.scalar(u"select 库房名称 from 库房名称 order by id limit 1"_s).toString(); }

// Every book a bucket operation touches, as one line: rentals (rows/out/deposit), rental history,
// takings-back, loans (out/rows), returns of loans, stock, issue and receipt rows, order lines,
// money (sum/rows).
QString books_(TempStation& st)
{
    // coalesce turns sums over empty tables into 0, and the deposit and money sums are cast to
    // integers, so a deposit of 100 reads "100" rather than a decimal.
    return st.scalar(
                 u"select 'rent '||(select count(*) from 出租桶)||'/'||coalesce((select sum(未还数量) from 出租桶),0)||'/'||"
                 "cast(coalesce((select sum(收取押金) from 出租桶),0) as integer)||"
                 "' hist '||(select count(*) from 出租桶明细)||' back '||(select count(*) from 回收桶)||"
                 "' owed '||coalesce((select sum(未还数量) from 欠桶),0)||'/'||(select count(*) from 欠桶)||"
                 "' ret '||(select count(*) from 还桶)||' stock '||coalesce((select sum(数量) from 空桶库存表),0)||"
                 "' io '||(select count(*) from 空桶出库明细表)||'/'||(select count(*) from 空桶入库明细表)||"
                 "' lines '||(select count(*) from 产品销售开票)||"
                 "' money '||cast(coalesce((select sum(金额) from 费用登记表),0) as integer)||'/'||(select count(*) from 费用登记表)"_s)
        .toString();
}

}  // namespace

class TestBucketService : public QObject {
    Q_OBJECT
private slots:
    // Each operation over one customer who already rents 5 buckets (deposit 100) and owes 3.
    void operationsKeepEveryBook_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("after");
        // Starting point: 5 rented with a deposit of 100, plus a zero-deposit hand-out of 3 that
        // became a loan. Stock is −8 with two issue rows and one money row.
        const QString start = u"rent 1/5/100 hist 1 back 0 owed 3/1 ret 0 stock -8 io 2/0 lines 0 money 100/1"_s;
        QTest::newRow("nothing") << u""_s << start;
        // Another 2 with a deposit of 40 adds a second rental row: 7 out, 140 of deposit and stock
        // −10.
        QTest::newRow("rent") << u"rent"_s << u"rent 2/7/140 hist 2 back 0 owed 3/1 ret 0 stock -10 io 3/0 lines 0 money 140/2"_s;
        // Taking back 2 leaves 3 out and lowers the deposit from 100 to 60. Money goes to 65 over
        // three rows: 100 in, 40 paid back and 5 taken. Stock returns to −6 through one receipt
        // row.
        QTest::newRow("take back 2") << u"takeback"_s
                                     << u"rent 1/3/60 hist 1 back 1 owed 3/1 ret 0 stock -6 io 2/1 lines 0 money 65/3"_s;
        // A deposit written "0.00" also counts as a loan. It adds a second loan row, makes 4 owed
        // and brings stock to −9.
        QTest::newRow("lend") << u"lend"_s << u"rent 1/5/100 hist 1 back 0 owed 4/2 ret 0 stock -9 io 3/0 lines 0 money 100/1"_s;
        // Returning 2 of the 3 lent leaves 1 owed in the same loan row. It adds one return row and
        // one receipt row, and stock goes back to −6.
        QTest::newRow("owed back") << u"loanreturn"_s
                                   << u"rent 1/5/100 hist 1 back 0 owed 1/1 ret 1 stock -6 io 2/1 lines 0 money 100/1"_s;
        // Converting the loan with a deposit of 60 moves its 3 buckets into a new rental row: 8
        // out and 160 of deposit. No loan row is left and stock stays at −8.
        QTest::newRow("convert") << u"convert"_s << u"rent 2/8/160 hist 2 back 0 owed 0/0 ret 0 stock -8 io 2/0 lines 0 money 160/2"_s;
        // Selling 2 for 30 adds an order line and a money row without touching the rentals: stock
        // −10 and money 130.
        QTest::newRow("sell") << u"sell"_s << u"rent 1/5/100 hist 1 back 0 owed 3/1 ret 0 stock -10 io 3/0 lines 1 money 130/2"_s;
        // Exchanging 2 white for 2 blue with 30 adds a rental row while the buckets out stay at 5.
        // One issue row and one receipt row leave stock at −8.
        QTest::newRow("exchange") << u"exchange"_s
                                  << u"rent 2/5/130 hist 2 back 0 owed 3/1 ret 0 stock -8 io 3/1 lines 0 money 130/2"_s;
    }
    void operationsKeepEveryBook()
    {
        QFETCH(QString, op);
        QFETCH(QString, after);
        TempStation st;
        seed(st);
        QSqlDatabase db = st.db();
        const QString wh = warehouse(st);
        QVERIFY(containers::handOut(db, {1, u"白桶"_s, wh, u"5"_s, u"100"_s}, kOp));
        QVERIFY(containers::handOut(db, {1, u"白桶"_s, wh, u"3"_s, u"0"_s}, kOp));
        // Each of these tables holds exactly one row at this point, so a plain select reads its
        // id.
        const qint64 rental = st.scalar(u"select id from 出租桶"_s).toLongLong();
        const qint64 loan = st.scalar(u"select id from 欠桶"_s).toLongLong();
        Status s;
        if (op == u"rent"_s)
            s = containers::handOut(db, {1, u"白桶"_s, wh, u"2"_s, u"40"_s}, kOp);
        else if (op == u"takeback"_s)
            s = containers::takeBack(db, {rental, u"5"_s, u"60"_s, u"2"_s, u"40"_s, u"5"_s, wh}, kOp);
        else if (op == u"lend"_s)
            s = containers::handOut(db, {1, u"白桶"_s, wh, u"1"_s, u"0.00"_s}, kOp);
        else if (op == u"loanreturn"_s)
            s = containers::returnLoan(db, {loan, u"3"_s, u"2"_s, wh, QDate(2026, 12, 12)}, kOp);
        else if (op == u"convert"_s)
            s = containers::convertLoan(db, loan, u"60"_s, kOp);
        else if (op == u"sell"_s)
            s = containers::sellBuckets(db, {1, u"白桶"_s, wh, u"15"_s, u"2"_s, u"30"_s, u"30"_s, {}}, kOp);
        else if (op == u"exchange"_s)
            s = containers::exchangeBuckets(db, {1, u"白桶"_s, u"2"_s, u"30"_s, wh, u"蓝桶"_s, u"2"_s, wh}, kOp);
        QVERIFY2(s.ok, qPrintable(s.message));
        QCOMPARE(books_(st), after);
        // The customer's figures are the ledgers' sums.
        const auto cb = containers::customerBuckets(db, 1);
        // Field 1 of the books line is "rows/out/deposit" and field 7 is "owed/rows".
        // customerBuckets must therefore match the middle number of one and the first number of
        // the other, for example 7 and 3 in the "rent" row.
        QCOMPARE(QString::number(cb.rented), after.section(u' ', 1, 1).section(u'/', 1, 1));
        QCOMPARE(QString::number(cb.owed), after.section(u' ', 7, 7).section(u'/', 0, 0));
    }

    void undoOfEachEventRestoresTheBooks_data()
    {
        QTest::addColumn<QString>("op");
        QTest::newRow("rent") << u"rent"_s;
        QTest::newRow("take back") << u"takeback"_s;
        QTest::newRow("convert") << u"convert"_s;
    }
    void undoOfEachEventRestoresTheBooks()
    {
        QFETCH(QString, op);
        TempStation st;
        seed(st);
        QSqlDatabase db = st.db();
        const QString wh = warehouse(st);
        // A loan of 3 is set up in every case so the convert case has a loan to act on.
        QVERIFY(containers::handOut(db, {1, u"白桶"_s, wh, u"3"_s, u"0"_s}, kOp));
        const qint64 loan = st.scalar(u"select id from 欠桶"_s).toLongLong();
        if (op == u"takeback"_s)
            QVERIFY(containers::handOut(db, {1, u"白桶"_s, wh, u"5"_s, u"100"_s}, kOp));
        // Drops the io field, so the two issue and receipt row counts are left out of the
        // comparison; every other book, including the lines count, must be restored by the undo.
        auto ledgerOnly = [&] { return books_(st).section(u" io "_s, 0, 0) + books_(st).section(u" lines "_s, 1); };
        const QString before = ledgerOnly();
        if (op == u"rent"_s) {
            QVERIFY(containers::handOut(db, {1, u"白桶"_s, wh, u"5"_s, u"100"_s}, kOp));
        } else if (op == u"convert"_s) {
            QVERIFY(containers::convertLoan(db, loan, u"60"_s, kOp));
        } else {
            const qint64 rental = st.scalar(u"select id from 出租桶"_s).toLongLong();
            QVERIFY(containers::takeBack(db, {rental, u"5"_s, u"100"_s, u"2"_s, u"40"_s, u"5"_s, wh}, kOp));
            const QDateTime when = QDateTime::fromString(st.scalar(u"select 回收桶时间 from 回收桶"_s).toString(),
                                                         u"yyyy-MM-dd hh:mm:ss"_s);
            // A take-back is undone by customer and the taking-back time read back from its table.
            QVERIFY(containers::undoTakeBack(db, 1, when, kOp));
            QCOMPARE(ledgerOnly(), before);
            return;
        }
        // The event must have changed the books first, otherwise the restore check below would
        // prove nothing.
        QVERIFY(ledgerOnly() != before);
        // Both a rental and a conversion are undone through the time of the latest rental history
        // row.
        const QDateTime when = QDateTime::fromString(
            st.scalar(u"select max(时间) from 出租桶明细"_s).toString(), u"yyyy-MM-dd hh:mm:ss"_s);
        const Status undone = containers::undoRental(db, 1, when, kOp);
        QVERIFY2(undone.ok, qPrintable(undone.message));
        QCOMPARE(ledgerOnly(), before);
    }

    void refusalsWriteNothing_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("message");
        QTest::newRow("hand-out without customer") << u"noCustomer"_s << u"请在上方选择一个客户信息"_s;
        QTest::newRow("hand-out of half a bucket") << u"half"_s << u"桶数必须是正整数！！"_s;
        QTest::newRow("more back than rented") << u"tooMany"_s << u"回收桶数量大于租桶数量！！"_s;
        QTest::newRow("more deposit than those buckets carry") << u"tooMuch"_s << u"返回押金不能大于这些桶的押金！！"_s;
        QTest::newRow("more owed back than lent") << u"overReturn"_s << u"本次还桶数量大于借桶数量！！"_s;
        QTest::newRow("exchange beyond the rentals") << u"overSwap"_s << u"对换数量大于客户手中剩余桶数量"_s;
        QTest::newRow("exchange of an undone rental") << u"undoSwap"_s << u"该出租桶记录由空桶对换产生，不能删除！！"_s;
        QTest::newRow("bad line of a manual issue") << u"badLine"_s << u"第2行的数量必须是正整数！！"_s;
    }
    void refusalsWriteNothing()
    {
        QFETCH(QString, op);
        QFETCH(QString, message);
        TempStation st;
        seed(st);
        QSqlDatabase db = st.db();
        const QString wh = warehouse(st);
        QVERIFY(containers::handOut(db, {1, u"白桶"_s, wh, u"5"_s, u"100"_s}, kOp));
        QVERIFY(containers::handOut(db, {1, u"白桶"_s, wh, u"3"_s, u"0"_s}, kOp));
        // A prior exchange of 1 bucket leaves the first rental with 4 out. Its history row is the
        // latest one, and undoSwap points at that row.
        QVERIFY(containers::exchangeBuckets(db, {1, u"白桶"_s, u"1"_s, u"0"_s, wh, u"蓝桶"_s, u"1"_s, wh}, kOp));
        // min(id) picks the original rental, because the exchange added a second one.
        const qint64 rental = st.scalar(u"select min(id) from 出租桶"_s).toLongLong();
        const qint64 loan = st.scalar(u"select id from 欠桶"_s).toLongLong();
        const QString before = books_(st);
        Status s;
        if (op == u"noCustomer"_s)
            s = containers::handOut(db, {0, u"白桶"_s, wh, u"1"_s, u"10"_s}, kOp);
        else if (op == u"half"_s)
            s = containers::handOut(db, {1, u"白桶"_s, wh, u"1.5"_s, u"10"_s}, kOp);
        else if (op == u"tooMany"_s)  // the form showed 5, one went back by exchange meanwhile
            s = containers::takeBack(db, {rental, u"5"_s, u"100"_s, u"5"_s, u"0"_s, u"0"_s, wh}, kOp);
        else if (op == u"tooMuch"_s)
            s = containers::takeBack(db, {rental, u"4"_s, u"100"_s, u"1"_s, u"30"_s, u"0"_s, wh}, kOp);
        else if (op == u"overReturn"_s)
            s = containers::returnLoan(db, {loan, u"3"_s, u"4"_s, wh, QDate(2026, 12, 12)}, kOp);
        else if (op == u"overSwap"_s)
            s = containers::exchangeBuckets(db, {1, u"白桶"_s, u"5"_s, u"0"_s, wh, u"蓝桶"_s, u"5"_s, wh}, kOp);
        else if (op == u"undoSwap"_s)
            s = containers::undoRental(db, 1, QDateTime::fromString(st.scalar(u"select max(时间) from 出租桶明细"_s).toString(),
                                                                    u"yyyy-MM-dd hh:mm:ss"_s),
                                       kOp, st.scalar(u"select max(事件号) from 出租桶明细"_s).toLongLong());
        else if (op == u"badLine"_s)
            s = containers::issueByHand(db, {{u"白桶"_s, u"2"_s}, {u"白桶"_s, u"x"_s}}, wh, {}, {}, QDate(2026, 12, 12), kOp);
        QVERIFY(!s.ok);
        QCOMPARE(s.message, message);
        QCOMPARE(books_(st), before);
    }

    void searchesFindTheCustomerAndTheOpenRentals()
    {
        TempStation st;
        seed(st);
        QVERIFY(containers::handOut(st.db(), {1, u"白桶"_s, warehouse(st), u"5"_s, u"100"_s}, kOp));
        // Phone search matches on part of the number. Rental search can combine a name fragment
        // with the customer code, and an unknown code finds nothing.
        QCOMPARE(containers::findCustomers(st.db(), u"1390000"_s, {}, {}, {}).count(), 1);
        QCOMPARE(containers::findOpenRentals(st.db(), u"13900000001"_s, {}, {}, {}).count(), 1);
        QCOMPARE(containers::findOpenRentals(st.db(), {}, u"王"_s, {}, u"A01"_s).count(), 1);
        QCOMPARE(containers::findOpenRentals(st.db(), {}, {}, {}, u"A02"_s).count(), 0);
    }

    void saleNumbersComeFromInsideTheTransaction()
    {
        TempStation st;
        seed(st);
        const QString wh = warehouse(st);
        // An order of the day taken by another desk before: the sale follows it.
        st.exec(u"insert into 产品销售开票 (单据编号,购物日期,产品名称) values ('202612120007','2026-12-12','纯净水')"_s);
        QString number;
        // The order number comes back through the optional out-pointer.
        QVERIFY(containers::sellBuckets(st.db(), {1, u"白桶"_s, wh, u"15"_s, u"3"_s, u"45"_s, u"45"_s, u"备注"_s}, kOp, &number));
        // The day already has a number ending in 0007, so the sale takes the next one.
        QCOMPARE(number, u"202612120008"_s);
        // Stock is 0 before the sale and −3 after, and both completion flags are set to 1.
        QCOMPARE(st.scalar(u"select cast(售前库存 as integer)||'/'||cast(售后库存 as integer)||'/'||销售类型||'/'||产品类型||'/'||交款完毕||'/'||发货完毕 from 产品销售开票 "
                           "where 单据编号='202612120008'"_s).toString(),
                 u"0/-3/空桶销售/空桶/1/1"_s);
        // The money row carries the same order number as the sale.
        QCOMPARE(st.scalar(u"select 资金名称||'/'||单据编号 from 费用登记表"_s).toString(), u"空桶销售/202612120008"_s);
    }

    void manualStockMovesAndSupplier()
    {
        TempStation st;
        seed(st);
        const QString wh = warehouse(st);
        // The supplier starts out owing 10 empty buckets.
        st.exec(u"insert into 供货商列表 (供货商,欠空桶) values ('清泉厂',10)"_s);
        // The empty middle line is skipped, which is why two issue rows result below.
        QList<containers::StockLine> lines{{u"白桶"_s, u"2"_s}, {}, {u"蓝桶"_s, u"3"_s}};
        QVERIFY(containers::issueByHand(st.db(), lines, wh, u"返厂"_s, u"清泉厂"_s, QDate(2026, 12, 11), kOp));
        // Sending 2 + 3 buckets back to the supplier takes its count from 10 to 5.
        QCOMPARE(st.scalar(u"select 欠空桶 from 供货商列表"_s).toInt(), 5);
        // Both issue rows carry the remark, the given day and the warehouse.
        QCOMPARE(st.scalar(u"select group_concat(出库备注||'@'||substr(时间,1,10)||'@'||库房名称) from 空桶出库明细表"_s).toString(),
                 u"空桶出库：返厂@2026-12-11@%1,空桶出库：返厂@2026-12-11@%1"_s.arg(wh));
        QVERIFY(containers::receiveByHand(st.db(), {{u"白桶"_s, u"4"_s}}, wh, u"新购"_s, QDate(2026, 12, 12), kOp));
        // White goes −2 + 4 = 2, and blue stays at −3.
        QCOMPARE(st.scalar(u"select group_concat(产品名称||数量) from (select * from 空桶库存表 order by 产品名称) t"_s).toString(),
                 u"白桶2,蓝桶-3"_s);
    }

    // Two desks return the same lent buckets at once: they come back once.
    void twoDesksReturnTheSameBucketsOnce()
    {
        TempStation st;
        seed(st);
        const QString wh = warehouse(st);
        QVERIFY(containers::handOut(st.db(), {1, u"白桶"_s, wh, u"3"_s, u"0"_s}, kOp));
        const qint64 loan = st.scalar(u"select id from 欠桶"_s).toLongLong();
        // Atomic because both desks count their successes into it.
        std::atomic<int> ok{0};
        QString otherMessage;
        {
            // The other desk runs the same full return from a thread over its own connection.
            test::DeskThread other(st, u"desk2"_s, [&](QSqlDatabase db2) {
                const Status s = containers::returnLoan(db2, {loan, u"3"_s, u"3"_s, wh, QDate(2026, 12, 12)}, kOp);
                if (s.ok)
                    ++ok;
                else
                    otherMessage = s.message;
            });
            const Status mine = containers::returnLoan(st.db(), {loan, u"3"_s, u"3"_s, wh, QDate(2026, 12, 12)}, kOp);
            if (mine.ok)
                ++ok;
            else
                otherMessage = mine.message;
        }
        // Exactly one of the two returns succeeds. The loser is told no loan is selected, because
        // a full return leaves no loan row behind.
        QCOMPARE(ok.load(), 1);
        QCOMPARE(otherMessage, u"您没有选择借桶信息！！"_s);
        QCOMPARE(st.scalar(u"select count(*) from 还桶"_s).toInt(), 1);
        // −3 lent plus 3 returned once gives 0.
        QCOMPARE(st.scalar(u"select sum(数量) from 空桶库存表"_s).toInt(), 0);
        QCOMPARE(st.scalar(u"select count(*) from 欠桶"_s).toInt(), 0);
    }

    void anotherDeskHoldingTheLockChangesNothing()
    {
        TempStation st;
        seed(st);
        const QString wh = warehouse(st);
        const QString before = books_(st);
        // Another connection holds the lock while this desk attempts a hand-out.
        test::LockingDesk lock(st, false);
        const Status s = containers::handOut(st.db(), {1, u"白桶"_s, wh, u"5"_s, u"100"_s}, kOp);
        QVERIFY(!s.ok);
        QVERIFY2(s.message.startsWith(u"租桶失败："_s), qPrintable(s.message));
        lock.release();
        // Once the lock is released the books still match the snapshot, so the failed attempt
        // wrote nothing.
        QCOMPARE(books_(st), before);
    }
};

QTEST_GUILESS_MAIN(TestBucketService)
#include "tst_bucketservice.moc"
