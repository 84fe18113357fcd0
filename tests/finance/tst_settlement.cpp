/*
 * Checks the day-end settlement against one busy day, 12 December, worked out by hand. seedDay
 * fills a fresh TempStation through direct inserts, money-book rows, the prepaid ticket and bucket
 * services and manual ledger entries, with rows on 11 and 13 December that must be left out.
 * expectedDay holds the hand figures that computed and stored results are compared with. The tests
 * also cover settling again with and without replacement, settling while another desk holds the
 * lock, handing the settled date to the uploader, and the settlement and query forms. init sets
 * the session's brand word and paper before each test.
 */
#include "books/books.h"
#include "containers/bucketservice.h"
#include "data/settings.h"
#include "data/session.h"
#include "finance/financecommands.h"
#include "finance/ledger.h"
#include "finance/settlement.h"
#include "finance/settlementforms.h"
#include "prepaid/ticketservice.h"
#include "support/desks.h"
#include "support/recordingprompter.h"
#include "support/tempstation.h"
#include "ui/navigator.h"

#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace wd;
using wd::test::LockingDesk;
using wd::test::RecordingPrompter;
using wd::test::TempStation;

namespace {

// This is the settled day; its neighbours 11 and 13 December carry rows that must not count toward
// it.
const QDate kDay(2026, 12, 12);

// Books one money row with handler 管理员. time may be a full timestamp or a bare date, and number
// ties the row to an order number.
void money(TempStation& st, const char* name, const char* kind, double amount, const QString& time,
           const QString& number = {})
{
    books::MoneyRow row;
    row.name = QString::fromUtf8(name);
    row.kind = QString::fromUtf8(kind);
    row.amount = Money::fromDouble(amount);
    row.handler = u"管理员"_s;
    row.time = time;
    row.documentNumber = number;
    books::addMoneyRow(st.db(), row);
}

// One sale line: quantity, shipped, returned buckets, paid money, tickets, signed count and amount
// due, then payment kind, worker and time.
struct Line {
    const char* order;
    const char* type;
    const char* product;
    double quantity, shipped, returned, paid, tickets, signedCount, due;
    const char* payment;
    const char* worker;
    const char* day;
};

// Inserts a line marked paid and delivered. The time serves as both shopping and settle date, and
// as signing date only when signedCount is above zero. A failed insert stops the whole test run
// through qFatal.
void line(TempStation& st, const Line& l)
{
    QSqlQuery q(st.db());
    q.prepare(u"insert into 产品销售开票 (单据编号, 产品类型, 产品名称, 数量, 已发数量, 回桶数量, 实付货款, 实付票数, 签单数, "
              "应付货款, 收款方式, 配送工, 购物日期, 结算日期, 签单日期, 交款完毕, 发货完毕) "
              "values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,1,1)"_s);
    for (const QVariant& v : {QVariant(QString::fromUtf8(l.order)), QVariant(QString::fromUtf8(l.type)),
                              QVariant(QString::fromUtf8(l.product)), QVariant(l.quantity), QVariant(l.shipped),
                              QVariant(l.returned), QVariant(l.paid), QVariant(l.tickets), QVariant(l.signedCount),
                              QVariant(l.due), QVariant(QString::fromUtf8(l.payment)), QVariant(QString::fromUtf8(l.worker)),
                              QVariant(QString::fromUtf8(l.day)), QVariant(QString::fromUtf8(l.day)),
                              QVariant(l.signedCount > 0 ? QString::fromUtf8(l.day) : QString())})
        q.addBindValue(v);
    if (!q.exec())
        qFatal("insert line failed");
}

// One busy day (12 December), with rows on the days around it that must not count.
void seedDay(TempStation& st)
{
    // The day's 桶装水 lines hold 2+1+4+3+2+1+1+1 = 15 units with 2+1+3+3 = 9 returned buckets. The
    // 23:59:59 free line still belongs to the day, and the dispenser line counts apart as 饮水机销售
    // 300.
    const Line lines[] = {
        // A cash order of two lines: the whole amount stands on each line, the ledger has it once.
        {"2026121200001", "桶装水", "纯净水", 2, 2, 2, 25, 0, 0, 16, "现金", "张", "2026-12-12 09:00:00"},
        {"2026121200001", "桶装水", "矿泉水", 1, 1, 1, 25, 0, 0, 9, "现金", "张", "2026-12-12 09:00:00"},
        {"2026121200002", "桶装水", "纯净水", 4, 4, 3, 40, 0, 0, 40, "现金", "李", "2026-12-12 10:00:00"},
        {"2026121200003", "桶装水", "纯净水", 3, 3, 3, 0, 3, 0, 24, "水票", "李", "2026-12-12 11:00:00"},
        {"2026121200004", "桶装水", "纯净水", 2, 2, 0, 0, 0, 2, 16, "签单", "张", "2026-12-12 12:00:00"},
        {"2026121200005", "桶装水", "纯净水", 1, 1, 0, 8, 0, 0, 8, "水卡", "张", "2026-12-12 13:00:00"},
        {"2026121200006", "桶装水", "纯净水", 1, 1, 0, 8, 0, 0, 8, "预付款", "李", "2026-12-12 14:00:00"},
        {"2026121200007", "桶装水", "纯净水", 1, 1, 0, 0, 0, 0, 0, "免费", "李", "2026-12-12 23:59:59"},
        {"2026121200008", "饮水机", "温热饮水机", 1, 1, 0, 300, 0, 0, 300, "现金", "张", "2026-12-12 15:00:00"},
        // The days around it.
        {"2026121100001", "桶装水", "纯净水", 5, 5, 5, 50, 0, 0, 50, "现金", "张", "2026-12-11 18:00:00"},
        {"2026121300001", "桶装水", "纯净水", 6, 6, 6, 60, 0, 0, 60, "现金", "张", "2026-12-13 00:00:00"},
    };
    for (const Line& l : lines)
        line(st, l);

    // Only these three order-tied rows make the day's 送水收款: 25+40+300 = 365. The two-line order is
    // booked once.
    money(st, "送水收款", books::kIncome, 25, u"2026-12-12 09:30:00"_s, u"2026121200001"_s);
    money(st, "送水收款", books::kIncome, 40, u"2026-12-12 10:30:00"_s, u"2026121200002"_s);
    money(st, "送水收款", books::kIncome, 300, u"2026-12-12 15:30:00"_s, u"2026121200008"_s);
    // These rows sit on the neighbouring days; the 00:00 row of the 13th already belongs to the
    // next day.
    money(st, "送水收款", books::kIncome, 50, u"2026-12-11 18:30:00"_s);
    money(st, "送水收款", books::kIncome, 60, u"2026-12-13 00:00:00"_s);

    // Tickets and buckets through their own services: 10 tickets sold for 100 with 2 given
    // (50 were in stock), 2 bought back for 18; 2 buckets rented for a deposit of 30 and one
    // of them taken back (15 of the deposit returned, 5 rent), 3 lent.
    st.exec(u"insert into 客户资料 (id, 客户姓名, 联系电话, 联系地址) values (1, '王先生', '13900000001', '东街1号')"_s);
    st.exec(u"insert into 水票库存表 (商品名称, 数量) values ('纯净水票', 50)"_s);
    prepaid::SaleInput sale;
    sale.customerId = 1;
    sale.customerName = u"王先生"_s;
    sale.address = u"东街1号"_s;
    sale.product = u"纯净水票"_s;
    sale.unitPrice = u"10"_s;
    sale.quantity = u"10"_s;
    sale.amountDue = u"100"_s;
    sale.amountPaid = u"100"_s;
    sale.giftTickets = true;
    sale.giftProduct = u"纯净水票"_s;
    sale.giftCount = u"2"_s;
    // The sale is expected to book 100 of income and to take the 10 sold and the 2 given from the
    // stock of 50. After the 2 bought back, the stock is the 40 of 水票库存.
    const prepaid::SaleDone sold = prepaid::sellTickets(st.db(), sale, u"管理员"_s);
    QVERIFY2(sold.status.ok, qPrintable(sold.status.message));
    prepaid::ReturnInput back;
    back.customerId = 1;
    back.customerName = u"王先生"_s;
    back.product = u"纯净水票"_s;
    back.count = u"2"_s;
    // The negative cash makes the buy-back an expense: 水票回收支出 -18.
    back.cash = u"-18"_s;
    back.receiver = u"管理员"_s;
    const Status returned = prepaid::returnTickets(st.db(), back, u"管理员"_s);
    QVERIFY2(returned.ok, qPrintable(returned.message));

    // Rents 2 buckets against a deposit of 30, which becomes 收桶押金 30 and 今日租桶 2.
    const Status rented = containers::handOut(st.db(), {1, u"纯净水桶"_s, u"总库"_s, u"2"_s, u"30"_s}, u"管理员"_s);
    QVERIFY2(rented.ok, qPrintable(rented.message));
    // Lends 3 buckets with no deposit, which becomes 今日借桶 3.
    const Status lent = containers::handOut(st.db(), {1, u"纯净水桶"_s, u"总库"_s, u"3"_s, u"0"_s}, u"管理员"_s);
    QVERIFY2(lent.ok, qPrintable(lent.message));
    const qint64 rental = st.scalar(u"select max(id) from 出租桶"_s).toLongLong();
    // Takes back one of the two rented buckets, returning 15 of the 30 deposit and charging 5
    // rent: 今日退桶 1, 退桶押金 -15, 收桶租金 5.
    const Status taken =
        containers::takeBack(st.db(), {rental, u"2"_s, u"30"_s, u"1"_s, u"15"_s, u"5"_s, u"总库"_s}, u"管理员"_s);
    QVERIFY2(taken.ok, qPrintable(taken.message));

    // Each kind lands in its own figure. 签单还款 12 and 水票销售签单还款 20 join the manual 房租收入 50 in 其他收入.
    money(st, "空桶销售", books::kIncome, 15, u"2026-12-12"_s);
    money(st, "饮水机租金", books::kIncome, 8, u"2026-12-12"_s);
    money(st, "收饮水机押金", books::kIncome, 100, u"2026-12-12"_s);
    money(st, "饮水机清洗", books::kIncome, 10, u"2026-12-12"_s);
    money(st, "水卡销售", books::kIncome, 200, u"2026-12-12"_s);
    money(st, "签单还款", books::kIncome, 12, u"2026-12-12"_s);
    money(st, "水票销售签单还款", books::kIncome, 20, u"2026-12-12"_s, u"1"_s);
    money(st, "返还饮水机押金", books::kExpense, -100, u"2026-12-12"_s);
    QVERIFY(ledger::saveManual(st.db(), ledger::Side::Income, {u"房租收入"_s, u"50"_s, u"张"_s, kDay, {}}));
    // The manual expense is stored negative and is the whole of 其他支出 -10.
    QVERIFY(ledger::saveManual(st.db(), ledger::Side::Expense, {u"油费"_s, u"-10"_s, u"张"_s, kDay, {}}));

    // Rows of the day before, buckets returned, tickets repaid and a dispenser lent.
    st.exec(u"insert into 出租桶明细 (桶数, 时间) values (1, '2026-12-11 10:00:00')"_s);
    // Only the 12:00 return counts as 今日还桶; the 4 returned on the 13th do not.
    st.exec(u"insert into 还桶 (桶数, 时间) values (1, '2026-12-12 12:00:00'), (4, '2026-12-13 08:00:00')"_s);
    st.exec(u"insert into 签单还票明细表 (数量, 日期) values (4, '2026-12-12')"_s);
    st.exec(u"insert into 饮水机租借明细表 (数量, 日期) values (1, '2026-12-12')"_s);

    // Stock is replaced by known rows, so the snapshot holds exactly two products and one bucket
    // row.
    st.exec(u"delete from 库存总表"_s);
    st.exec(u"insert into 库存总表 (库房名称, 产品名称, 数量) values ('总库', '纯净水', 80), ('总库', '矿泉水', 20)"_s);
    st.exec(u"delete from 空桶库存表"_s);
    st.exec(u"insert into 空桶库存表 (库房名称, 产品名称, 数量) values ('总库', '纯净水桶', 30)"_s);
}

// The figures of the seeded day, worked out by hand.
QHash<QString, double> expectedDay()
{
    // Keys are figure names and expenses are negative. 收支余额 is 915 − 143 = 772.
    return {
        {u"总收入"_s, 25 + 40 + 300 + 100 + 30 + 5 + 15 + 8 + 100 + 10 + 200 + 12 + 20 + 50},  // 915
        {u"总支出"_s, -15 - 100 - 18 - 10},                                                    // -143
        {u"收支余额"_s, 772},
        {u"送水收款"_s, 365},
        {u"水票销售"_s, 100},
        {u"空桶销售"_s, 15},
        {u"收桶租金"_s, 5},
        {u"收桶押金"_s, 30},
        {u"收饮水机租金"_s, 8},
        {u"收饮水机押金"_s, 100},
        {u"饮水机清洗"_s, 10},
        {u"水卡销售"_s, 200},
        {u"其他收入"_s, 12 + 20 + 50},
        {u"退桶押金"_s, -15},
        {u"退饮水机押金"_s, -100},
        {u"水票回收支出"_s, -18},
        {u"其他支出"_s, -10},
        {u"饮水机销售"_s, 300},
        {u"今日送水"_s, 2 + 1 + 4 + 3 + 2 + 1 + 1 + 1},
        {u"今日收票"_s, 3},
        {u"今日签单"_s, 2},
        {u"送水回桶"_s, 2 + 1 + 3 + 3},
        {u"今日租桶"_s, 2},
        {u"今日退桶"_s, 1},
        {u"今日借桶"_s, 3},
        {u"今日还桶"_s, 1},
        {u"水票销售张数"_s, 10},
        {u"水票赠送"_s, 2},
        {u"水票回收"_s, 2},
        {u"今日还票"_s, 4},
        {u"水票库存"_s, 40},
        {u"饮水机租借台数"_s, 1},
    };
}

// Works only for tables with a 日期 column; the table name is pasted straight into the SQL.
int count(TempStation& st, const QString& table)
{
    return st.scalar(u"select count(*) from "_s + table + u" where 日期='2026-12-12'"_s).toInt();
}

}  // namespace

class TestSettlement : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test. The brand word appears in prompt captions, and A4 is the station's
    // settlement paper.
    void init()
    {
        Session::current().brandWord = u"禾沐"_s;
        Session::current().station.settlementPaper = u"A4"_s;
    }

    // Every figure of a busy day against the hand-computed table, computed and as stored.
    void busyDay()
    {
        TempStation st;
        seedDay(st);
        // A sale rewrites a stock row (a server moves the row it rewrites): the lists keep the
        // rows' own order all the same.
        st.exec(u"update 库存总表 set 数量=数量 where 产品名称='纯净水'"_s);
        const QHash<QString, double> expected = expectedDay();
        // One hand figure per settlement figure, so no figure goes unchecked.
        QCOMPARE(expected.size(), settlement::figures().size());

        const settlement::DayFigures computed = settlement::compute(st.db(), kDay);
        // false means no replacement; nothing is stored for the day yet.
        const settlement::SettleOutcome out = settlement::settle(st.db(), kDay, false);
        QVERIFY2(out.status.ok, qPrintable(out.status.message));
        const auto stored = settlement::stored(st.db(), kDay);
        QVERIFY(stored);
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            QVERIFY2(computed.value(it.key()) == Money::fromDouble(it.value()), qPrintable(it.key()));
            QVERIFY2(stored->value(it.key()) == Money::fromDouble(it.value()), qPrintable(it.key()));
        }
        // The stored 操作时间 is the settled day at midnight.
        QCOMPARE(st.scalar(u"select 操作时间 from 结帐总表"_s).toString(), u"2026-12-12 00:00:00"_s);
        // There is one snapshot row per stock product (纯净水 80, 矿泉水 20) and one for the empty
        // buckets.
        QCOMPARE(count(st, u"结帐明细表"_s), 2);
        QCOMPARE(count(st, u"空桶结账明细表"_s), 1);
        QCOMPARE(st.scalar(u"select 数量 from 结帐明细表 where 产品名称='纯净水'"_s).toDouble(), 80.0);
        for (const RowSet& stock : {settlement::currentStock(st.db()), settlement::stockSnapshot(st.db(), kDay)}) {
            QCOMPARE(stock.count(), 2);
            QCOMPARE(stock.value(0, u"产品名称"_s).toString(), u"纯净水"_s);
        }

        // The day before has only its own rows.
        const settlement::DayFigures before = settlement::compute(st.db(), kDay.addDays(-1));
        QCOMPARE(before.value(u"送水收款"_s), Money::fromYuan(50));
        QCOMPARE(before.value(u"今日送水"_s), Money::fromYuan(5));
        QCOMPARE(before.value(u"今日租桶"_s), Money::fromYuan(1));
        QCOMPARE(before.value(u"水票库存"_s), Money::fromYuan(40));
    }

    // Settling a day again is refused until the clerk agrees to replace it; then exactly one
    // row and one snapshot stand, with the figures of the second settlement.
    void settleTwice()
    {
        TempStation st;
        seedDay(st);
        QVERIFY(settlement::settle(st.db(), kDay, false).status.ok);
        // Without replacement, the second settle stops with alreadySettled set and the question as
        // its message.
        settlement::SettleOutcome again = settlement::settle(st.db(), kDay, false);
        QVERIFY(!again.status.ok);
        QVERIFY(again.alreadySettled);
        QCOMPARE(again.status.message, u"今日结帐数据已经存在，是否覆盖？"_s);

        money(st, "送水收款", books::kIncome, 7, u"2026-12-12 20:00:00"_s);
        // With replacement the day's rows are rewritten: still one of each, and 送水收款 is now 365 +
        // 7 = 372.
        again = settlement::settle(st.db(), kDay, true);
        QVERIFY(again.status.ok);
        QCOMPARE(count(st, u"结帐总表"_s), 1);
        QCOMPARE(count(st, u"结帐明细表"_s), 2);
        QCOMPARE(count(st, u"空桶结账明细表"_s), 1);
        QCOMPARE(settlement::stored(st.db(), kDay)->value(u"送水收款"_s), Money::fromYuan(372));

        // remove clears the summary and both snapshot tables for the day.
        QVERIFY(settlement::remove(st.db(), kDay));
        QCOMPARE(count(st, u"结帐总表"_s) + count(st, u"结帐明细表"_s) + count(st, u"空桶结账明细表"_s), 0);
    }

    // Another desk holds the write lock: the settlement and its replacement fail, and the
    // stored settlement stays as it was.
    void lockedByAnotherDesk()
    {
        TempStation st;
        seedDay(st);
        QVERIFY(settlement::settle(st.db(), kDay, false).status.ok);
        money(st, "送水收款", books::kIncome, 7, u"2026-12-12 20:00:00"_s);
        {
            // other holds the lock for the length of this block, covering both the replacing
            // settle and the remove.
            LockingDesk other(st, false);
            const settlement::SettleOutcome out = settlement::settle(st.db(), kDay, true);
            QVERIFY(!out.status.ok);
            QVERIFY(!out.status.message.isEmpty());
            QVERIFY(!settlement::remove(st.db(), kDay).ok);
        }
        QCOMPARE(count(st, u"结帐总表"_s), 1);
        QCOMPARE(count(st, u"结帐明细表"_s), 2);
        // The first settlement's 365 stands, not 372 with the later 7.
        QCOMPARE(settlement::stored(st.db(), kDay)->value(u"送水收款"_s), Money::fromYuan(365));
    }

    // The settled day goes to kf.ini; with uploading enabled the uploader is started, and a
    // missing uploader is told, never passed over.
    void handOver_data()
    {
        // enabled switches uploading on in the station settings, program places an uploader stub,
        // and message is the expected status text.
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("program");
        QTest::addColumn<QString>("message");
        QTest::newRow("upload disabled") << false << true << QString();
        QTest::newRow("uploader missing") << true << false << u"找不到结账上传程序ledgerlift，今日结账数据没有上传！！"_s;
        QTest::newRow("uploader started") << true << true << QString();
    }
    void handOver()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, program);
        QFETCH(QString, message);
        // station holds the settings and the marker file; programs is the folder where ledgerlift
        // is looked for.
        QTemporaryDir station, programs;
        if (enabled)
            QVERIFY(settings::set(station.path(), settings::UploadEnabled, u"是"_s));
        if (program) {
            QFile stub(programs.filePath(u"ledgerlift"_s));
            QVERIFY(stub.open(QIODevice::WriteOnly));
            // The stub writes its marker relative to its working directory. Finding the marker in
            // the station folder therefore shows the uploader was started there.
            stub.write("#!/bin/sh\necho started > uploader-started.txt\n");
            stub.close();
            // Owner execute permission lets the stub be started as a program.
            stub.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        const Status s = settlement::handOverToUploader(station.path(), kDay, programs.path());
        QCOMPARE(s.message, message);
        // The settled date is written in every row, even with uploading off or the uploader
        // missing.
        QCOMPARE(settings::get(station.path(), settings::SettledDate), u"2026-12-12"_s);
        const QString started = QDir(station.path()).filePath(u"uploader-started.txt"_s);
        // The uploader runs on its own, so the marker is awaited for up to 5 seconds. Where it
        // must not start, a short wait gives a stray start time to show.
        if (enabled && program)
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(started), 5000);
        else {
            QTest::qWait(100);
            QVERIFY(!QFile::exists(started));
        }
    }

    // The form shows the day, settles it once, asks before replacing it and keeps the stored
    // row when the clerk declines; the print carries the figures; the query form shows and
    // deletes the stored day.
    void forms()
    {
        TempStation st;
        RecordingPrompter prompter;
        QTemporaryDir station;
        // Settings written by the form go to this temporary folder. It is cleared at the end so
        // later tests do not inherit it.
        Session::current().stationFolder = station.path();
        seedDay(st);
        // Registration must make all four command names known to the navigator.
        registerFinanceCommands();
        for (const char* c : {"今日结帐", "当日结帐", "今日结账", "结帐明细查询"})
            QVERIFY2(Navigator::instance().has(QString::fromUtf8(c)), c);

        SettlementForm form(st.db());
        // The panel shows money with two decimals and counts as whole numbers.
        QCOMPARE(form.panel()->text(u"收支余额"_s), u"772.00"_s);
        QCOMPARE(form.panel()->text(u"今日送水"_s), u"15"_s);
        form.setDay(kDay.addDays(-1));
        QCOMPARE(form.panel()->text(u"送水收款"_s), u"50.00"_s);
        form.setDay(kDay);
        // Declining the confirmation shows only the question and stores nothing.
        prompter.answer(false);
        form.settleDay();
        QCOMPARE(prompter.texts(), QStringList{u"确定要结帐吗？"_s});
        QVERIFY(!settlement::stored(st.db(), kDay));
        // Settling again goes through, reports 结帐完毕！ and writes the settled date into the station
        // settings.
        form.settleDay();
        QCOMPARE(prompter.last(), u"结帐完毕！"_s);
        QCOMPARE(settings::get(station.path(), settings::SettledDate), u"2026-12-12"_s);

        money(st, "送水收款", books::kIncome, 7, u"2026-12-12 20:00:00"_s);
        // This is a new form for the same day with 7 more booked. Declining the replacement
        // question leaves 365 stored.
        SettlementForm second(st.db());
        prompter.answer(false);
        second.settleDay();
        QCOMPARE(prompter.messages().last().text, u"今日结帐数据已经存在，是否覆盖？"_s);
        // The caption begins with the brand word set in init.
        QCOMPARE(prompter.messages().last().caption, u"禾沐vavidor"_s);
        QCOMPARE(settlement::stored(st.db(), kDay)->value(u"送水收款"_s), Money::fromYuan(365));

        print::PrintJob job;
        QString error;
        // The A4 job carries the date and 772.00 and leaves no [收支余额] token in its html.
        QVERIFY2(settlementJob(*settlement::stored(st.db(), kDay), u"A4"_s, &job, &error), qPrintable(error));
        QVERIFY(job.html.contains(u"2026-12-12"_s));
        QVERIFY(job.html.contains(u"772.00"_s));
        QVERIFY(!job.html.contains(u"[收支余额]"_s));
        // The 58 paper gives a job 58 mm wide.
        QVERIFY(settlementJob(*settlement::stored(st.db(), kDay), u"58"_s, &job, &error));
        QCOMPARE(job.widthMm, 58.0);

        SettlementQueryForm query(st.db());
        query.setDay(kDay);
        query.runQuery();
        QCOMPARE(query.panel()->text(u"送水收款"_s), u"365.00"_s);
        prompter.answer(true);
        // A confirmed deletion removes the stored day and empties the panel.
        query.deleteDay();
        QCOMPARE(prompter.messages().last().text, u"确实要删除结帐数据吗？"_s);
        QCOMPARE(count(st, u"结帐总表"_s), 0);
        QCOMPARE(query.panel()->text(u"送水收款"_s), QString());
        Session::current().stationFolder.clear();
    }
};

QTEST_MAIN(TestSettlement)
#include "tst_settlement.moc"
