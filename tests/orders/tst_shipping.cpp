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

using namespace wd;
using namespace wd::orders;
using namespace wd::test;

namespace {

const QString kToday = s("2026-12-12");
const QString kYesterday = s("2026-12-11");
constexpr int kRaceOrders = 40;  // per desk

template <class T>
T* child(QWidget& form, const char* name)
{
    T* w = form.findChild<T*>(QString::fromUtf8(name));
    if (!w)
        qFatal("no control %s", name);
    return w;
}

QString pdfText(const QString& file)
{
    QProcess p;
    p.start(s("pdftotext"), {file, s("-")});
    p.waitForFinished(20000);
    QString t = QString::fromUtf8(p.readAllStandardOutput());
    t.remove(QRegularExpression(s("\\s")));
    return t;
}

QString raceOrder(int desk, int i) { return s("R%1-%2").arg(desk).arg(i, 3, 10, QLatin1Char('0')); }

// The other desk of the race: ships its own orders, alternating single and batch shipping, as
// fast as it can while the test's desk does the same.
int raceDesk(const QString& folder)
{
    FixedClock clock(QDateTime(QDate(2026, 12, 12), QTime(10, 0, 0)));
    ClockGuard guard(&clock);
    Session::current().operatorName = s("李四");
    if (!station::openDatabase(folder, s("race"), false).ok)
        return 2;
    QSqlDatabase db = QSqlDatabase::database(s("race"));
    ShippingService service(db);
    for (int i = 0; i < kRaceOrders; ++i) {
        const QString number = raceOrder(2, i);
        bool ok = false;
        if (i % 2) {
            const qint64 id = sqlScalar(db, s("select id from 产品销售开票 where 单据编号=:bh"), {{s("bh"), number}}).toLongLong();
            ok = bool(service.shipBatch({id}, {}).status);
        } else {
            ok = bool(service.ship(number, s("李四"), false).status);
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
    if (!station::openDatabase(folder, s("hold"), false).ok)
        return 2;
    QSqlDatabase db = QSqlDatabase::database(s("hold"));
    sqlRun(db, s("BEGIN IMMEDIATE"));
    sqlRun(db, s("update 产品销售开票 set 发货完毕=1,发货单号='202612120001' where 单据编号='H'"));
    QTextStream(stdout) << "held" << Qt::endl;
    QThread::msleep(700);
    sqlRun(db, s("COMMIT"));
    return 0;
}

}  // namespace

class TestShipping : public QObject {
    Q_OBJECT

    std::unique_ptr<TempStation> st_;
    std::unique_ptr<RecordingPrompter> prompter_;
    qint64 wang_ = 0;

    QSqlRecord line(qint64 id)
    {
        Sql q(st_->db(), s("select * from 产品销售开票 where id=:id"), {{s("id"), id}});
        return q.all().value(0);
    }
    QString numberOf(qint64 id) { return line(id).value(s("发货单号")).toString(); }

private slots:
    void init()
    {
        st_ = std::make_unique<TempStation>();
        prompter_ = std::make_unique<RecordingPrompter>();
        wang_ = seedStation(*st_);
        Session::current().stationFolder = st_->folder();
        Session::current().station.singlePrintMethod = s("POS76");
        Session::current().station.printPreview = s("预览");
        Session::current().station.printOnShip = s("否");
    }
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
        QTest::newRow("new") << false << false << s("现金") << QString() << s("未发货并且未交款");
        QTest::newRow("shipped") << true << false << s("现金") << QString() << s("已发货未交款");
        QTest::newRow("paid") << false << true << s("水票") << QString() << s("未发货，已收款");
        QTest::newRow("done") << true << true << s("现金") << QString() << s("已交款已发货");
        QTest::newRow("prepaid unshipped") << false << true << s("预付款") << s("否") << s("未发货，已收款");
        QTest::newRow("prepaid receipt open") << true << true << s("预付款") << s("否") << s("预付款未回单");
        QTest::newRow("prepaid receipt done") << true << true << s("预付款") << s("是") << s("已交款已发货");
    }
    void states()
    {
        QFETCH(bool, shipped);
        QFETCH(bool, paid);
        QFETCH(QString, kind);
        QFETCH(QString, receipt);
        QFETCH(QString, state);
        QCOMPARE(stateName(lineState(shipped, paid, kind, receipt)), state);
    }

    void entryStates()
    {
        const EntryState prepaid = entryState(s("预付款"), false, true);
        QVERIFY(prepaid.paid && !prepaid.shipped);
        QCOMPARE(prepaid.receipt, s("否"));
        const EntryState cash = entryState(s("现金"), false, true);
        QVERIFY(!cash.paid && !cash.shipped && cash.receipt.isEmpty());
        QVERIFY(entryState(s("现金"), true, true).shipped);    // self pick-up
        QVERIFY(entryState(s("签单"), false, false).shipped);  // no shipping step
    }

    // Today's numbers continue from the highest number already handed out today, whatever day
    // the lines were ordered; other days and malformed numbers do not count.
    void shippingNumber_data()
    {
        QTest::addColumn<QStringList>("stored");  // "order date|number"
        QTest::addColumn<QString>("next");
        QTest::newRow("first of the day") << QStringList{s("2026-12-11|202612110042")} << s("202612120001");
        QTest::newRow("second of the day") << QStringList{s("2026-12-12|202612120001")} << s("202612120002");
        QTest::newRow("older order shipped today") << QStringList{s("2026-12-10|202612120005"), s("2026-12-12|202612120002")}
                                                   << s("202612120006");
        QTest::newRow("booked for tomorrow, shipped today") << QStringList{s("2026-12-13|202612120007")} << s("202612120008");
        QTest::newRow("malformed numbers") << QStringList{s("2026-12-12|2026121200019"), s("2026-12-12|20261212abcd")}
                                           << s("202612120001");
    }
    void shippingNumber()
    {
        QFETCH(QStringList, stored);
        QFETCH(QString, next);
        int n = 0;
        for (const QString& entry : stored) {
            const QStringList p = entry.split(u'|');
            addOrder(*st_, s("X%1").arg(++n), p.at(0), wang_, {LineSpec{.shipped = true}}, p.at(1));
        }
        Transaction tx(st_->db());
        QCOMPARE(nextShippingNumber(st_->db(), QDate(2026, 12, 12)), next);
    }

    void dayUsedUp()
    {
        addOrder(*st_, s("X1"), kToday, wang_, {LineSpec{.shipped = true}}, s("202612129999"));
        addOrder(*st_, s("A"), kToday, wang_, {LineSpec{}});
        const ShipResult r = ShippingService(st_->db()).ship(s("A"), s("张三"), false);
        QCOMPARE(r.status.message, s("2026-12-12的发货单号已经用完（每天最多9999单），无法发货！！"));
        QVERIFY(numberOf(st_->scalar(s("select id from 产品销售开票 where 单据编号='A'")).toLongLong()).isEmpty());
    }

    // Single shipping stamps worker, time and number on every line of the order, the line
    // shipped before included; the next order of the day takes the next number.
    void shipsWholeOrder()
    {
        const auto a = addOrder(*st_, s("A"), kYesterday, wang_,
                                {LineSpec{}, LineSpec{.product = "矿泉水", .quantity = "1", .amount = "15"},
                                 LineSpec{.shipped = true, .worker = "赵六"}},
                                s("202612110003"));
        const auto b = addOrder(*st_, s("B"), kToday, wang_, {LineSpec{}});
        ShippingService service(st_->db());
        const ShipResult r = service.ship(s("A"), s("张三"), false);
        QVERIFY2(r.status, qPrintable(r.status.message));
        QCOMPARE(r.shippingNumber, s("202612120001"));
        for (qint64 id : a) {
            const QSqlRecord l = line(id);
            QCOMPARE(l.value(s("发货完毕")).toInt(), 1);
            QCOMPARE(Money::fromDb(l.value(s("已发数量"))), Money::fromDb(l.value(s("数量"))));
            QCOMPARE(l.value(s("配送工")).toString(), s("张三"));
            QCOMPARE(l.value(s("发货时间")).toString(), s("2026-12-12 09:30:00"));
            QCOMPARE(l.value(s("发货单号")).toString(), s("202612120001"));
            QCOMPARE(Money::fromDb(l.value(s("提成"))), money("1"));  // delivered: commission kept
            QCOMPARE(Money::fromDb(l.value(s("交款完毕"))), Money());  // payment untouched
        }
        QVERIFY(service.ship(s("B"), s("张三"), false).status);
        QCOMPARE(numberOf(b.first()), s("202612120002"));
    }

    void selfPickup()
    {
        const auto a = addOrder(*st_, s("A"), kToday, wang_, {LineSpec{}, LineSpec{.product = "矿泉水"}});
        QVERIFY(ShippingService(st_->db()).ship(s("A"), s("张三"), true).status);
        for (qint64 id : a) {
            QCOMPARE(line(id).value(s("配送工")).toString(), QString());
            QCOMPARE(Money::fromDb(line(id).value(s("提成"))), Money());
            QCOMPARE(line(id).value(s("发货完毕")).toInt(), 1);
        }
    }

    // The board's checks, and the same check repeated when another desk got there first.
    void refusals()
    {
        const auto a = addOrder(*st_, s("A"), kToday, wang_, {LineSpec{}});
        const auto shipped = addOrder(*st_, s("S"), kToday, wang_, {LineSpec{.shipped = true}});
        ShippingService service(st_->db());
        QCOMPARE(service.open(QString(), 0).status.message, s("请先选择订水单据！！"));
        QCOMPARE(service.open(s("S"), shipped.first()).status.message, s("已经发货完毕了"));
        const ShippingOpening o = service.open(s("A"), a.first());
        QVERIFY(o.status);
        QCOMPARE(o.order.lines.count(), 1);
        QCOMPARE(o.order.name, s("王五"));
        QCOMPARE(o.order.workers, (QStringList{s("张三"), s("李四")}));

        // Another desk ships the order while this desk's form is open.
        QSqlDatabase other = st_->openSecondConnection();
        QVERIFY(ShippingService(other).ship(s("A"), s("李四"), false).status);
        const ShipResult r = service.ship(s("A"), s("张三"), false);
        QCOMPARE(r.status.message, s("已经发货完毕了"));
        QCOMPARE(line(a.first()).value(s("配送工")).toString(), s("李四"));
        QCOMPARE(numberOf(a.first()), s("202612120001"));
    }

    // A desk that holds the write lock past the busy timeout: the shipment fails with the
    // database's message and writes nothing.
    void lockedDatabase()
    {
        const auto a = addOrder(*st_, s("A"), kToday, wang_, {LineSpec{}});
        QSqlDatabase other = st_->openSecondConnection();
        sqlRun(st_->db(), s("PRAGMA busy_timeout=100"));
        sqlRun(other, s("BEGIN IMMEDIATE"));
        const ShipResult r = ShippingService(st_->db()).ship(s("A"), s("张三"), false);
        const BatchResult b = ShippingService(st_->db()).shipBatch({a.first()}, {});
        sqlRun(other, s("ROLLBACK"));
        QVERIFY(!r.status);
        QVERIFY(!b.status);
        QVERIFY(r.status.message.contains(s("locked")));
        QCOMPARE(line(a.first()).value(s("发货完毕")).toInt(), 0);
        QVERIFY(numberOf(a.first()).isEmpty());
    }

    // Batch shipping: the ticked lines in one transaction under one number, the note's totals
    // (tickets by quantity, signed and free lines in neither), worker and time left alone.
    void batch()
    {
        const auto cash = addOrder(*st_, s("C"), kToday, wang_, {LineSpec{.quantity = "2", .amount = "25"}});
        const auto tickets = addOrder(*st_, s("T"), kToday, wang_, {LineSpec{.quantity = "3", .amount = "37.5", .kind = "水票"}});
        const auto credit = addOrder(*st_, s("Q"), kToday, wang_, {LineSpec{.kind = "签单"}, LineSpec{.kind = "免费"}});
        const auto gone = addOrder(*st_, s("G"), kToday, wang_, {LineSpec{}});
        addOrder(*st_, s("Old"), kYesterday, wang_, {LineSpec{}});
        st_->exec(s("insert into 成批发货临时表 (客户姓名) values ('上一次')"));

        ShippingService service(st_->db());
        BatchFilter today{.byDate = true, .from = QDate(2026, 12, 12), .to = QDate(2026, 12, 12)};
        QCOMPARE(service.unshipped(today).size(), 5);
        QCOMPARE(service.unshipped({}).size(), 6);

        // Another desk ships one ticked line and deletes another before this desk confirms.
        QSqlDatabase other = st_->openSecondConnection();
        sqlRun(other, s("update 产品销售开票 set 发货完毕=1 where id=:id"), {{s("id"), credit.at(1)}});
        sqlRun(other, s("delete from 产品销售开票 where id=:id"), {{s("id"), gone.first()}});

        const BatchResult r = service.shipBatch({cash.first(), tickets.first(), credit.first(), credit.at(1), gone.first()}, today);
        QVERIFY2(r.status, qPrintable(r.status.message));
        QCOMPARE(r.skipped, 2);
        QCOMPARE(r.cashTotal, money("25"));
        QCOMPARE(r.ticketTotal, money("3"));
        QCOMPARE(r.shippingNumber, s("202612120001"));
        QCOMPARE(r.time, s("2026-12-12 09:30:00"));
        QCOMPARE(r.noteRows.size(), 3);
        QCOMPARE(st_->scalar(s("select count(*) from 成批发货临时表")).toInt(), 3);
        QCOMPARE(st_->scalar(s("select group_concat(收款方式) from 成批发货临时表")).toString(), s("现金,水票,签单"));
        for (qint64 id : {cash.first(), tickets.first(), credit.first()}) {
            const QSqlRecord l = line(id);
            QCOMPARE(l.value(s("发货完毕")).toInt(), 1);
            QCOMPARE(Money::fromDb(l.value(s("已发数量"))), Money::fromDb(l.value(s("数量"))));
            QCOMPARE(l.value(s("发货单号")).toString(), s("202612120001"));
            QCOMPARE(l.value(s("配送工")).toString(), s("张三"));
            QVERIFY(l.value(s("发货时间")).toString().isEmpty());
        }
        // The batch's number is stored, so the next shipment does not hand it out again.
        QCOMPARE(service.ship(s("Old"), s("张三"), false).shippingNumber, s("202612120002"));
    }

    // A worker name is a value, never SQL text.
    void workerFilterIsBound()
    {
        addOrder(*st_, s("A"), kToday, wang_, {LineSpec{.worker = "O'Neil"}});
        addOrder(*st_, s("B"), kToday, wang_, {LineSpec{}});
        const auto found = ShippingService(st_->db()).unshipped({.byWorker = true, .worker = s("O'Neil")});
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().orderNumber, s("A"));
        QCOMPARE(ShippingService(st_->db()).unshipped({.byWorker = true, .worker = s("x' or '1'='1")}).size(), 0);
    }

    // Two desks ship at the same time, single and batch shipments mixed: every shipment gets a
    // number of its own, and the numbers run without a gap.
    void twoDesksNeverShareANumber()
    {
        for (int desk = 1; desk <= 2; ++desk) {
            Transaction tx(st_->db());
            for (int i = 0; i < kRaceOrders; ++i)
                addOrder(*st_, raceOrder(desk, i), kToday, wang_, {LineSpec{}, LineSpec{.product = "矿泉水"}});
            tx.commit();
        }
        QProcess other;
        other.start(QCoreApplication::applicationFilePath(), {s("--race-desk"), st_->folder()});
        QVERIFY(other.waitForStarted());
        ShippingService service(st_->db());
        for (int i = 0; i < kRaceOrders; ++i) {
            const QString number = raceOrder(1, i);
            if (i % 2 == 0) {
                const qint64 id = st_->scalar(s("select min(id) from 产品销售开票 where 单据编号='%1'").arg(number)).toLongLong();
                QVERIFY(service.shipBatch({id, id + 1}, {}).status);
            } else {
                const ShipResult r = service.ship(number, s("张三"), false);
                QVERIFY2(r.status, qPrintable(r.status.message));
            }
        }
        QVERIFY(other.waitForFinished(120000));
        QCOMPARE(other.exitCode(), 0);
        // Each order was one shipment on this desk; on the other desk each batch shipped one line.
        Sql q(st_->db(), s("select 发货单号,count(distinct 单据编号),count(*) from 产品销售开票 where 单据编号 like 'R%' and 发货单号 is not null group by 发货单号"));
        const RowSet rows = q.rowSet();
        QCOMPARE(rows.count(), 2 * kRaceOrders);
        QSet<QString> numbers;
        for (int r = 0; r < rows.count(); ++r) {
            QCOMPARE(rows.value(r, 1).toInt(), 1);  // no number on two orders
            numbers << rows.value(r, 0).toString();
        }
        for (int n = 1; n <= 2 * kRaceOrders; ++n)
            QVERIFY(numbers.contains(s("20261212%1").arg(n, 4, 10, QLatin1Char('0'))));
    }

    // The number is taken under the write lock: a desk whose shipment is not committed yet
    // still holds its number against this one.
    void numberTakenUnderTheLock()
    {
        addOrder(*st_, s("H"), kToday, wang_, {LineSpec{}});
        addOrder(*st_, s("A"), kToday, wang_, {LineSpec{}});
        QProcess other;
        other.start(QCoreApplication::applicationFilePath(), {s("--hold-number"), st_->folder()});
        QVERIFY(other.waitForReadyRead(20000));
        const ShipResult r = ShippingService(st_->db()).ship(s("A"), s("张三"), false);
        QVERIFY(other.waitForFinished(20000));
        QVERIFY2(r.status, qPrintable(r.status.message));
        QCOMPARE(r.shippingNumber, s("202612120002"));
    }

    // The board and the main window find the shipping and editing windows by their commands.
    void commands()
    {
        registerFollowUpCommands();
        for (const char* c : {"发货", "单一发货", "成批发货", "订单修改"})
            QVERIFY2(Navigator::instance().has(QString::fromUtf8(c)), c);
    }

    // The form: opening refusals, confirming, the print and the close-after-save setting.
    void form()
    {
        const auto a = addOrder(*st_, s("A"), kToday, wang_, {LineSpec{}, LineSpec{.product = "矿泉水", .quantity = "1"}});
        const auto shipped = addOrder(*st_, s("S"), kToday, wang_, {LineSpec{.shipped = true}});
        QVERIFY(!ShippingForm::openFor(st_->db(), QString(), 0, nullptr));
        QVERIFY(!ShippingForm::openFor(st_->db(), s("S"), shipped.first(), nullptr));
        QCOMPARE(prompter_->texts(), (QStringList{s("请先选择订水单据！！"), s("已经发货完毕了")}));

        QTemporaryDir pdfDir;
        print::PdfOutput pdf(pdfDir.path());
        print::OutputGuard guard(&pdf);
        Session::current().station.shipFormClosesOnSave = s("是");
        const ShippingOpening o = ShippingService(st_->db()).open(s("A"), a.first());
        ShippingForm f(st_->db(), o.order);
        QCOMPARE(f.objectName(), s("Tfahuo"));
        QCOMPARE(f.windowTitle(), s("发货"));
        auto* closes = child<QCheckBox>(f, "closeOnSaveCheck");
        QVERIFY(closes->isChecked());
        closes->click();  // written back at once
        QCOMPARE(settings::get(st_->folder(), settings::ShipFormClosesOnSave), s("否"));
        auto* printButton = child<QPushButton>(f, "printButton");
        QVERIFY(!printButton->isEnabled());
        child<QComboBox>(f, "workerBox")->setCurrentText(s("李四"));
        child<QPushButton>(f, "confirmButton")->click();
        QCOMPARE(f.lastShipment().shippingNumber, s("202612120001"));
        QVERIFY(!child<QPushButton>(f, "confirmButton")->isEnabled());
        QVERIFY(printButton->isEnabled());
        QCOMPARE(line(a.first()).value(s("配送工")).toString(), s("李四"));
        printButton->click();
        QCOMPARE(pdf.printed().size(), 1);
        const QString text = pdfText(pdf.lastFile());
        for (const char* expected : {"A", "李四", "王五", "纯净水", "矿泉水", "欠空桶：0个", "剩余水票：0张"})
            QVERIFY2(text.contains(QString::fromUtf8(expected)), expected);

        child<QCheckBox>(f, "pickupCheck")->setChecked(true);
        QVERIFY(child<QComboBox>(f, "workerBox")->isHidden());
        QVERIFY(child<QComboBox>(f, "workerBox")->currentText().isEmpty());
    }

    // The batch form ships what is ticked and previews the batch shipping note.
    void batchForm()
    {
        addOrder(*st_, s("C"), kToday, wang_, {LineSpec{.quantity = "2", .amount = "25"}});
        addOrder(*st_, s("T"), kToday, wang_, {LineSpec{.quantity = "3", .kind = "水票"}});
        addOrder(*st_, s("L"), kToday, wang_, {LineSpec{.worker = "李四"}});
        QTemporaryDir pdfDir;
        print::PdfOutput pdf(pdfDir.path());
        print::OutputGuard guard(&pdf);
        BatchShippingForm f(st_->db());
        QCOMPARE(f.objectName(), s("TFchengpi_fahuo"));
        child<QCheckBox>(f, "workerCheck")->setChecked(true);
        child<QComboBox>(f, "workerBox")->setCurrentText(s("张三"));
        child<QPushButton>(f, "queryButton")->click();
        QCOMPARE(prompter_->texts().join(u'|'), QString());
        QCOMPARE(f.rowCount(), 2);
        child<QCheckBox>(f, "allCheck")->click();
        QVERIFY(f.isTicked(0) && f.isTicked(1));
        child<QPushButton>(f, "shipButton")->click();
        QCOMPARE(f.result(), int(QDialog::Accepted));
        QCOMPARE(st_->scalar(s("select count(*) from 产品销售开票 where 发货完毕=1")).toInt(), 2);
        QCOMPARE(pdf.printed().size(), 1);
        QVERIFY(pdf.printed().first().preview);
        const QString text = pdfText(pdf.lastFile());
        for (const char* expected : {"成批发货送水单", "发货单号：202612120001", "送水工：张三", "现金合计：25.00元", "水票合计：3张"})
            QVERIFY2(text.contains(QString::fromUtf8(expected)), expected);
    }
};

int main(int argc, char** argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--race-desk") == 0) {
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
