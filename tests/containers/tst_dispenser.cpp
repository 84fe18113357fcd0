/*
 * Tests the lending, returning, selling, gifting and cleaning of dispensers against a seeded
 * station, checking that each event moves stock, lending rows and money together. Each test builds
 * a Station, runs containers calls with the operator kOp, and reads every affected table through
 * books_, which flattens them into one comparable line. Undo cases compare that line and the
 * fixture's balances with snapshots taken before the event. Refusal cases must leave the line
 * unchanged, and each refusal must bring its own message.
 */
#include "containers/dispenser.h"
#include "books/stock.h"
#include "orders/booksfixture.h"

#include <QTest>

using namespace Qt::StringLiterals;

using namespace wd;
using wd::test::BooksStation;

namespace {

// Operator name passed to every containers call.
const QString kOp = u"管理员"_s;
// Must equal the 产品名称 inserted by Station, because books_ filters on that literal name.
const QString kMachine = u"立式饮水机"_s;

// A station with 5 dispensers in 主库房 and 1 in 副库房.
struct Station : BooksStation {
    // The product row is inserted first, so the stock adjustments have a product to attach to.
    Station()
    {
        st.exec(u"insert into 产品列表 (产品编号,产品类型,产品名称,产品单位,单价,进货价) values ('D1','饮水机','立式饮水机','台',300,200)"_s);
        // The two adjustments give the "stock 5/1" that books_ reports before any event.
        book([&] {
            books::adjustProductStock(db(), u"主库房"_s, kMachine, Money::fromYuan(5));
            books::adjustProductStock(db(), u"副库房"_s, kMachine, Money::fromYuan(1));
        });
    }
};

// Every book a dispenser event touches, as one line: stock (主库房/副库房), lendings
// (rows/out/deposit), lending history, returns, cleanings, order lines, money (sum/rows).
QString books_(const BooksStation& s)
{
    // Each subselect yields one field. coalesce turns a sum over an empty table into 0, so an
    // emptied book reads 0 rather than blank. rowText joins the fields with "|", and the split
    // gives the eleven values v[0]..v[10].
    const QStringList v =
        s.st.rowText(u"select (select 数量 from 库存总表 where 产品名称='立式饮水机' and 库房名称='主库房'),"
                     "(select 数量 from 库存总表 where 产品名称='立式饮水机' and 库房名称='副库房'),"
                     "(select count(*) from 饮水机租借表),coalesce((select sum(未还数量) from 饮水机租借表),0),"
                     "coalesce((select sum(押金) from 饮水机租借表),0),(select count(*) from 饮水机租借明细表),"
                     "(select count(*) from 饮水机归还明细表),(select count(*) from 饮水机清洗记录表),"
                     "(select count(*) from 产品销售开票),"
                     "coalesce((select sum(金额) from 费用登记表),0),(select count(*) from 费用登记表)"_s,
                     u"|"_s)
            .split(u'|');
    return u"stock %1/%2 lent %3/%4/%5 hist %6 back %7 clean %8 lines %9"_s.arg(v[0], v[1], v[2], v[3], v[4], v[5], v[6],
                                                                                v[7], v[8]) +
           u" money %1/%2"_s.arg(v[9], v[10]);
}

// Count and deposit are passed as typed text. The lending always comes from 主库房 on 2026-12-12.
containers::DispenserLending lending(qint64 customer, const QString& count, const QString& deposit)
{
    return {customer, kMachine, count, deposit, u"主库房"_s, u""_s, QDate(2026, 12, 12)};
}

// The newest lending row. Tests call it right after the lending they mean to return.
qint64 lendingId(const BooksStation& s) { return s.st.scalar(u"select max(id) from 饮水机租借表"_s).toLongLong(); }

}  // namespace

class TestDispenser : public QObject {
    Q_OBJECT
private slots:
    // Each event moves stock, rows and money together; an undo puts every book back.
    void eventsAndUndo_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("after");
        QTest::newRow("lend") << u"lend"_s << QString();
        QTest::newRow("loan without deposit") << u"loan"_s << u"stock 5/1 lent 2/3/100 hist 2 back 0 clean 0 lines 0 money 100/1"_s;
        // Worked numbers: stock 3+1=4, 未还 2-1=1, deposit 100-50=50. Money is 100 deposit, -50 paid
        // back and +20 fee, so 70 over 3 rows.
        QTest::newRow("return 1 of 2") << u"return1"_s << u"stock 4/1 lent 1/1/50 hist 1 back 1 clean 0 lines 0 money 70/3"_s;
        // The lending row disappears once nothing is out. Money 100-100+20=20, and the history row
        // stays.
        QTest::newRow("return both") << u"return2"_s << u"stock 5/1 lent 0/0/0 hist 1 back 1 clean 0 lines 0 money 20/3"_s;
        // The returned unit lands in 副库房, so stock reads 3/2 instead of 4/1.
        QTest::newRow("return into 副库房") << u"returnOther"_s << u"stock 3/2 lent 1/1/50 hist 1 back 1 clean 0 lines 0 money 70/3"_s;
    }
    void eventsAndUndo()
    {
        QFETCH(QString, op);
        QFETCH(QString, after);
        Station s;
        // 王五 rents 2 against a deposit of 100 first.
        QVERIFY(containers::lendDispensers(s.db(), lending(s.wang, u"2"_s, u"100"_s), kOp));
        // The shared starting point for every row: 王五 holds 2 of the 5, and the deposit is the
        // only money row.
        QCOMPARE(books_(s), u"stock 3/1 lent 1/2/100 hist 1 back 0 clean 0 lines 0 money 100/1"_s);
        // Snapshots of the books and the balances that every undo must restore exactly.
        const QString before = books_(s);
        const QStringList balances = s.balances();
        Status undo;
        if (op == u"lend"_s) {
            // Undoing the only history row removes the lending entirely, including its money row,
            // and leaves every book at zero.
            undo = containers::undoLending(s.db(), s.st.scalar(u"select rowid from 饮水机租借明细表"_s).toLongLong());
            QVERIFY2(undo, qPrintable(undo.message));
            QCOMPARE(books_(s), u"stock 5/1 lent 0/0/0 hist 0 back 0 clean 0 lines 0 money 0/0"_s);
            QVERIFY2(s.findings().isEmpty(), qPrintable(s.findings().join(u'\n')));
            return;
        }
        if (op == u"loan"_s) {
            // A second customer with deposit 0 adds a history row and raises 未还 to 3, but the
            // money stays 100/1: a zero deposit books no money row.
            QVERIFY(containers::lendDispensers(s.db(), lending(s.li, u"1"_s, u"0"_s), kOp));
            QCOMPARE(books_(s), u"stock 2/1 lent 2/3/100 hist 2 back 0 clean 0 lines 0 money 100/1"_s);
            QVERIFY2(s.findings().isEmpty(), qPrintable(s.findings().join(u'\n')));
            // max(rowid) picks the second lending's history row, so only 李's lending is undone.
            undo = containers::undoLending(s.db(), s.st.scalar(u"select max(rowid) from 饮水机租借明细表"_s).toLongLong());
            QVERIFY2(undo, qPrintable(undo.message));
            QCOMPARE(books_(s), before);
            QCOMPARE(s.balances(), balances);
            return;
        }
        // Only return2 brings both units back, and only returnOther brings its unit into 副库房.
        const QString count = op == u"return2"_s ? u"2"_s : u"1"_s;
        const QString warehouse = op == u"returnOther"_s ? u"副库房"_s : u"主库房"_s;
        // The fourth field, "20", is the fee that shows up as the +20 in the money totals.
        const Status st = containers::returnDispensers(s.db(), {lendingId(s), count, warehouse, u"20"_s}, kOp);
        QVERIFY2(st, qPrintable(st.message));
        QCOMPARE(books_(s), after);
        QVERIFY2(s.findings().isEmpty(), qPrintable(s.findings().join(u'\n')));
        // While anything came back, the lending cannot be taken away.
        QCOMPARE(containers::undoLending(s.db(), s.st.scalar(u"select rowid from 饮水机租借明细表"_s).toLongLong()).message,
                 u"该租借的饮水机已有归还，不能删除！！"_s);
        undo = containers::undoReturn(s.db(), s.st.scalar(u"select rowid from 饮水机归还明细表"_s).toLongLong());
        QVERIFY2(undo, qPrintable(undo.message));
        QCOMPARE(books_(s), before);
        QCOMPARE(s.balances(), balances);
        // Undoing the return puts both 未还 and the deposit back on the lending row.
        QCOMPARE(s.st.rowText(u"select 未还数量,押金 from 饮水机租借表"_s), u"2/100"_s);
        QVERIFY2(s.findings().isEmpty(), qPrintable(s.findings().join(u'\n')));
    }

    // Returning a lending in parts pays its deposit back once in all, in shares.
    void partialReturnsPayTheDepositOnce_data()
    {
        QTest::addColumn<QStringList>("counts");
        QTest::addColumn<QStringList>("paidBack");
        QTest::newRow("1 then 1") << QStringList{u"1"_s, u"1"_s} << QStringList{u"-50"_s, u"-50"_s};
        // 100 split in thirds: each share is rounded to four places and the last takes the
        // remainder, so -33.3333-33.3333-33.3334 comes to exactly -100.
        QTest::newRow("thirds") << QStringList{u"1"_s, u"1"_s, u"1"_s} << QStringList{u"-33.3333"_s, u"-33.3333"_s, u"-33.3334"_s};
        // Shares follow the count: returning 1 of 3 pays 33.3333, and the final 2 pay the
        // remaining 66.6667.
        QTest::newRow("1 then 2") << QStringList{u"1"_s, u"2"_s} << QStringList{u"-33.3333"_s, u"-66.6667"_s};
    }
    void partialReturnsPayTheDepositOnce()
    {
        QFETCH(QStringList, counts);
        QFETCH(QStringList, paidBack);
        Station s;
        // Lending exactly the sum of the counts means the last return closes the lending.
        qint64 total = 0;
        for (const QString& c : counts)
            total += c.toLongLong();
        QVERIFY(containers::lendDispensers(s.db(), lending(s.wang, QString::number(total), u"100"_s), kOp));
        const qint64 id = lendingId(s);
        for (const QString& c : counts)
            QVERIFY(containers::returnDispensers(s.db(), {id, c, u"主库房"_s, u""_s}, kOp));
        QCOMPARE(sqlColumn(s.db(), u"select 金额 from 费用登记表 where 资金名称='返还饮水机押金' order by 编号"_s), paidBack);
        QCOMPARE(s.st.scalar(u"select sum(押金) from 饮水机归还明细表"_s).toDouble(), 100.0);
        QCOMPARE(s.st.scalar(u"select count(*) from 饮水机租借表"_s).toInt(), 0);
        QCOMPARE(s.st.scalar(u"select count(*) from 费用登记表 where 资金名称='饮水机租金'"_s).toInt(), 0);  // no rent charged
        QVERIFY2(s.findings().isEmpty(), qPrintable(s.findings().join(u'\n')));
        // The first return cannot be undone behind the later ones.
        QVERIFY(!containers::undoReturn(s.db(), s.st.scalar(u"select min(rowid) from 饮水机归还明细表"_s).toLongLong()).ok);
    }

    // A sale lowers the stock once and books one shipped, paid order line; a gift books no money.
    void saleAndGift()
    {
        Station s;
        // Two units at 300 with 600 paid from 主库房. The final false is the gift flag.
        containers::DispenserSale sale{s.wang, kMachine, u"300"_s, u"2"_s, u"600"_s, u"主库房"_s, u"送货上门"_s, false};
        QString number;
        QVERIFY(containers::sellDispensers(s.db(), sale, kOp, &number));
        // The number reads as the sale date's digits followed by a four-digit sequence, so the
        // second sale gets 0002.
        QCOMPARE(number, u"202612120001"_s);
        QCOMPARE(books_(s), u"stock 3/1 lent 0/0/0 hist 0 back 0 clean 0 lines 1 money 600/1"_s);
        // The empty separator concatenates the fields: shipped 1, paid 1, type 饮水机销售, product type
        // 饮水机, 600 paid.
        QCOMPARE(s.st.rowText(u"select 发货完毕,交款完毕,销售类型,产品类型,实付货款 from 产品销售开票"_s, {}),
                 u"11饮水机销售饮水机600"_s);
        sale.gift = true;
        sale.quantity = u"1"_s;
        QVERIFY(containers::sellDispensers(s.db(), sale, kOp, &number));
        QCOMPARE(number, u"202612120002"_s);
        QCOMPARE(books_(s), u"stock 2/1 lent 0/0/0 hist 0 back 0 clean 0 lines 2 money 600/1"_s);
        QCOMPARE(s.st.rowText(u"select 应付货款,交款完毕 from 产品销售开票 where 单据编号='202612120002'"_s), u"0/1"_s);
        // With the first flag true over the sale day and a limit of 2, one line is listed; with it
        // false and the name fragment 王, both lines are.
        QCOMPARE(containers::dispenserSales(s.db(), true, QDate(2026, 12, 12), QDate(2026, 12, 12), {}, 0, 2).count(), 1);
        QCOMPARE(containers::dispenserSales(s.db(), false, {}, {}, u"王"_s, 0, 0).count(), 2);
        QVERIFY2(s.findings().isEmpty(), qPrintable(s.findings().join(u'\n')));
    }

    void refusalsWriteNothing_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("message");
        QTest::newRow("sale above stock") << u"sale3"_s << u"库存数量不足"_s;
        QTest::newRow("sale without customer") << u"sale0"_s << u"请先选择客户！！"_s;
        QTest::newRow("lend above stock") << u"lend9"_s << u"库存数量不足"_s;
        QTest::newRow("lend without customer") << u"lend0"_s << u"请先选择客户！！"_s;
        QTest::newRow("lend without count") << u"lendEmpty"_s << u"请填写外借数量"_s;
        QTest::newRow("return more than out") << u"return3"_s << u"本次归还数量多于未还数量"_s;
        QTest::newRow("return of none") << u"return0"_s << u"本次归还数量必须是正整数！！"_s;
        QTest::newRow("cleaning without customer") << u"clean0"_s << u"请选择客户"_s;
        QTest::newRow("cleaning without worker") << u"cleanNoWorker"_s << u"请选择送水员"_s;
    }
    void refusalsWriteNothing()
    {
        QFETCH(QString, op);
        QFETCH(QString, message);
        Station s;
        // Brings 副库房 to 2, so a sale of 3 from there is refused while a sale of 1 would fit.
        s.book([&] { books::adjustProductStock(s.db(), u"副库房"_s, kMachine, Money::fromYuan(1)); });  // 2 there
        // Leaves 2 out on the lending, so return3 asks for more than is out; 主库房 keeps 3, so lend9
        // exceeds it.
        QVERIFY(containers::lendDispensers(s.db(), lending(s.wang, u"2"_s, u"100"_s), kOp));
        const QString before = books_(s);
        Status st;
        // Ops ending in 0 (sale0, lend0, clean0) use customer 0. For return0 the count is
        // op.right(1), which is "0".
        const qint64 who = op.endsWith(u'0') ? 0 : s.wang;
        if (op.startsWith(u"sale"_s))
            st = containers::sellDispensers(s.db(), {who, kMachine, u"300"_s, op == u"sale3"_s ? u"3"_s : u"1"_s, {}, u"副库房"_s, {}, false}, kOp);
        else if (op.startsWith(u"lend"_s))
            st = containers::lendDispensers(s.db(), lending(who, op == u"lendEmpty"_s ? u""_s : op == u"lend9"_s ? u"9"_s : u"1"_s, u"0"_s), kOp);
        else if (op.startsWith(u"return"_s))
            st = containers::returnDispensers(s.db(), {lendingId(s), op.right(1), u"主库房"_s, u""_s}, kOp);
        else
            st = containers::cleanDispensers(s.db(), {who, {}, who ? u"王五"_s : QString(), {}, {}, {}, {}, {}, {}, {}, u"1"_s, u"20"_s,
                                                      op == u"cleanNoWorker"_s ? QString() : u"张三"_s, u"2"_s, QDate(2026, 12, 12)}, kOp);
        QVERIFY(!st.ok);
        QCOMPARE(st.message, message);
        // A refusal must leave every book exactly as it was.
        QCOMPARE(books_(s), before);
    }

    // A cleaning books its fee and moves the customer's cleaning dates by the interval.
    void cleaningSetsTheNextDay_data()
    {
        QTest::addColumn<QVariant>("interval");
        QTest::addColumn<QString>("dates");
        // 2026-05-03 plus 30 days is 2026-06-02.
        QTest::newRow("every 30 days") << QVariant(30) << u"2026-05-03/2026-06-02"_s;
        // Interval 0 leaves no next date, which the query shows as "-".
        QTest::newRow("interval 0") << QVariant(0) << u"2026-05-03/-"_s;
        // A null interval leaves both dates as seeded, the last cleaning date included.
        QTest::newRow("no interval") << QVariant() << u"2026-01-01/2026-02-01"_s;
    }
    void cleaningSetsTheNextDay()
    {
        QFETCH(QVariant, interval);
        QFETCH(QString, dates);
        Station s;
        // The QVariant is bound as given, so the empty one stores NULL in 洗机频率.
        Sql(s.db(), u"update 客户资料 set 洗机频率=:f,最后洗机时间='2026-01-01',下次洗机时间='2026-02-01' where id=:id"_s,
            {{u"f"_s, interval}, {u"id"_s, s.wang}})
            .run();
        containers::Cleaning c{s.wang, u"13912345678"_s, u"王五"_s, u"A001"_s, u"王家"_s, u"家庭"_s, u"东区"_s, u"花园小区"_s,
                               u"东区1号"_s, u"老主顾"_s, u"2"_s, u"20"_s, u"张三"_s, u"3"_s, QDate(2026, 5, 3)};
        QVERIFY(containers::cleanDispensers(s.db(), c, kOp));
        QCOMPARE(s.st.scalar(u"select 最后洗机时间||'/'||coalesce(下次洗机时间,'-') from 客户资料 where id=%1"_s.arg(s.wang)).toString(), dates);
        QCOMPARE(s.st.scalar(u"select 日期||清洗台数||送水员 from 饮水机清洗记录表"_s).toString(), u"2026-05-032张三"_s);
        QCOMPARE(s.st.scalar(u"select 金额 from 费用登记表 where 资金名称='饮水机清洗'"_s).toDouble(), 20.0);
        QCOMPARE(containers::cleaningHistory(s.db(), true, QDate(2026, 5, 3), QDate(2026, 5, 3)).count(), 1);
    }
};

// The .moc include is needed because TestDispenser declares Q_OBJECT inside this .cpp.
QTEST_MAIN(TestDispenser)
#include "tst_dispenser.moc"
