// The incoming-call dispatch with real call forms: the form filled for the caller, one window
// per number, the history row written at dispatch and rewritten at close, withheld numbers,
// the quick order, and a failed save that must not count as an order.

#include "callerid/calleridcommands.h"
#include "callerid/callhistory.h"
#include "callerid/callboard.h"
#include "callerid/controlchannel.h"
#include "callerid/modem.h"
#include "callerid/serialbox.h"
#include "data/serialports.h"
#include "data/session.h"
#include "callerid/dispatch.h"
#include "ptypair.h"
#include "orders/orderfixture.h"
#include "orders/callorderform.h"
#include "support/recordingprompter.h"
#include "ui/navigator.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocalSocket>
#include <QMainWindow>
#include <QMessageBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace wd;
using namespace wd::callerid;

namespace {

IncomingCall call(const QString& number)
{
    IncomingCall c;
    c.number = number;
    return c;
}

template <class T>
T* child(QWidget* w, const char* name)
{
    T* c = w->findChild<T*>(QString::fromLatin1(name));
    if (!c)
        qFatal("no child %s", name);
    return c;
}

struct Row {
    QString phone, time, name, customer, address, outcome, order, recording;
};

QList<Row> history(test::TempStation& st)
{
    QList<Row> rows;
    QSqlQuery q(st.db());
    q.exec(u"select 电话号码,来电时间,客户名称,客户编号,联系地址,处理结果,订单编号,录音文件 from 来电历史记录表 order by 编号"_s);
    while (q.next()) {
        Row r;
        QString* fields[] = {&r.phone, &r.time, &r.name, &r.customer, &r.address, &r.outcome, &r.order, &r.recording};
        for (int i = 0; i < 8; ++i)
            *fields[i] = q.value(i).toString();
        rows << r;
    }
    return rows;
}

// A desk taking calls: a seeded station and the dispatch. Windows closed during a test are
// gone before the station is.
struct Desk {
    Desk() : wang(test::seedStation(st)), d(st.db(), nullptr, st.folder()) {}
    ~Desk() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    test::TempStation st;
    qint64 wang;
    test::RecordingPrompter prompter;
    CallDispatcher d;
};

// Puts one bucket of water into the call form's basket.
void addWater(orders::CallOrderForm* form)
{
    QVERIFY(form->entry().addProduct(test::kPure, u"家庭"_s).added);
}

}  // namespace

class TestDispatch : public QObject {
    Q_OBJECT
private slots:
    void callerFoundAndRecorded();
    void secondCallFromOpenNumber();
    void withheldNumberOpensNoForm();
    void twoCallsInOneSecondKeepTwoRows();
    void failedSaveIsNotAnOrder();
    void severalAndUnknownCallers();
    void callerLookedUpWhole_data();
    void callerLookedUpWhole();
    void brokenNumberIsLoggedNotDispatched();
    void boxComesAfterTheDispatchOverItsForm();
    void secondCallLeavesTheKeyboard();
    void modemThroughTheProgramsStart();
    void deviceLogSavedAtExit();
    void quickOrderWritesNoHistory();
    void pickerFillsTheWindowThatAsked();
    void simulatedBoxRingsOnLineThree();
};

void TestDispatch::callerFoundAndRecorded()
{
    Desk desk;
    auto& [st, wang, prompter, d] = desk;
    st.exec(u"insert into 产品销售开票 (单据编号,购物日期,产品名称,数量,客户编号) values ('202612120001','2026-12-12','纯净水',1,%1)"_s
                .arg(wang));
    d.dispatch(call(u"13912345678"_s));

    orders::CallOrderForm* form = d.formFor(u"13912345678"_s);
    QVERIFY(form);
    QCOMPARE(form->objectName(), u"Txiaoshou2"_s);
    QVERIFY(form->isVisible());
    QCOMPARE(form->windowTitle(), u"订水：13912345678"_s);
    QCOMPARE(child<QLabel>(form, "Label14")->text(), QString::number(wang));
    QCOMPARE(child<QComboBox>(form, "ComboBox3")->currentText(), u"王五"_s);
    QCOMPARE(child<QComboBox>(form, "Com_dz")->currentText(), u"东区1号"_s);
    QVERIFY(child<QLabel>(form, "Label35")->isVisibleTo(form));  // ordered today already
    QCOMPARE(child<QLabel>(form, "Label31")->text(), QString());
    QVERIFY(prompter.messages().isEmpty());

    // The row follows once the window is on screen.
    QTRY_VERIFY(!d.recordPending());
    const QList<Row> rows = history(st);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].phone, u"13912345678"_s);
    QCOMPARE(rows[0].time, form->openedAt());
    QCOMPARE(rows[0].time, u"2026-12-12 09:30:00"_s);
    QCOMPARE(rows[0].name, u"王五"_s);
    QCOMPARE(rows[0].customer, QString::number(wang));
    QCOMPARE(rows[0].address, u"东区1号"_s);
    QCOMPARE(rows[0].outcome, u"直接关闭"_s);

    // Another number typed into the form: the note goes with the customer it was about.
    auto* phone = child<QLineEdit>(form, "Edit9");
    phone->setText(u"13700000000"_s);
    QTest::keyClick(phone, Qt::Key_Return);
    QCOMPARE(child<QLabel>(form, "Label14")->text(), u"无"_s);
    QVERIFY(!child<QLabel>(form, "Label35")->isVisibleTo(form));
}

void TestDispatch::secondCallFromOpenNumber()
{
    Desk desk;
    auto& [st, wang, prompter, d] = desk;
    d.dispatch(call(u"13912345678"_s));
    orders::CallOrderForm* first = d.formFor(u"13912345678"_s);
    QVERIFY(first);
    first->showMinimized();
    // The box rings again for the same caller: the open form comes back, nothing is added.
    d.dispatch(call(u"13912345678"_s));
    QCOMPARE(d.openForms().size(), 1);
    QVERIFY(!(first->windowState() & Qt::WindowMinimized));
    QTRY_VERIFY(!d.recordPending());
    QCOMPARE(history(st).size(), 1);

    QPointer<orders::CallOrderForm> gone = first;
    first->reject();
    QTRY_VERIFY(!gone);
    QVERIFY(d.openForms().isEmpty());
    d.dispatch(call(u"13912345678"_s));
    QCOMPARE(d.openForms().size(), 1);
    QTRY_VERIFY(!d.recordPending());
    const QList<Row> rows = history(st);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].outcome, u"未接电话"_s);
    QCOMPARE(rows[1].outcome, u"直接关闭"_s);
}

void TestDispatch::withheldNumberOpensNoForm()
{
    Desk desk;
    auto& [st, wang, prompter, d] = desk;
    IncomingCall withheld = call(u"P"_s);
    withheld.withheld = true;
    d.dispatch(withheld);
    d.dispatch(call(QString()));  // nothing at all
    QVERIFY(d.openForms().isEmpty());
    QVERIFY(prompter.messages().isEmpty());
    const QList<Row> rows = history(st);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].phone, u"P"_s);
    QCOMPARE(rows[0].customer, u"无"_s);
    QCOMPARE(rows[0].outcome, u"未接电话"_s);
}

void TestDispatch::twoCallsInOneSecondKeepTwoRows()
{
    Desk desk;
    auto& [st, wang, prompter, d] = desk;
    d.dispatch(call(u"13800000001"_s));
    d.dispatch(call(u"13800000002"_s));
    orders::CallOrderForm* a = d.formFor(u"13800000001"_s);
    orders::CallOrderForm* b = d.formFor(u"13800000002"_s);
    QVERIFY(a && b && a != b);
    QCOMPARE(a->openedAt(), b->openedAt());
    QVERIFY(a->entry().basketKey() != b->entry().basketKey());

    b->setRecordingFile(u"录音文件\\2026-12-12-09-30-00-1.wav"_s);
    // Closed before it was ever painted: its call is kept all the same.
    a->reject();
    QTRY_VERIFY(!d.recordPending());
    QList<Row> rows = history(st);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].outcome, u"未接电话"_s);
    QCOMPARE(rows[1].outcome, u"直接关闭"_s);
    QCOMPARE(rows[1].recording, QString());
    b->reject();
    rows = history(st);
    QCOMPARE(rows[0].outcome, u"未接电话"_s);
    QCOMPARE(rows[1].outcome, u"直接关闭"_s);
    QCOMPARE(rows[1].recording, u"录音文件\\2026-12-12-09-30-00-1.wav"_s);
}

void TestDispatch::failedSaveIsNotAnOrder()
{
    Desk desk;
    auto& [st, wang, prompter, d] = desk;
    d.dispatch(call(u"13912345678"_s));
    int printed = 0;
    orders::OrderEntryForm::setDeliveryNotePrinter([&](orders::OrderEntryForm&) { ++printed; });
    QPointer<orders::CallOrderForm> form = d.formFor(u"13912345678"_s);
    addWater(form);

    // Another desk holds the write lock: the save fails, the window and its basket stay.
    QSqlDatabase other = st.openSecondConnection();
    test::TempStation::setLockWait(st.db(), 50);
    test::TempStation::holdWriteLock(other);
    form->save();
    QVERIFY(QSqlQuery(other).exec(u"rollback"_s));
    QVERIFY(prompter.last().startsWith(u"下单失败："_s));
    QVERIFY(form && form->isVisible());
    QVERIFY(!form->ordered());
    QCOMPARE(printed, 0);
    QCOMPARE(form->entry().lines().size(), 1);
    form->reject();
    QTRY_VERIFY(!form);
    QCOMPARE(history(st).at(0).outcome, u"未接电话"_s);
    QCOMPARE(history(st).at(0).order, QString());
    QCOMPARE(st.scalar(u"select count(*) from 产品销售开票"_s).toInt(), 0);

    // The next call ends in an order: "订水" with its number, and the recording on the lines.
    d.dispatch(call(u"13912345678"_s));
    form = d.formFor(u"13912345678"_s);
    form->setRecordingFile(u"录音文件\\a.wav"_s);
    addWater(form);
    form->save();
    QTRY_VERIFY(!form);
    QCOMPARE(printed, 1);
    orders::OrderEntryForm::setDeliveryNotePrinter({});
    const Row row = history(st).at(1);
    QCOMPARE(row.outcome, u"订水"_s);
    QCOMPARE(row.order, u"202612120001"_s);
    QCOMPARE(row.recording, u"录音文件\\a.wav"_s);
    QCOMPARE(st.scalar(u"select 录音文件 from 产品销售开票 where 单据编号='202612120001'"_s).toString(),
             u"录音文件\\a.wav"_s);
}

void TestDispatch::severalAndUnknownCallers()
{
    Desk desk;
    auto& [st, wang, prompter, d] = desk;
    st.exec(u"insert into 客户资料 (客户姓名,联系电话,联系地址) values ('甲','5550000','一号'),('乙','010-5550000','二号')"_s);
    const qint64 second = st.scalar(u"select id from 客户资料 where 客户姓名='乙'"_s).toLongLong();

    // Nobody has this number: a new customer, without a message.
    d.dispatch(call(u"13700000000"_s));
    orders::CallOrderForm* unknown = d.formFor(u"13700000000"_s);
    QCOMPARE(child<QLabel>(unknown, "Label14")->text(), u"无"_s);
    QVERIFY(prompter.messages().isEmpty());

    d.dispatch(call(u"5550000"_s));
    orders::CallOrderForm* form = d.formFor(u"5550000"_s);
    QTRY_COMPARE(prompter.texts(), QStringList{u"该电话对应多个联系地址，请在右方手工选择一个地址"_s});
    auto* addresses = child<QTableWidget>(form, "DBGrid2");
    QCOMPARE(addresses->rowCount(), 2);
    QCOMPARE(addresses->item(1, 0)->text(), u"二号"_s);
    QCOMPARE(child<QLabel>(form, "Label14")->text(), u"无"_s);
    emit addresses->cellDoubleClicked(1, 0);
    QCOMPARE(child<QLabel>(form, "Label14")->text(), QString::number(second));

    // The row holds what the lookup found when the call came, not the address chosen later.
    QTRY_VERIFY(!d.recordPending());
    const QList<Row> rows = history(st);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].name, QString());
    QCOMPARE(rows[0].customer, u"无"_s);
    QCOMPARE(rows[1].customer, u"无"_s);
}

void TestDispatch::callerLookedUpWhole_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("customer");  // the name loaded, empty for a new customer

    QTest::newRow("the number") << "13912345678" << "王五";
    QTest::newRow("its last eight digits") << "12345678" << "王五";
    QTest::newRow("its last seven digits") << "2345678" << "王五";
    QTest::newRow("its last six digits") << "345678" << "";
    QTest::newRow("its start (a cut-off number)") << "13912" << "";
    QTest::newRow("its middle") << "9123456" << "";
    QTest::newRow("second number of a field") << "13700000000" << "赵七";
    QTest::newRow("local end of a first number") << "88886666" << "赵七";
}

void TestDispatch::callerLookedUpWhole()
{
    QFETCH(QString, number);
    QFETCH(QString, customer);
    Desk desk;
    auto& [st, wang, prompter, d] = desk;
    // 钱八's number holds the last seven digits of 王五's inside it.
    st.exec(u"insert into 客户资料 (客户姓名,联系电话,联系地址) values ('赵七','010-88886666，13700000000','西区5号'),"
              "('钱八','023456789','北区2号')"_s);
    d.dispatch(call(number));
    orders::CallOrderForm* form = d.formFor(number);
    QVERIFY(form);
    QCOMPARE(child<QComboBox>(form, "ComboBox3")->currentText(), customer);
    QVERIFY(!child<QLabel>(form, "Label35")->isVisibleTo(form));
    if (customer.isEmpty())
        QCOMPARE(child<QLabel>(form, "Label14")->text(), u"无"_s);
    QTest::qWait(0);
    QVERIFY(prompter.messages().isEmpty());
    // What the clerk types into the phone field is still searched as contained text.
    if (number == u"13912"_s) {
        auto* phone = child<QLineEdit>(form, "Edit9");
        phone->setText(u"1391234"_s);
        QTest::keyClick(phone, Qt::Key_Return);
        QCOMPARE(child<QComboBox>(form, "ComboBox3")->currentText(), u"王五"_s);
    }
}

void TestDispatch::brokenNumberIsLoggedNotDispatched()
{
    Desk desk;
    auto& [st, wang, prompter, d] = desk;
    IncomingCall broken = call(u"13812?999999"_s);
    broken.broken = true;
    d.enqueue(broken);
    QTest::qWait(0);
    QVERIFY(d.openForms().isEmpty());
    QVERIFY(history(st).isEmpty());
    QVERIFY(prompter.messages().isEmpty());
    QFile log(QDir(st.folder()).filePath(QString::fromUtf8(CallDispatcher::kLogFile)));
    QVERIFY(log.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(log.readAll()).trimmed(), u"2026-12-12 09:30:00：来电号码有误，未开单：13812?999999"_s);
}

void TestDispatch::boxComesAfterTheDispatchOverItsForm()
{
    // A caller with two addresses rings, then another while the clerk reads the box about the
    // first: the box stands over the first caller's window, and the second window opens at once
    // with its own time.
    Desk desk;
    auto& [st, wang, prompter, d] = desk;
    st.exec(u"insert into 客户资料 (客户姓名,联系电话,联系地址) values ('甲','5550000','一号'),('乙','010-5550000','二号')"_s);
    auto box = std::make_shared<SimulatedSwind>();
    SerialBoxDevice device(box, u"二路"_s, 1);
    device.setPollInterval(10);
    connect(&device, &CallerIdDevice::callReported, &d, &CallDispatcher::enqueue);
    QVERIFY(device.start());

    Prompter::install(nullptr);  // real message boxes
    QPointer<QMessageBox> shown;
    QWidget* shownOver = nullptr;
    bool secondWhileShown = false;
    QTimer watch;
    connect(&watch, &QTimer::timeout, [&] {
        auto* m = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (m && !shown) {
            shown = m;
            shownOver = m->parentWidget();
            st.clock().advanceSecs(5);
            box->ring(1, u"13912345678"_s);
        } else if (shown && d.formFor(u"13912345678"_s)) {
            secondWhileShown = true;
            shown->accept();
        }
    });
    watch.start(10);
    box->ring(0, u"5550000"_s);
    QTRY_VERIFY_WITH_TIMEOUT(secondWhileShown, 10000);
    QTRY_VERIFY(!shown);
    watch.stop();
    Prompter::install(&prompter);

    orders::CallOrderForm* first = d.formFor(u"5550000"_s);
    orders::CallOrderForm* second = d.formFor(u"13912345678"_s);
    QVERIFY(first && second);
    QCOMPARE(shownOver, first);
    QCOMPARE(first->openedAt(), u"2026-12-12 09:30:00"_s);
    QCOMPARE(second->openedAt(), u"2026-12-12 09:30:05"_s);
    QCOMPARE(child<QLabel>(second, "Label14")->text(), QString::number(wang));
    QTRY_VERIFY(!d.recordPending());
    const QList<Row> rows = history(st);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].time, u"2026-12-12 09:30:00"_s);
    QCOMPARE(rows[1].time, u"2026-12-12 09:30:05"_s);
}

void TestDispatch::secondCallLeavesTheKeyboard()
{
    // The clerk types a remark into the first caller's window when the second caller rings.
    Desk desk;
    auto& [st, wang, prompter, unused] = desk;
    QMainWindow main;
    CallDispatcher d(st.db(), &main, st.folder());
    CallBoardList board(d);
    main.setCentralWidget(&board);
    main.show();
    d.dispatch(call(u"13912345678"_s));
    orders::CallOrderForm* first = d.formFor(u"13912345678"_s);
    QTRY_COMPARE(QApplication::activeWindow(), first);
    auto* remark = child<QLineEdit>(first, "Edit14");  // the delivery remark
    remark->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), remark);
    QTest::keyClicks(remark, u"after "_s);

    d.dispatch(call(u"13700000002"_s));
    orders::CallOrderForm* second = d.formFor(u"13700000002"_s);
    QVERIFY(second && second->isVisible());
    QTest::qWait(50);
    QCOMPARE(QApplication::activeWindow(), first);
    QCOMPARE(QApplication::focusWidget(), remark);
    QTest::keyClicks(QApplication::focusWidget(), u"three"_s);
    QCOMPARE(remark->text(), u"after three"_s);
    QCOMPARE(child<QLineEdit>(second, "Edit9")->text(), u"13700000002"_s);

    // The board lists it, newest first and marked, until one key brings it forward.
    QVERIFY(d.isWaiting(second));
    QCOMPARE(board.list()->count(), 2);
    QVERIFY(board.list()->item(0)->text().startsWith(u"● 09:30 13700000002"_s));
    QVERIFY(!board.list()->item(1)->text().startsWith(u"●"_s));
    QTest::keyClick(QApplication::focusWidget(), CallDispatcher::kNewestCallKey);
    QTRY_COMPARE(QApplication::activeWindow(), second);
    QVERIFY(!d.isWaiting(second));
    QVERIFY(!board.list()->item(0)->text().startsWith(u"●"_s));

    // Once the clerk is not typing, the next call takes the keyboard as before.
    d.dispatch(call(u"13700000003"_s));
    QTRY_COMPARE(QApplication::activeWindow(), d.formFor(u"13700000003"_s));
}

void TestDispatch::modemThroughTheProgramsStart()
{
    // A modem on a pty at one byte per millisecond: a burst of calls, the port pulled away and
    // plugged back, through the program's own start.
    Desk desk;
    auto& [st, wang, prompter, unused] = desk;
    QTemporaryDir dir;
    test::PluggableModem line(dir.filePath(u"modem"_s));
    QVERIFY(serialports::saveMap(st.folder(), {{5, line.link}}));
    st.exec(u"update 串口编号 set 编号=5"_s);
    QCOMPARE(st.scalar(u"select 编号 from 串口编号"_s).toInt(), 5);
    Session& session = Session::current();
    session.stationFolder = st.folder();
    session.callerIdMode = u"来电登陆"_s;
    session.serialKind = u"MODEM"_s;
    QMainWindow main;
    startCallerIdDevice(&main, st.db());
    auto* modem = qobject_cast<ModemDevice*>(runningDevice());
    QVERIFY(modem);
    QTRY_VERIFY_WITH_TIMEOUT(modem->dialogue().phase() == ModemDialogue::Phase::Waiting, 10000);

    const QStringList numbers{u"13912345678"_s, u"13700000001"_s, u"13700000002"_s};
    for (const QString& n : numbers) {
        QVERIFY(line.writeSlowly("RING\r\n\r\nDATE = 1212\r\nTIME = 0930\r\nNMBR = " + n.toLatin1() + "\r\n\r\n"));
        QTest::qWait(30);
        st.clock().advanceSecs(1);
    }
    // Noise inside a number loads nobody and opens nothing.
    QVERIFY(line.writeSlowly("RING\r\nNMBR = 13912\r345678\r\n"));
    QTRY_COMPARE_WITH_TIMEOUT(dispatcher().openForms().size(), 3, 5000);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(dispatcher().formFor(numbers.at(i))->openedAt(), u"2026-12-12 09:30:0%1"_s.arg(i));
    QCOMPARE(child<QLabel>(dispatcher().formFor(numbers.at(0)), "Label14")->text(), QString::number(wang));
    QCOMPARE(history(st).size(), 3);

    auto* status = main.statusBar()->findChild<QLabel*>(u"statusCallerId"_s);
    QVERIFY(status);
    QVERIFY(status->isHidden());
    line.pull();
    QTRY_VERIFY_WITH_TIMEOUT(!status->isHidden(), 5000);
    QCOMPARE(status->text(), u"来电显示设备已断开，正在重新连接…"_s);
    line.plug();
    QTRY_VERIFY_WITH_TIMEOUT(status->isHidden() && modem->dialogue().phase() == ModemDialogue::Phase::Waiting, 20000);
    QVERIFY(line.writeSlowly("RING\r\nNMBR = 13700000009\r\n"));
    QTRY_VERIFY_WITH_TIMEOUT(dispatcher().formFor(u"13700000009"_s), 5000);

    QStringList lines = dispatcher().log().lines();
    QCOMPARE(lines.filter(u"来电显示设备已断开，正在重新连接…"_s).size(), 1);
    QCOMPARE(lines.filter(u"来电号码有误，未开单：13912?345678"_s).size(), 1);
    stopCallerIdDevice();
}

void TestDispatch::deviceLogSavedAtExit()
{
    Desk desk;
    auto& [st, wang, prompter, d] = desk;
    d.note(u"来电显示设备已断开，正在重新连接…"_s);
    // Every line is in the log file as it comes; the Q-type box's mode also keeps the session's
    // lines in a file of their own at exit.
    Session::current().stationFolder = st.folder();
    Session::current().callerIdMode = u"录音登陆Q型"_s;
    d.log().save(Session::current().callerIdMode);
    QDir q(QDir(st.folder()).filePath(QString::fromUtf8(DeviceLog::kQFolder)));
    const QStringList files = q.entryList(QDir::Files);
    QCOMPARE(files, QStringList{u"运行日志20261212 093000.txt"_s});
    QFile saved(q.filePath(files.first()));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(saved.readAll()), u"2026-12-12 09:30:00：来电显示设备已断开，正在重新连接…\n"_s);
    QFile log(QDir(st.folder()).filePath(QString::fromUtf8(CallDispatcher::kLogFile)));
    QVERIFY(log.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(log.readAll()), u"2026-12-12 09:30:00：来电显示设备已断开，正在重新连接…\n"_s);
}

void TestDispatch::quickOrderWritesNoHistory()
{
    Desk desk;
    auto& [st, wang, prompter, d] = desk;
    orders::CallOrderForm* form = d.openQuickOrder(u"13912345678"_s);
    QVERIFY(form && form->isVisible());
    QCOMPARE(form->orderKind(), u"手工快速开单"_s);
    QCOMPARE(form->windowTitle(), u"订水：13912345678"_s);
    QCOMPARE(child<QComboBox>(form, "ComboBox3")->currentText(), u"王五"_s);
    QCOMPARE(d.openQuickOrder(u"13912345678"_s), form);  // one window per number
    // A call from the number finds the quick order's window.
    d.dispatch(call(u"13912345678"_s));
    QCOMPARE(d.openForms().size(), 1);
    QCOMPARE(history(st).size(), 0);
    form->reject();
    QFile log(QDir(st.folder()).filePath(QString::fromUtf8(CallDispatcher::kLogFile)));
    QVERIFY(log.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(log.readAll()).trimmed(),
             u"2026-12-12 09:30:00：订水类型：手工快速开单xiaoshou2订水关闭，录音文件为：更新记录条数：0"_s);
}

void TestDispatch::pickerFillsTheWindowThatAsked()
{
    Desk desk;
    auto& [st, wang, prompter, d] = desk;
    NavContext asked;
    Navigator::instance().registerCommand(u"客户资料管理"_s,
                                          [&](QWidget*, const NavContext& ctx) { asked = ctx; });
    d.dispatch(call(u"13700000001"_s));
    d.dispatch(call(u"13700000002"_s));
    orders::CallOrderForm* first = d.formFor(u"13700000001"_s);
    QPointer<orders::CallOrderForm> second = d.formFor(u"13700000002"_s);
    // The first window asks the customer list (its name search is empty); a newer one opens meanwhile.
    QTest::keyClick(child<QComboBox>(first, "ComboBox3")->lineEdit(), Qt::Key_Return);
    QCOMPARE(asked.mode, u"销售2"_s);
    QVERIFY(asked.onPick);
    d.dispatch(call(u"13700000003"_s));
    asked.onPick(wang);
    QCOMPARE(child<QLabel>(first, "Label14")->text(), QString::number(wang));
    QCOMPARE(child<QLabel>(second, "Label14")->text(), u"无"_s);
    QCOMPARE(child<QLabel>(d.formFor(u"13700000003"_s), "Label14")->text(), u"无"_s);
    // A window closed before the pick gets nothing, and nothing breaks.
    QTest::keyClick(child<QComboBox>(second, "ComboBox3")->lineEdit(), Qt::Key_Return);
    second->reject();
    QTRY_VERIFY(!second);
    asked.onPick(wang);
}

void TestDispatch::simulatedBoxRingsOnLineThree()
{
    // The program's start for a four-line box, rung as a tester would ring it.
    Desk desk;
    auto& [st, wang, prompter, d] = desk;
    Session& session = Session::current();
    session.stationFolder = st.folder();
    session.callerIdMode = u"来电登陆"_s;
    session.serialKind = u"四路"_s;
    session.serialPort = 2;
    QWidget main;
    startCallerIdDevice(&main, st.db());
    QVERIFY(simulatedBox());
    QCOMPARE(simulatedBox()->type(), 6);
    // No tick comes in time: the ring itself has the box read.
    qobject_cast<SerialBoxDevice*>(runningDevice())->setPollInterval(600000);
    QLocalSocket tester;
    tester.connectToServer(ControlChannel::socketPath(st.folder()));
    QVERIFY(tester.waitForConnected(2000));
    tester.write("ring 1 013800000001\nring 3 013912345678\n");
    QTRY_VERIFY_WITH_TIMEOUT(dispatcher().formFor(u"13912345678"_s), 5000);
    QCOMPARE(dispatcher().openForms().size(), 2);
    orders::CallOrderForm* form = dispatcher().formFor(u"13912345678"_s);
    QCOMPARE(form->parentWidget(), &main);
    QCOMPARE(form->windowTitle(), u"订水：13912345678"_s);
    QCOMPARE(child<QLabel>(form, "Label14")->text(), QString::number(wang));
    QTRY_VERIFY(!dispatcher().recordPending());
    QCOMPARE(history(st).size(), 2);
    stopCallerIdDevice();
    QVERIFY(!simulatedBox());
}

QTEST_MAIN(TestDispatch)
#include "tst_dispatch.moc"
