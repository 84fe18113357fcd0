/*
 * Tests the balance audit on a temporary station built afresh in each test. bookSomething moves
 * every kind of balance through the books functions, each move in its own transaction, and with no
 * other change the audit must report nothing. Each data row then alters one table behind the
 * books' back, and the audit must name the book and subject affected. Further tests check the
 * stored and expected figures of a finding, the opening of an older station at its stored
 * balances, and that a locked database raises SqlError rather than findings.
 */
#include "books/accounts.h"
#include "books/audit.h"
#include "books/buckets.h"
#include "books/stock.h"
#include "books/tickets.h"
#include "data/schema.h"
#include "data/sql.h"
#include "support/desks.h"
#include "support/tempstation.h"

#include <QTest>

using namespace Qt::StringLiterals;

using namespace wd;
using wd::test::TempStation;

namespace {

// Fixed time for every move. The take-back is dated 60 s later.
const QDateTime kAt(QDate(2026, 12, 12), QTime(9, 0));

// Returns the new customer's row id, used as the customer of all moves.
qint64 addCustomer(TempStation& st, const QString& code, const QString& name)
{
    Sql q(st.db(), u"insert into 客户资料 (客户姓名,手工编码,联系地址) values (:n,:c,:a)"_s,
          {{u"n"_s, name}, {u"c"_s, code}, {u"a"_s, name + u"家"_s}});
    q.run();
    return q.lastInsertId().toLongLong();
}

// A station where every kind of balance has moved, each move in a transaction of its own.
void bookSomething(TempStation& st, qint64 who)
{
    QSqlDatabase db = st.db();
    // A failed transaction fails the test. QVERIFY returns only from the lambda, so later moves
    // are still attempted.
    const auto tx = [&](auto&& body) { QVERIFY(inTransaction(db, body)); };
    tx([&] {
        // Ten tickets are sold and numbers Q1 and Q2 are tracked. Q1 is used below, so only Q2
        // stays open, and the "ticket open twice" row inserts Q2 again.
        books::TicketSale s;
        s.customerId = who;
        s.customerName = u"王小明"_s;
        s.product = u"纯净水票"_s;
        s.quantity = 10;
        s.amountPaid = Money::fromYuan(100);
        s.time = kAt;
        s.trackedNumbers = {u"Q1"_s, u"Q2"_s};
        books::recordTicketSale(db, s);
    });
    tx([&] {
        books::payInTickets(db, who, u"王小明"_s, u"纯净水票"_s, 3, true);
        books::useNumberedTickets(db, {u"Q1"_s}, {kAt, u"王小明"_s, {}, u"202612120001"_s, {}});
    });
    tx([&] {
        books::adjustCardBalance(db, who, u"王小明"_s, u"纯净水"_s, 20);
        books::adjustPrepaidBalance(db, who, Money::fromYuan(50));
        // Points move by 12, which is the expected figure findingCarriesStoredAndExpected reads
        // back.
        books::adjustPoints(db, who, Money::fromYuan(12));
        books::adjustProductStock(db, u"主库房"_s, u"纯净水"_s, Money::fromYuan(30));
    });
    books::RentalEvent rental;
    // Four buckets are rented for 120 deposit. One comes back with 30 returned, leaving three out,
    // so setting 未还数量 to 4 disagrees with the moves.
    tx([&] {
        books::Rental r;
        r.holder = books::bucketHolder(db, who);
        r.kind = u"白桶"_s;
        r.count = 4;
        r.deposit = Money::fromYuan(120);
        r.time = kAt;
        r.warehouse = u"主库房"_s;
        rental = books::rentBuckets(db, r);
    });
    tx([&] {
        books::TakeBack t;
        t.rentalId = rental.rentalId;
        t.count = 1;
        t.depositReturned = Money::fromYuan(30);
        t.warehouse = u"主库房"_s;
        t.time = kAt.addSecs(60);
        books::takeBackRental(db, t);
    });
    tx([&] {
        // Two buckets are lent from stock and one is returned, leaving one out. The "loan" row
        // sets it to 0.
        books::Loan l;
        l.holder = books::bucketHolder(db, who);
        l.kind = u"白桶"_s;
        l.count = 2;
        l.time = kAt;
        l.warehouse = u"主库房"_s;
        l.fromStock = true;
        const qint64 loan = books::lendBuckets(db, l);
        books::returnLoan(db, {loan, 1, kAt.date(), kAt, u"主库房"_s, {}});
    });
}

}  // namespace

class TestAudit : public QObject {
    Q_OBJECT
private slots:
    void booksThatAgreeAreSilent()
    {
        TempStation st;
        bookSomething(st, addCustomer(st, u"K01"_s, u"王小明"_s));
        const auto findings = books::auditBooks(st.db());
        for (const auto& f : findings)
            qWarning() << f.book << f.subject << f.stored << f.expected;
        QVERIFY(findings.isEmpty());
    }

    void aBalanceChangedBehindItsBackIsFound_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("book");
        QTest::addColumn<QString>("subject");
        // Each row holds the SQL change, the book expected in a finding and that finding's
        // subject, built from code, name, product, warehouse or rental as the book needs.
        QTest::newRow("order totals") << u"update 客户资料 set 订水总金额=订水总金额+1"_s << u"客户累计金额"_s << u"K01 王小明"_s;
        QTest::newRow("visits") << u"update 客户资料 set 订水总次数=3"_s << u"客户累计次数"_s << u"K01 王小明"_s;
        QTest::newRow("points") << u"update 客户资料 set 积分=100"_s << u"积分"_s << u"K01 王小明"_s;
        QTest::newRow("prepaid") << u"update 客户资料 set 预付款剩余=0"_s << u"预付款剩余"_s << u"K01 王小明"_s;
        QTest::newRow("card") << u"update 客户水卡总表 set 还剩数量=21"_s << u"水卡余额"_s << u"K01 王小明 纯净水"_s;
        QTest::newRow("tickets") << u"update 客户水票总表 set 还剩数量=1"_s << u"水票余额"_s << u"K01 王小明 纯净水票"_s;
        QTest::newRow("ticket row added") << u"insert into 客户水票总表 (客户编号,产品名称,还剩数量) values (1,'矿泉水票',5)"_s
                                          << u"水票余额"_s << u"K01 王小明 矿泉水票"_s;
        QTest::newRow("ticket stock") << u"update 水票库存表 set 数量=0"_s << u"水票库存"_s << u"纯净水票"_s;
        // Beyond what a money figure holds in the file; a server's column refuses more than 1e15.
        QTest::newRow("product stock") << (TempStation::onPostgres() ? u"update 库存总表 set 数量=-1e14"_s
                                                                       : u"update 库存总表 set 数量=-1.8e19"_s) << u"商品库存"_s << u"主库房 纯净水"_s;
        QTest::newRow("stock row gone") << u"delete from 库存总表"_s << u"商品库存"_s << u"主库房 纯净水"_s;
        QTest::newRow("bucket stock") << u"update 空桶库存表 set 数量=数量+1"_s << u"空桶库存"_s << u"主库房 白桶"_s;
        QTest::newRow("rental out") << u"update 出租桶 set 未还数量=4"_s << u"租桶未还"_s << u"K01 王小明 白桶 出租桶#1"_s;
        QTest::newRow("deposit") << u"update 出租桶 set 收取押金=-1"_s << u"租桶押金"_s << u"K01 王小明 白桶 出租桶#1"_s;
        QTest::newRow("loan") << u"update 欠桶 set 未还数量=0"_s << u"欠桶未还"_s << u"K01 王小明 白桶 欠桶#1"_s;
        QTest::newRow("ticket open twice") << u"insert into 水票跟踪 (水票号码) values ('Q2')"_s << u"水票号码"_s << u"Q2"_s;
        QTest::newRow("refund above deposit") << u"update 回收桶 set 返还押金=500"_s << u"押金返还"_s << u"K01 王小明 白桶"_s;
        QTest::newRow("collection without money")
            << u"insert into 产品销售开票 (单据编号,交款完毕,收款方式) values ('202612120009',1,'现金')"_s << u"收款资金记录"_s
            << u"202612120009"_s;
        QTest::newRow("two money rows for one collection")
            << u"insert into 费用登记表 (资金名称,金额,单据编号,事件号) values ('送水收款',5,'202612120008',77),"
               "('送水收款',5,'202612120008',77)"_s
            << u"收款资金记录"_s << u"202612120008"_s;
    }
    void aBalanceChangedBehindItsBackIsFound()
    {
        QFETCH(QString, change);
        QFETCH(QString, book);
        QFETCH(QString, subject);
        TempStation st;
        bookSomething(st, addCustomer(st, u"K01"_s, u"王小明"_s));
        st.exec(change);
        const auto findings = books::auditBooks(st.db());
        // At least one finding must name this book and subject. If none does, all findings are
        // printed first.
        QVERIFY(!findings.isEmpty());
        bool named = false;
        for (const auto& f : findings)
            named = named || (f.book == book && f.subject == subject);
        if (!named)
            for (const auto& f : findings)
                qWarning() << f.book << f.subject << f.stored << f.expected;
        QVERIFY(named);
    }

    void findingCarriesStoredAndExpected()
    {
        TempStation st;
        bookSomething(st, addCustomer(st, u"K01"_s, u"王小明"_s));
        st.exec(u"update 客户资料 set 积分=100"_s);
        const auto findings = books::auditBooks(st.db());
        // Changing points alone must yield exactly one finding, stored 100 against expected 12.
        QCOMPARE(findings.size(), 1);
        QCOMPARE(findings.first().stored, u"100"_s);
        QCOMPARE(findings.first().expected, u"12"_s);
    }

    // A station whose balances were kept before their moves were: they open the books as they stand.
    void anOlderStationOpensItsBooksAtTheStoredBalances()
    {
        TempStation st;
        bookSomething(st, addCustomer(st, u"K01"_s, u"王小明"_s));
        st.exec(u"update 客户资料 set 积分=70, 订水总金额=300"_s);  // figures of the older program
        // With the change table dropped, ensureSchema must recreate it and open the books at the
        // balances as stored, so the altered figures raise no finding. Exactly one event of type
        // 期初 is recorded.
        st.exec(u"drop table 账簿变动"_s);
        QString error;
        QVERIFY2(schema::ensureSchema(st.db(), &error), qPrintable(error));
        const auto found = books::auditBooks(st.db());
        for (const auto& f : found)
            qWarning() << f.book << f.subject << f.stored << f.expected;
        QVERIFY(found.isEmpty());
        QCOMPARE(st.scalar(u"select count(*) from 账簿事件 where 类型='期初'"_s).toInt(), 1);
    }

    void anUnreadableDatabaseIsAnErrorNotAFinding()
    {
        TempStation st;
        bookSomething(st, addCustomer(st, u"K01"_s, u"王小明"_s));
        // With a LockingDesk open on the same station, the audit must throw SqlError instead of
        // returning findings.
        test::LockingDesk other(st, true);
        QVERIFY_THROWS_EXCEPTION(SqlError, books::auditBooks(st.db()));
    }
};

QTEST_GUILESS_MAIN(TestAudit)
#include "tst_audit.moc"
