/*
 * Tests order shipping end to end: the state names lines are shown in, the per-day shipping number
 * sequence, single and batch shipping through ShippingService, and the two shipping forms. Every
 * test gets a fresh TempStation and RecordingPrompter from init(), with one seeded customer, and
 * the process-wide Session is pointed at that station. The concurrency tests start this same
 * executable again with --race-desk or --hold-number. main() sends those runs to raceDesk or
 * holdingDesk instead of the suite, so a second process writes to the same station folder. Prompts
 * and result messages are compared word for word, so any change to their wording breaks these
 * tests.
 */
#include <algorithm>
#include "shippingfixture.h"

#include "data/dates.h"
#include "data/settings.h"
#include "data/station.h"
#include "orders/followupcommands.h"
#include "orders/orderstate.h"
#include "orders/shipping.h"
#include "orders/shippingforms.h"
#include "print/printing.h"
#include "support/recordingprompter.h"
#include "ui/navigator.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QThread>
#include <memory>

using namespace Qt::StringLiterals;

using namespace wd;
using namespace wd::orders;
using namespace wd::test;

namespace {

// Order dates in their stored text form. kToday is the day the station clock reports, so the
// shipments below stamp that day's numbers and times.
const QString kToday = u"2026-12-12"_s;
const QString kYesterday = u"2026-12-11"_s;
// Each desk ships this many two-line orders, so the race expects twice this many distinct numbers.
constexpr int kRaceOrders = 40;  // per desk

// Looks a control up by objectName and aborts the whole run with qFatal if it is missing, so a
// renamed control fails loudly instead of dereferencing null.
template <class T>
T* child(QWidget& form, const char* name)
{
    T* w = form.findChild<T*>(QString::fromUtf8(name));
    if (!w)
        qFatal("no control %s", name);
    return w;
}

// Extracts a PDF's text with the external pdftotext tool, which writes to stdout because of the
// "-" argument.
QString pdfText(const QString& file)
{
    QProcess p;
    p.start(u"pdftotext"_s, {file, u"-"_s});
    // Waits at most 20 s. If the tool is missing or slow, the output is empty and the caller's
    // contains() checks fail.
    p.waitForFinished(20000);
    QString t = QString::fromUtf8(p.readAllStandardOutput());
    // All whitespace is removed, so callers must write their expected strings without spaces.
    t.remove(QRegularExpression(u"\\s"_s));
    return t;
}

// Desk 2, order 7 gives "R2-007". The zero padding keeps the numbers distinct, and the R prefix is
// what the race test's final query selects with like 'R%'.
QString raceOrder(int desk, int i) { return u"R%1-%2"_s.arg(desk).arg(i, 3, 10, QLatin1Char('0')); }

// The other desk of the race: ships its own orders, alternating single and batch shipping, as
// fast as it can while the test's desk does the same.
int raceDesk(const QString& folder)
{
    // Pins the child process's clock to the test day, so its shipping numbers share the day prefix
    // with the parent's and both desks draw from one sequence.
    FixedClock clock(QDateTime(QDate(2026, 12, 12), QTime(10, 0, 0)));
    ClockGuard guard(&clock);
    Session::current().operatorName = u"李四"_s;
    // Opens the parent's station folder under its own connection name. Exit code 2 means the open
    // failed, 3 means a shipment failed, and the parent expects 0.
    if (!station::openDatabase(folder, u"race"_s, false).ok)
        return 2;
    QSqlDatabase db = QSqlDatabase::database(u"race"_s);
    ShippingService service(db);
    for (int i = 0; i < kRaceOrders; ++i) {
        const QString number = raceOrder(2, i);
        bool ok = false;
        // Odd orders go through shipBatch with only the first id the query returns, so they end
        // with one shipped line. Even orders are shipped whole by number.
        if (i % 2) {
            const qint64 id = sqlScalar(db, u"select id from 产品销售开票 where 单据编号=:bh"_s, {{u"bh"_s, number}}).toLongLong();
            ok = bool(service.shipBatch({id}, {}).status);
        } else {
            ok = bool(service.ship(number, u"李四"_s, false).status);
        }
        if (!ok)
            return 3;
    }
    return 0;
}

// A desk caught in the middle of its shipment: it has stored its number and holds the write lock
// for a moment before it commits.
int holdingDesk(const QString& folder)
{
    // Runs in a child process and exits with 2 if the station cannot be opened.
    if (!station::openDatabase(folder, u"hold"_s, false).ok)
        return 2;
    QSqlDatabase db = QSqlDatabase::database(u"hold"_s);
    // Leaves a write transaction open, which the COMMIT below ends. Order H gets the day's first
    // number inside it, as a desk in mid-shipment would.
    TempStation::holdWriteLock(db);
    sqlRun(db, u"update 产品销售开票 set 发货完毕=1,发货单号='202612120001' where 单据编号='H'"_s);
    // The flushed "held" line is what the parent's waitForReadyRead waits on, so the parent ships
    // only once the lock is held.
    QTextStream(stdout) << "held" << Qt::endl;
    // Keeps the lock for 700 ms so the parent's shipment has to wait for it rather than finish
    // first.
    QThread::msleep(700);
    sqlRun(db, u"COMMIT"_s);
    return 0;
}

}  // namespace

// Each test seeds its own orders through addOrder and checks the database rows directly, not only
// the service's return values.
class TestShipping : public QObject {
    Q_OBJECT

    std::unique_ptr<TempStation> st_;
    // Created in init and released in cleanup. While it is alive, it records the messages the code
    // under test would show the user, read back through texts().
    std::unique_ptr<RecordingPrompter> prompter_;
    // Id of the customer seedStation creates. Every order in these tests is added for this
    // customer.
    qint64 wang_ = 0;

    // Reads one line by id. It returns an empty record once the line is gone, because value(0) of
    // an empty list is a default record.
    QSqlRecord line(qint64 id)
    {
        Sql q(st_->db(), u"select * from 产品销售开票 where id=:id"_s, {{u"id"_s, id}});
        return q.all().value(0);
    }
    // Empty when the line carries no shipping number.
    QString numberOf(qint64 id) { return line(id).value(u"发货单号"_s).toString(); }

private slots:
    // Session is shared by the whole process, so each test resets the station folder and the print
    // settings that the services and forms read.
    void init()
    {
        st_ = std::make_unique<TempStation>();
        prompter_ = std::make_unique<RecordingPrompter>();
        wang_ = seedStation(*st_);
        Session::current().stationFolder = st_->folder();
        Session::current().station.singlePrintMethod = u"POS76"_s;
        Session::current().station.printPreview = u"预览"_s;
        Session::current().station.printOnShip = u"否"_s;
    }
    // The prompter is released before the station it recorded messages for.
    void cleanup()
    {
        prompter_.reset();
        st_.reset();
    }

    // The state model the board paints by, and the states orders are written in.
    void states_data()
    {
        QTest::addColumn<bool>("shipped");
        QTest::addColumn<bool>("paid");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("receipt");
        QTest::addColumn<QString>("state");
        QTest::newRow("new") << false << false << u"现金"_s << QString() << u"未发货并且未交款"_s;
        QTest::newRow("shipped") << true << false << u"现金"_s << QString() << u"已发货未交款"_s;
        QTest::newRow("paid") << false << true << u"水票"_s << QString() << u"未发货，已收款"_s;
        QTest::newRow("done") << true << true << u"现金"_s << QString() << u"已交款已发货"_s;
        QTest::newRow("prepaid unshipped") << false << true << u"预付款"_s << u"否"_s << u"未发货，已收款"_s;
        QTest::newRow("prepaid receipt open") << true << true << u"预付款"_s << u"否"_s << u"预付款未回单"_s;
        QTest::newRow("prepaid receipt done") << true << true << u"预付款"_s << u"是"_s << u"已交款已发货"_s;
    }
    // Goes through stateName, so both the state chosen and its display text are checked.
    void states()
    {
        QFETCH(bool, shipped);
        QFETCH(bool, paid);
        QFETCH(QString, kind);
        QFETCH(QString, receipt);
        QFETCH(QString, state);
        QCOMPARE(stateName(lineState(shipped, paid, kind, receipt)), state);
    }

    // A prepaid entry starts paid and unshipped with an open receipt, while a cash entry starts
    // neither paid nor shipped and has no receipt.
    void entryStates()
    {
        const EntryState prepaid = entryState(u"预付款"_s, false, true);
        QVERIFY(prepaid.paid && !prepaid.shipped);
        QCOMPARE(prepaid.receipt, u"否"_s);
        const EntryState cash = entryState(u"现金"_s, false, true);
        QVERIFY(!cash.paid && !cash.shipped && cash.receipt.isEmpty());
        QVERIFY(entryState(u"现金"_s, true, true).shipped);    // self pick-up
        QVERIFY(entryState(u"签单"_s, false, false).shipped);  // no shipping step
    }

    // Today's numbers continue from the highest number already handed out today, whatever day
    // the lines were ordered; other days and malformed numbers do not count.
    void shippingNumber_data()
    {
        // Each stored entry becomes a one-line shipped order, with the order date and the number
        // it carries.
        QTest::addColumn<QStringList>("stored");  // "order date|number"
        QTest::addColumn<QString>("next");
        // A number from the day before does not continue, so the day starts at counter 0001.
        QTest::newRow("first of the day") << QStringList{u"2026-12-11|202612110042"_s} << u"202612120001"_s;
        QTest::newRow("second of the day") << QStringList{u"2026-12-12|202612120001"_s} << u"202612120002"_s;
        // The counter follows the highest of today's numbers whatever the order date: 0005 beats
        // 0002, so the next is 0006.
        QTest::newRow("older order shipped today") << QStringList{u"2026-12-10|202612120005"_s, u"2026-12-12|202612120002"_s}
                                                   << u"202612120006"_s;
        QTest::newRow("booked for tomorrow, shipped today") << QStringList{u"2026-12-13|202612120007"_s} << u"202612120008"_s;
        // A thirteen-digit number and one with letters are both ignored, so the day still starts
        // at 0001.
        QTest::newRow("malformed numbers") << QStringList{u"2026-12-12|2026121200019"_s, u"2026-12-12|20261212abcd"_s}
                                           << u"202612120001"_s;
    }
    void shippingNumber()
    {
        QFETCH(QStringList, stored);
        QFETCH(QString, next);
        int n = 0;
        for (const QString& entry : stored) {
            const QStringList p = entry.split(u'|');
            // Orders are named X1, X2 and so on, one per stored entry.
            addOrder(*st_, u"X%1"_s.arg(++n), p.at(0), wang_, {SeedLine{.shipped = true}}, p.at(1));
        }
        // nextShippingNumber is called inside an open Transaction, as the shipping code takes
        // numbers under the write lock.
        Transaction tx(st_->db());
        QCOMPARE(nextShippingNumber(st_->db(), QDate(2026, 12, 12)), next);
    }

    // With the counter already at 9999, the next shipment fails with the exhausted-day message and
    // leaves the order without a number.
    void dayUsedUp()
    {
        addOrder(*st_, u"X1"_s, kToday, wang_, {SeedLine{.shipped = true}}, u"202612129999"_s);
        addOrder(*st_, u"A"_s, kToday, wang_, {SeedLine{}});
        const ShipResult r = ShippingService(st_->db()).ship(u"A"_s, u"张三"_s, false);
        QCOMPARE(r.status.message, u"2026-12-12的发货单号已经用完（每天最多9999单），无法发货！！"_s);
        QVERIFY(numberOf(st_->scalar(u"select id from 产品销售开票 where 单据编号='A'"_s).toLongLong()).isEmpty());
    }

    // Single shipping stamps worker, time and number on every line of the order, the line
    // shipped before included; the next order of the day takes the next number.
    void shipsWholeOrder()
    {
        // The third line was shipped before by another worker under an older number. The checks
        // below expect it to be restamped with this shipment's worker, time and number.
        const auto a = addOrder(*st_, u"A"_s, kYesterday, wang_,
                                {SeedLine{}, SeedLine{.product = "矿泉水", .quantity = "1", .amount = "15"},
                                 SeedLine{.shipped = true, .worker = "赵六"}},
                                u"202612110003"_s);
        const auto b = addOrder(*st_, u"B"_s, kToday, wang_, {SeedLine{}});
        ShippingService service(st_->db());
        const ShipResult r = service.ship(u"A"_s, u"张三"_s, false);
        QVERIFY2(r.status, qPrintable(r.status.message));
        QCOMPARE(r.shippingNumber, u"202612120001"_s);
        // Every line gets identical stamps. The commission stays because the order was delivered,
        // and the payment columns are not touched.
        for (qint64 id : a) {
            const QSqlRecord l = line(id);
            QCOMPARE(l.value(u"发货完毕"_s).toInt(), 1);
            QCOMPARE(Money::fromDb(l.value(u"已发数量"_s)), Money::fromDb(l.value(u"数量"_s)));
            QCOMPARE(l.value(u"配送工"_s).toString(), u"张三"_s);
            QCOMPARE(l.value(u"发货时间"_s).toString(), u"2026-12-12 09:30:00"_s);
            QCOMPARE(l.value(u"发货单号"_s).toString(), u"202612120001"_s);
            QCOMPARE(Money::fromDb(l.value(u"提成"_s)), money("1"));  // delivered: commission kept
            QCOMPARE(Money::fromDb(l.value(u"交款完毕"_s)), Money());  // payment untouched
        }
        // The second order of the day takes the next counter, 0002.
        QVERIFY(service.ship(u"B"_s, u"张三"_s, false).status);
        QCOMPARE(numberOf(b.first()), u"202612120002"_s);
    }

    // A self pick-up clears the worker and commission on every line but still marks each line
    // shipped.
    void selfPickup()
    {
        const auto a = addOrder(*st_, u"A"_s, kToday, wang_, {SeedLine{}, SeedLine{.product = "矿泉水"}});
        QVERIFY(ShippingService(st_->db()).ship(u"A"_s, u"张三"_s, true).status);
        for (qint64 id : a) {
            QCOMPARE(line(id).value(u"配送工"_s).toString(), QString());
            QCOMPARE(Money::fromDb(line(id).value(u"提成"_s)), Money());
            QCOMPARE(line(id).value(u"发货完毕"_s).toInt(), 1);
        }
    }

    // The board's checks, and the same check repeated when another desk got there first.
    void refusals()
    {
        const auto a = addOrder(*st_, u"A"_s, kToday, wang_, {SeedLine{}});
        const auto shipped = addOrder(*st_, u"S"_s, kToday, wang_, {SeedLine{.shipped = true}});
        ShippingService service(st_->db());
        // An empty order number with id 0 is refused with the select-an-order message before
        // anything is read.
        QCOMPARE(service.open(QString(), 0).status.message, u"请先选择订水单据！！"_s);
        QCOMPARE(service.open(u"S"_s, shipped.first()).status.message, u"已经发货完毕了"_s);
        // A successful open carries the order's unshipped lines, the customer's name and the
        // worker list offered for the choice.
        const ShippingOpening o = service.open(u"A"_s, a.first());
        QVERIFY(o.status);
        QCOMPARE(o.order.lines.count(), 1);
        QCOMPARE(o.order.name, u"王五"_s);
        QCOMPARE(o.order.workers, (QStringList{u"张三"_s, u"李四"_s}));

        // Another desk ships the order while this desk's form is open.
        QSqlDatabase other = st_->openSecondConnection();
        // The second connection commits its shipment first. This desk's ship must check the order
        // again and refuse, leaving the other desk's worker and number in place.
        QVERIFY(ShippingService(other).ship(u"A"_s, u"李四"_s, false).status);
        const ShipResult r = service.ship(u"A"_s, u"张三"_s, false);
        QCOMPARE(r.status.message, u"已经发货完毕了"_s);
        QCOMPARE(line(a.first()).value(u"配送工"_s).toString(), u"李四"_s);
        QCOMPARE(numberOf(a.first()), u"202612120001"_s);
    }

    // A desk that holds the write lock past the busy timeout: the shipment fails with the
    // database's message and writes nothing.
    void lockedDatabase()
    {
        const auto a = addOrder(*st_, u"A"_s, kToday, wang_, {SeedLine{}});
        QSqlDatabase other = st_->openSecondConnection();
        // Shortens this connection's busy wait to 100 ms so both attempts give up quickly while
        // the other connection holds the lock.
        TempStation::setLockWait(st_->db(), 100);
        TempStation::holdWriteLock(other);
        const ShipResult r = ShippingService(st_->db()).ship(u"A"_s, u"张三"_s, false);
        const BatchResult b = ShippingService(st_->db()).shipBatch({a.first()}, {});
        // Rolled back only after both attempts, so both ran against the held lock.
        sqlRun(other, u"ROLLBACK"_s);
        QVERIFY(!r.status);
        QVERIFY(!b.status);
        // The message must carry the database's locked wording, taken from TempStation, not a
        // message of its own.
        QVERIFY2(r.status.message.contains(TempStation::lockedWord()), qPrintable(r.status.message));
        QCOMPARE(line(a.first()).value(u"发货完毕"_s).toInt(), 0);
        QVERIFY(numberOf(a.first()).isEmpty());
    }

    // Batch shipping: the ticked lines in one transaction under one number, the note's totals
    // (tickets by quantity, signed and free lines in neither), worker and time left alone.
    void batch()
    {
        // A cash line of 2 for 25, a ticket line of 3, a signed line plus a free line, a line that
        // will be deleted, a line from yesterday outside the date filter, and below, a leftover
        // row in the batch table.
        const auto cash = addOrder(*st_, u"C"_s, kToday, wang_, {SeedLine{.quantity = "2", .amount = "25"}});
        const auto tickets = addOrder(*st_, u"T"_s, kToday, wang_, {SeedLine{.quantity = "3", .amount = "37.5", .kind = "水票"}});
        const auto credit = addOrder(*st_, u"Q"_s, kToday, wang_, {SeedLine{.kind = "签单"}, SeedLine{.kind = "免费"}});
        const auto gone = addOrder(*st_, u"G"_s, kToday, wang_, {SeedLine{}});
        addOrder(*st_, u"Old"_s, kYesterday, wang_, {SeedLine{}});
        // A stale row from an earlier batch. The count of 3 expected afterwards shows that
        // shipBatch clears the table first.
        st_->exec(u"insert into 成批发货临时表 (客户姓名) values ('上一次')"_s);

        ShippingService service(st_->db());
        BatchFilter today{.byDate = true, .from = QDate(2026, 12, 12), .to = QDate(2026, 12, 12)};
        // Today's filter finds the 5 unshipped lines C, T, Q×2 and G. No filter also finds
        // yesterday's Old, giving 6.
        QCOMPARE(service.unshipped(today).size(), 5);
        QCOMPARE(service.unshipped({}).size(), 6);

        // Another desk ships one ticked line and deletes another before this desk confirms.
        QSqlDatabase other = st_->openSecondConnection();
        sqlRun(other, u"update 产品销售开票 set 发货完毕=1 where id=:id"_s, {{u"id"_s, credit.at(1)}});
        sqlRun(other, u"delete from 产品销售开票 where id=:id"_s, {{u"id"_s, gone.first()}});

        // Of the five ticked lines, the free line is now shipped and G is deleted, so 2 are
        // skipped. The cash total is 25 from C alone, the ticket total is 3 from T's quantity, and
        // the signed line is on the note but in neither total.
        const BatchResult r = service.shipBatch({cash.first(), tickets.first(), credit.first(), credit.at(1), gone.first()}, today);
        QVERIFY2(r.status, qPrintable(r.status.message));
        QCOMPARE(r.skipped, 2);
        QCOMPARE(r.cashTotal, money("25"));
        QCOMPARE(r.ticketTotal, money("3"));
        QCOMPARE(r.shippingNumber, u"202612120001"_s);
        QCOMPARE(r.time, u"2026-12-12 09:30:00"_s);
        QCOMPARE(r.noteRows.size(), 3);
        QCOMPARE(st_->scalar(u"select count(*) from 成批发货临时表"_s).toInt(), 3);
        QCOMPARE(st_->scalar(u"select group_concat(收款方式) from 成批发货临时表"_s).toString(), u"现金,水票,签单"_s);
        for (qint64 id : {cash.first(), tickets.first(), credit.first()}) {
            const QSqlRecord l = line(id);
            QCOMPARE(l.value(u"发货完毕"_s).toInt(), 1);
            QCOMPARE(Money::fromDb(l.value(u"已发数量"_s)), Money::fromDb(l.value(u"数量"_s)));
            QCOMPARE(l.value(u"发货单号"_s).toString(), u"202612120001"_s);
            QCOMPARE(l.value(u"配送工"_s).toString(), u"张三"_s);
            // Batch shipping leaves the shipping time column empty, though the result reports a
            // time for the note.
            QVERIFY(l.value(u"发货时间"_s).toString().isEmpty());
        }
        // The batch's number is stored, so the next shipment does not hand it out again.
        QCOMPARE(service.ship(u"Old"_s, u"张三"_s, false).shippingNumber, u"202612120002"_s);
    }

    // A batch longer than one statement's worth of lines: every shipped line on the note once, in
    // the order ticked, a removed line and a line ticked twice among them.
    void longBatch()
    {
        // Orders L0 to L249 with one line of 12.5 each.
        QList<qint64> ids;
        for (int i = 0; i < 250; ++i)
            ids << addOrder(*st_, u"L%1"_s.arg(i), kToday, wang_, {SeedLine{.amount = "12.5"}}).first();
        // The line of L60 is deleted before shipping.
        sqlRun(st_->db(), u"delete from 产品销售开票 where id=:id"_s, {{u"id"_s, ids.at(60)}});
        QList<qint64> ticked = ids;
        std::reverse(ticked.begin(), ticked.end());
        // Ticked in reverse with L7's line ticked a second time: 251 ticks, the deleted line and
        // the repeat are skipped, 249 are shipped and 249 × 12.5 = 3112.5.
        ticked << ids.at(7);
        const BatchResult r = ShippingService(st_->db()).shipBatch(ticked, {});
        QVERIFY2(r.status, qPrintable(r.status.message));
        QCOMPARE(r.skipped, 2);
        QCOMPARE(r.noteRows.size(), 249);
        // Note rows follow the tick order, so the first row is the last order created.
        QCOMPARE(r.noteRows.first().value(u"id"_s).toLongLong(), ids.last());
        QCOMPARE(r.noteRows.last().value(u"id"_s).toLongLong(), ids.first());
        QCOMPARE(r.cashTotal, money("3112.5"));
        QCOMPARE(st_->scalar(u"select count(*) from 成批发货临时表"_s).toInt(), 249);
        QCOMPARE(st_->scalar(u"select sum(应付货款) from 成批发货临时表"_s).toDouble(), 3112.5);
        QCOMPARE(st_->scalar(u"select count(*) from 产品销售开票 where 发货完毕=1"_s).toInt(), 249);
    }

    // A worker name is a value, never SQL text.
    void workerFilterIsBound()
    {
        // A name with a quote must match exactly its own order, and a string shaped like an
        // always-true SQL condition must match nothing.
        addOrder(*st_, u"A"_s, kToday, wang_, {SeedLine{.worker = "O'Neil"}});
        addOrder(*st_, u"B"_s, kToday, wang_, {SeedLine{}});
        const auto found = ShippingService(st_->db()).unshipped({.byWorker = true, .worker = u"O'Neil"_s});
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().orderNumber, u"A"_s);
        QCOMPARE(ShippingService(st_->db()).unshipped({.byWorker = true, .worker = u"x' or '1'='1"_s}).size(), 0);
    }

    // Two desks ship at the same time, single and batch shipments mixed: every shipment gets a
    // number of its own, and the numbers run without a gap.
    void twoDesksNeverShareANumber()
    {
        // Both desks' orders are committed, one transaction per desk, before the child starts, so
        // each process only ships.
        for (int desk = 1; desk <= 2; ++desk) {
            Transaction tx(st_->db());
            for (int i = 0; i < kRaceOrders; ++i)
                addOrder(*st_, raceOrder(desk, i), kToday, wang_, {SeedLine{}, SeedLine{.product = "矿泉水"}});
            tx.commit();
        }
        QProcess other;
        // Starts this same executable as the other desk on the same station folder; main() routes
        // the flag to raceDesk.
        other.start(QCoreApplication::applicationFilePath(), {u"--race-desk"_s, st_->folder()});
        QVERIFY(other.waitForStarted());
        ShippingService service(st_->db());
        for (int i = 0; i < kRaceOrders; ++i) {
            const QString number = raceOrder(1, i);
            if (i % 2 == 0) {
                // Even orders are batch shipped with both their lines, taking the lower id and the
                // next one as the order's two lines.
                const qint64 id = st_->scalar(u"select min(id) from 产品销售开票 where 单据编号='%1'"_s.arg(number)).toLongLong();
                QVERIFY(service.shipBatch({id, id + 1}, {}).status);
            } else {
                const ShipResult r = service.ship(number, u"张三"_s, false);
                QVERIFY2(r.status, qPrintable(r.status.message));
            }
        }
        // Allows up to 120 s for the other desk's shipments.
        QVERIFY(other.waitForFinished(120000));
        QCOMPARE(other.exitCode(), 0);
        // Each order was one shipment on this desk; on the other desk each batch shipped one line.
        Sql q(st_->db(), u"select 发货单号,count(distinct 单据编号),count(*) from 产品销售开票 where 单据编号 like 'R%' and 发货单号 is not null group by 发货单号"_s);
        const RowSet rows = q.rowSet();
        QCOMPARE(rows.count(), 2 * kRaceOrders);
        QSet<QString> numbers;
        for (int r = 0; r < rows.count(); ++r) {
            QCOMPARE(rows.value(r, 1).toInt(), 1);  // no number on two orders
            numbers << rows.value(r, 0).toString();
        }
        // Every counter from 0001 to twice kRaceOrders is present, so the numbers run without a
        // gap.
        for (int n = 1; n <= 2 * kRaceOrders; ++n)
            QVERIFY(numbers.contains(u"20261212%1"_s.arg(n, 4, 10, QLatin1Char('0'))));
    }

    // The number is taken under the write lock: a desk whose shipment is not committed yet
    // still holds its number against this one.
    void numberTakenUnderTheLock()
    {
        // H is the order the child process numbers while holding the lock.
        addOrder(*st_, u"H"_s, kToday, wang_, {SeedLine{}});
        addOrder(*st_, u"A"_s, kToday, wang_, {SeedLine{}});
        QProcess other;
        other.start(QCoreApplication::applicationFilePath(), {u"--hold-number"_s, st_->folder()});
        // Waits for the child's "held" line, so the lock is taken before this desk ships.
        QVERIFY(other.waitForReadyRead(20000));
        // This shipment waits for the child's commit and must see the child's 0001, so it takes
        // 0002.
        const ShipResult r = ShippingService(st_->db()).ship(u"A"_s, u"张三"_s, false);
        QVERIFY(other.waitForFinished(20000));
        QVERIFY2(r.status, qPrintable(r.status.message));
        QCOMPARE(r.shippingNumber, u"202612120002"_s);
    }

    // The board and the main window find the shipping and editing windows by their commands.
    void commands()
    {
        // Registration has to run before has() can find the commands.
        registerFollowUpCommands();
        for (const char* c : {"发货", "单一发货", "成批发货", "订单修改"})
            QVERIFY2(Navigator::instance().has(QString::fromUtf8(c)), c);
    }

    // The form: opening refusals, confirming, the print and the close-after-save setting.
    void form()
    {
        const auto a = addOrder(*st_, u"A"_s, kToday, wang_, {SeedLine{}, SeedLine{.product = "矿泉水", .quantity = "1"}});
        const auto shipped = addOrder(*st_, u"S"_s, kToday, wang_, {SeedLine{.shipped = true}});
        // Both refused opens return false, and their messages go through the prompter in order.
        QVERIFY(!ShippingForm::openFor(st_->db(), QString(), 0, nullptr));
        QVERIFY(!ShippingForm::openFor(st_->db(), u"S"_s, shipped.first(), nullptr));
        QCOMPARE(prompter_->texts(), (QStringList{u"请先选择订水单据！！"_s, u"已经发货完毕了"_s}));

        QTemporaryDir pdfDir;
        print::PdfOutput pdf(pdfDir.path());
        print::OutputGuard guard(&pdf);
        // Set before the form is built, so the checkbox should start ticked from it.
        Session::current().station.shipFormClosesOnSave = u"是"_s;
        const ShippingOpening o = ShippingService(st_->db()).open(u"A"_s, a.first());
        ShippingForm f(st_->db(), o.order);
        QCOMPARE(f.objectName(), u"Tfahuo"_s);
        QCOMPARE(f.windowTitle(), u"发货"_s);
        auto* closes = child<QCheckBox>(f, "closeOnSaveCheck");
        QVERIFY(closes->isChecked());
        // One click writes the setting back to the station folder at once, without a save.
        closes->click();  // written back at once
        QCOMPARE(settings::get(st_->folder(), settings::ShipFormClosesOnSave), u"否"_s);
        auto* printButton = child<QPushButton>(f, "printButton");
        // Printing stays disabled until a shipment is confirmed.
        QVERIFY(!printButton->isEnabled());
        child<QComboBox>(f, "workerBox")->setCurrentText(u"李四"_s);
        // Confirming ships with the worker picked in the box. Afterwards confirm is disabled so
        // the order cannot be shipped twice, and print becomes enabled.
        child<QPushButton>(f, "confirmButton")->click();
        QCOMPARE(f.lastShipment().shippingNumber, u"202612120001"_s);
        QVERIFY(!child<QPushButton>(f, "confirmButton")->isEnabled());
        QVERIFY(printButton->isEnabled());
        QCOMPARE(line(a.first()).value(u"配送工"_s).toString(), u"李四"_s);
        // The OutputGuard sends printing to the PdfOutput in the temporary folder, where the file
        // is read back as text.
        printButton->click();
        QCOMPARE(pdf.printed().size(), 1);
        const QString text = pdfText(pdf.lastFile());
        // Expected pieces are written without spaces to match pdfText's stripped output.
        for (const char* expected : {"A", "李四", "王五", "纯净水", "矿泉水", "欠空桶：0个", "剩余水票：0张"})
            QVERIFY2(text.contains(QString::fromUtf8(expected)), expected);

        // Ticking self pick-up hides the worker box and clears its text.
        child<QCheckBox>(f, "pickupCheck")->setChecked(true);
        QVERIFY(child<QComboBox>(f, "workerBox")->isHidden());
        QVERIFY(child<QComboBox>(f, "workerBox")->currentText().isEmpty());
    }

    // The batch form ships what is ticked and previews the batch shipping note.
    void batchForm()
    {
        // Two lines for the chosen worker and one for another worker; the worker filter below
        // should list only the first two.
        addOrder(*st_, u"C"_s, kToday, wang_, {SeedLine{.quantity = "2", .amount = "25"}});
        addOrder(*st_, u"T"_s, kToday, wang_, {SeedLine{.quantity = "3", .kind = "水票"}});
        addOrder(*st_, u"L"_s, kToday, wang_, {SeedLine{.worker = "李四"}});
        QTemporaryDir pdfDir;
        print::PdfOutput pdf(pdfDir.path());
        print::OutputGuard guard(&pdf);
        BatchShippingForm f(st_->db());
        QCOMPARE(f.objectName(), u"TFchengpi_fahuo"_s);
        child<QCheckBox>(f, "workerCheck")->setChecked(true);
        child<QComboBox>(f, "workerBox")->setCurrentText(u"张三"_s);
        child<QPushButton>(f, "queryButton")->click();
        // The query raises no prompt at all.
        QCOMPARE(prompter_->texts().join(u'|'), QString());
        QCOMPARE(f.rowCount(), 2);
        // The all checkbox ticks every listed row.
        child<QCheckBox>(f, "allCheck")->click();
        QVERIFY(f.isTicked(0) && f.isTicked(1));
        // Shipping accepts the dialog, ships both lines and sends the batch note to the printer
        // once, as a preview.
        child<QPushButton>(f, "shipButton")->click();
        QCOMPARE(f.result(), int(QDialog::Accepted));
        QCOMPARE(st_->scalar(u"select count(*) from 产品销售开票 where 发货完毕=1"_s).toInt(), 2);
        QCOMPARE(pdf.printed().size(), 1);
        QVERIFY(pdf.printed().first().preview);
        const QString text = pdfText(pdf.lastFile());
        for (const char* expected : {"成批发货送水单", "发货单号：202612120001", "送水工：张三", "现金合计：25.00元", "水票合计：3张"})
            QVERIFY2(text.contains(QString::fromUtf8(expected)), expected);
    }
};

// With exactly two arguments and a known flag, the process plays a second desk and returns its
// exit code. Otherwise it runs the test suite.
int main(int argc, char** argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--race-desk") == 0) {
        // Child desks need no widgets, so a QCoreApplication is enough. The suite needs a
        // QApplication for the forms.
        QCoreApplication app(argc, argv);
        return raceDesk(QString::fromLocal8Bit(argv[2]));
    }
    if (argc == 3 && qstrcmp(argv[1], "--hold-number") == 0) {
        QCoreApplication app(argc, argv);
        return holdingDesk(QString::fromLocal8Bit(argv[2]));
    }
    QApplication app(argc, argv);
    TestShipping t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_shipping.moc"
