// The USB recording boxes against their simulated boxes: a ring opens the caller's form, a
// lifted handset records into a file that lands in the caller's form and in the call history,
// the X-type frames on a serial line, and the Q-type opening and its retries.

#include "callerid/calleridcommands.h"
#include "callerid/controlchannel.h"
#include "callerid/devicelog.h"
#include "callerid/dispatch.h"
#include "callerid/hbox.h"
#include "callerid/historyform.h"
#include "callerid/playback.h"
#include "callerid/qbox.h"
#include "callerid/recordings.h"
#include "callerid/usbboxes.h"
#include "callerid/xbox.h"
#include "data/session.h"
#include "orders/callorderform.h"
#include "orders/orderfixture.h"
#include "ptypair.h"
#include "support/recordingprompter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace wd;
using namespace wd::callerid;

namespace {

struct Desk {
    // Members are built in declaration order, so st must stay first: wang is seeded into it, and d
    // takes its database and folder.
    Desk() : wang(test::seedStation(st)), d(st.db(), nullptr, st.folder()) { Session::current().stationFolder = st.folder(); }
    // Deferred deletions run here, before the members go, so objects queued with deleteLater go
    // while the station still exists.
    ~Desk() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    test::TempStation st;
    qint64 wang;
    test::RecordingPrompter prompter;
    CallDispatcher d;
};

QString logText(const QString& folder, const char* file)
{
    QFile f(QDir(folder).filePath(QString::fromUtf8(file)));
    // Reads as empty when the file cannot be opened, so a log never written counts as empty.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Asks the control channel of the running box, as a tester would.
QString ask(const QString& folder, const QByteArray& command)
{
    QLocalSocket s;
    s.connectToServer(ControlChannel::socketPath(folder));
    // "no channel" when nothing listens within 2 s.
    if (!s.waitForConnected(2000))
        return u"no channel"_s;
    s.write(command + '\n');
    QByteArray answer;
    // Up to 100 rounds of 20 ms, about 2 s, until a full line arrives. processEvents lets a server
    // in this process answer.
    for (int i = 0; i < 100 && !answer.contains('\n'); ++i) {
        QCoreApplication::processEvents();
        s.waitForReadyRead(20);
        answer += s.readAll();
    }
    return QString::fromUtf8(answer).trimmed();
}

}  // namespace

class TestUsbBoxes : public QObject {
    Q_OBJECT
private slots:
    void eachBoxRingsThroughTheControlChannel_data();
    void eachBoxRingsThroughTheControlChannel();
    void hRecordingReachesFormHistoryAndPlayback();
    void hWithoutRecordingAndFarLines();
    void hFaultIsLoggedOnce();
    void xFrames_data();
    void xFrames();
    void xBoxOnASerialLine();
    void qTwoChannelsEachKeepTheirRecording();
    void qOpeningRetriesThenAsksForARestart();
};

void TestUsbBoxes::eachBoxRingsThroughTheControlChannel_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("caption");
    QTest::newRow("H") << u"录音登陆H型"_s << u"订水：13912345678"_s;
    QTest::newRow("H without recording") << u"录音登陆H型无录音"_s << u"订水：13912345678"_s;
    QTest::newRow("X") << u"录音登陆X型"_s << u"X型来电订水：13912345678"_s;
    QTest::newRow("Q") << u"录音登陆Q型"_s << u"订水：13912345678"_s;
}

void TestUsbBoxes::eachBoxRingsThroughTheControlChannel()
{
    QFETCH(QString, mode);
    QFETCH(QString, caption);
    test::TempStation st;
    test::seedStation(st);
    test::RecordingPrompter prompter;
    Session& s = Session::current();
    s.stationFolder = st.folder();
    // startCallerIdDevice picks the device from the current session, so mode and lines are set
    // first.
    s.callerIdMode = mode;
    s.recordingLines = u"2"_s;
    QWidget main;
    startCallerIdDevice(&main, st.db());
    QVERIFY(runningUsbDevice());
    // The H box drops a leading 0; the others hand on the number as it came.
    const QByteArray number = mode.contains(u"H型"_s) ? "013912345678" : "13912345678";
    QString answer;
    // QTRY repeats the request until the answer is OK, which also covers a channel that is not
    // listening yet.
    QTRY_COMPARE((answer = ask(st.folder(), "ring 1 " + number)), u"OK"_s);
    // The form appears through the event loop, so its arrival is awaited.
    QTRY_VERIFY_WITH_TIMEOUT(dispatcher().formFor(u"13912345678"_s), 5000);
    orders::CallOrderForm* form = dispatcher().formFor(u"13912345678"_s);
    QCOMPARE(form->windowTitle(), caption);
    QCOMPARE(form->customerName(), u"王五"_s);
    // The ring adds exactly one history row.
    QCOMPARE(st.scalar(u"select count(*) from 来电历史记录表"_s).toInt(), 1);
    stopCallerIdDevice();
    QVERIFY(!runningUsbDevice());
    // Flushes deferred deletions of the stopped device and form before the station folder goes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestUsbBoxes::hRecordingReachesFormHistoryAndPlayback()
{
    Desk desk;
    auto box = std::make_shared<SimulatedSwind2>();
    HBoxDevice h(box, 2, true, desk.st.folder());
    connect(&h, &HBoxDevice::logLine, this, [&](const QString& l) { desk.d.log().append(l); });
    // A huge interval, so only the explicit poll() calls below drive the device.
    h.setPollInterval(1000000);
    connect(&h, &CallerIdDevice::callReported, &desk.d, &CallDispatcher::dispatch);
    // The test itself routes each recording to the open form of the number it belongs to.
    connect(&h, &HBoxDevice::recordingStarted, this, [&](int, const QString& number, const QString& path) {
        if (auto* f = desk.d.formFor(number))
            f->setRecordingFile(path);
    });
    QVERIFY(h.start());
    QCOMPARE(h.lineCount(), 2);

    QVERIFY(box->ring(1, u"013912345678"_s));
    h.poll();
    QPointer<orders::CallOrderForm> form = desk.d.formFor(u"13912345678"_s);
    QVERIFY(form);
    // A ring alone starts no recording.
    QVERIFY(form->recordingFile().isEmpty());
    QVERIFY(box->lift(1));
    h.poll();
    QVERIFY(h.isRecording(1));
    const QString stored = form->recordingFile();
    // The stored path is relative, with a backslash, and resolveRecording turns it into a file in
    // the station folder.
    QVERIFY2(stored.startsWith(u"录音文件\\"_s) && stored.endsWith(u".wav"_s), qPrintable(stored));
    const QString file = resolveRecording(desk.st.folder(), stored);
    QVERIFY(QFileInfo::exists(file));
    box->hangUp(1);
    h.poll();
    QVERIFY(!h.isRecording(1));
    QVERIFY(QFileInfo(file).size() > 8000);  // a second of sound at least

    // A call out on the same line later is not the caller's: their form keeps its recording.
    box->lift(1);
    h.poll();
    QVERIFY(h.isRecording(1));
    box->hangUp(1);
    h.poll();
    QCOMPARE(form->recordingFile(), stored);

    // Closing the form writes the history row, with the recording and how the call ended.
    form->close();
    QTRY_VERIFY(!form);
    QCOMPARE(desk.st.scalar(u"select 录音文件 from 来电历史记录表"_s).toString(), stored);
    QCOMPARE(desk.st.scalar(u"select 处理结果 from 来电历史记录表"_s).toString(), u"直接关闭"_s);
    const QString log = logText(desk.st.folder(), DeviceLog::kFile);
    QVERIFY2(log.contains(u"：线1:电话摘机!"_s) && log.contains(u"：线1: 电话挂机,停止录音!"_s)
                 && log.contains(u"正在录音...录音文件："_s + stored),
             qPrintable(log));

    CallHistoryForm history(desk.st.db());
    auto* grid = history.findChild<QTableView*>(u"DBGridEh1"_s);
    QCOMPARE(grid->model()->rowCount(), 1);
    // Column 8 of the history grid shows the stored recording path.
    QCOMPARE(grid->model()->index(0, 8).data().toString(), stored);
    grid->setCurrentIndex(grid->model()->index(0, 0));
    history.playCurrent();
    // playCurrent plays the resolved file, and no message was shown.
    QCOMPARE(Player::instance().current(), file);
    QVERIFY(desk.prompter.messages().isEmpty());
    Player::instance().stop();
}

void TestUsbBoxes::hWithoutRecordingAndFarLines()
{
    Desk desk;
    auto box = std::make_shared<SimulatedSwind2>();
    HBoxDevice quiet(box, 1, false, desk.st.folder());
    connect(&quiet, &HBoxDevice::logLine, this, [&](const QString& l) { desk.d.log().append(l); });
    QSignalSpy recordings(&quiet, &HBoxDevice::recordingStarted);
    QSignalSpy calls(&quiet, &CallerIdDevice::callReported);
    quiet.start();
    box->ring(0, u"013912345678"_s);
    box->lift(0);
    // The first poll reports the call and the second sees the lift.
    quiet.poll();
    quiet.poll();
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.first().first().value<IncomingCall>().number, u"13912345678"_s);
    QCOMPARE(calls.first().first().value<IncomingCall>().orderKind, u"来电开单"_s);
    QCOMPARE(recordings.size(), 0);
    // With recording off, not even the recording folder is created.
    QVERIFY(!QDir(desk.st.folder()).exists(QString::fromUtf8(kRecordingFolder)));
    QVERIFY(logText(desk.st.folder(), DeviceLog::kFile).isEmpty());

    // Line 5 of an eight-line box: the call is dispatched, its recording belongs to no form.
    auto eight = std::make_shared<SimulatedSwind2>();
    HBoxDevice h(eight, 8, true, desk.st.folder());
    QSignalSpy far(&h, &HBoxDevice::recordingStarted);
    QSignalSpy farCalls(&h, &CallerIdDevice::callReported);
    h.start();
    eight->ring(4, u"13800000009"_s);
    h.poll();
    eight->lift(4);
    h.poll();
    QCOMPARE(farCalls.size(), 1);
    QCOMPARE(far.size(), 1);
    // The recording is reported for line index 4 with an empty number.
    QCOMPARE(far.first().at(0).toInt(), 4);
    QVERIFY(far.first().at(1).toString().isEmpty());
}

void TestUsbBoxes::hFaultIsLoggedOnce()
{
    Desk desk;
    auto box = std::make_shared<SimulatedSwind2>();
    box->setInitWorks(false);
    HBoxDevice h(box, 2, true, desk.st.folder());
    connect(&h, &HBoxDevice::logLine, this, [&](const QString& l) { desk.d.log().append(l); });
    connect(&h, &CallerIdDevice::callReported, &desk.d, &CallDispatcher::dispatch);
    QSignalSpy problems(&h, &CallerIdDevice::problem);
    // Start succeeds although init fails, and exactly one problem is raised.
    QVERIFY(h.start());  // the layer goes on and reports through the log
    QCOMPARE(problems.size(), 1);
    QCOMPARE(problems.first().first().toString(), u"发生错误，检查USB电话录音盒是否安装!"_s);
    box->failLine(0);
    for (int i = 0; i < 5; ++i)
        h.poll();
    // Five polls on a failing line write the fault to the log only once.
    QCOMPARE(logText(desk.st.folder(), DeviceLog::kFile).count(u"检查USB电话录音盒是否安装001!"_s), 1);
    box->ring(1, u"13912345678"_s);
    h.poll();
    QVERIFY2(!desk.d.formFor(u"13912345678"_s), "a failing line ends the poll before the next line");
    box->failLine(-1);
    h.poll();
    QVERIFY(desk.d.formFor(u"13912345678"_s));
}

void TestUsbBoxes::xFrames_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("oneByOne");
    QTest::addColumn<QStringList>("numbers");
    // xFrame builds such a frame from a number, as in the two-frame row.
    const QByteArray example = QByteArray::fromHex("A513812345678F3C");
    QTest::newRow("byte by byte") << example << true << QStringList{"13812345678"};
    QTest::newRow("in one read") << example << false << QStringList{"13812345678"};
    QTest::newRow("even count of digits") << QByteArray::fromHex("A51234F03C") << false << QStringList{"1234"};
    QTest::newRow("two frames and noise in one read")
        << (example + QByteArray::fromHex("77") + xFrame(u"85551234"_s)) << false
        << QStringList{"13812345678", "85551234"};
    // A leading byte holding F no longer blocks every later call.
    QTest::newRow("leading byte with F") << QByteArray::fromHex("F513812345678F3C") << true
                                         << QStringList{"13812345678"};
    // A frame whose digits include a letter gives no number.
    QTest::newRow("letters are no digits") << QByteArray::fromHex("A5138A23F03C") << false << QStringList{};
    // 60 bytes of garbage come before a whole frame.
    QTest::newRow("garbage, then a frame") << (QByteArray(60, char(0x11)) + example) << true
                                           << QStringList{"13812345678"};
}

void TestUsbBoxes::xFrames()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, oneByOne);
    XFrameReader reader;
    QStringList got;
    // Bytes go one per feed and the results are joined. QTEST compares them with the numbers
    // column.
    if (oneByOne)
        for (char b : bytes)
            got += reader.feed(QByteArray(1, b));
    else
        got = reader.feed(bytes);
    QTEST(got, "numbers");
}

void TestUsbBoxes::xBoxOnASerialLine()
{
    test::PtyPair pty;
    QVERIFY(pty.ok());
    XBoxDevice x(pty.slavePath());
    QSignalSpy calls(&x, &CallerIdDevice::callReported);
    QVERIFY(x.start());
    // One byte per write, 5 ms apart.
    for (char b : QByteArray::fromHex("A513812345678F3C")) {
        pty.write(QByteArray(1, b));
        QTest::qWait(5);
    }
    QTRY_COMPARE(calls.size(), 1);
    const auto call = calls.first().first().value<IncomingCall>();
    QCOMPARE(call.number, u"13812345678"_s);
    QCOMPARE(call.captionPrefix, u"X型来电订水："_s);
    // Unlike the serial boxes, this call does not ask for the open form to be raised.
    QVERIFY(!call.raiseOpenForm);

    XBoxDevice missing(u"/nonexistent/ttyX"_s);
    QSignalSpy problems(&missing, &CallerIdDevice::problem);
    // A path that does not exist: start fails with one problem.
    QVERIFY(!missing.start());
    QCOMPARE(problems.first().first().toString(),
             u"X型串口编号打开失败，请确认您输入的串口号是否正确或者录入其他串口编号再登陆系统。"_s);
}

void TestUsbBoxes::qTwoChannelsEachKeepTheirRecording()
{
    Desk desk;
    auto box = std::make_shared<SimulatedQnv>(6);
    // The 4 passed in reaches the box as its line gain, as checked below.
    QBoxDevice q(box, desk.st.folder(), 4);
    connect(&q, &CallerIdDevice::callReported, &desk.d, &CallDispatcher::dispatch);
    connect(&q, &QBoxDevice::recordingStarted, this, [&](int, const QString& number, const QString& path) {
        if (auto* f = desk.d.formFor(number))
            f->setRecordingFile(path);
    });
    QSignalSpy shown(&q, &QBoxDevice::numberShown);
    QVERIFY(q.start());
    QCOMPARE(q.status(), u"录音模块打开成功"_s);
    QCOMPARE(q.channelNames().size(), 6);
    QCOMPARE(box->lineGain(), 4);
    QVERIFY(logText(desk.st.folder(), QBoxDevice::kStartLogFile).contains(u"初始化设备成功,总共通道：6"_s));
    QVERIFY(q.startLog().contains(u"序列号=1208"_s));

    box->ring(0, u"13912345678"_s);
    box->ring(1, u"13800000009"_s);
    box->ring(2, u"801"_s);  // an extension: shown, not dispatched
    QTRY_COMPARE(shown.size(), 3);
    // Only two forms: the extension is shown but not dispatched.
    QCOMPARE(desk.d.openForms().size(), 2);
    box->lift(1);
    box->lift(0);
    box->lift(5);  // no caller on channel 6: recorded for no form
    QTRY_COMPARE(box->recordingsRunning(), 3);
    auto* first = desk.d.formFor(u"13912345678"_s);
    auto* second = desk.d.formFor(u"13800000009"_s);
    // Unlike the H box, these paths are absolute.
    QVERIFY(QDir::isAbsolutePath(first->recordingFile()));
    QVERIFY(!first->recordingFile().isEmpty() && !second->recordingFile().isEmpty());
    QVERIFY(first->recordingFile() != second->recordingFile());
    box->hangUp(0);
    box->hangUp(1);
    box->hangUp(5);
    QTRY_COMPARE(box->recordingsRunning(), 0);
    // At least 8000 bytes recorded for the first caller.
    QVERIFY(QFileInfo(first->recordingFile()).size() > 8000);
    QVERIFY(q.log().contains(u"通道3: 获取到来电号码 801"_s));
    QVERIFY(q.log().contains(u"通道1: 本地话机摘机"_s));
}

void TestUsbBoxes::qOpeningRetriesThenAsksForARestart()
{
    Desk desk;
    auto box = std::make_shared<SimulatedQnv>(2);
    box->setIdentities({{10, 2, 1, 2}});  // an implausible serial number at every opening
    QBoxDevice q(box, desk.st.folder(), 2);
    // Short retry delays keep the retries within the test's wait.
    q.setRetryDelays(1, 1);
    QSignalSpy status(&q, &QBoxDevice::statusChanged);
    q.start();
    // Right after start the status is the failure, before any retry ends.
    QCOMPARE(q.status(), u"录音模块打开失败"_s);
    QTRY_COMPARE(q.status(), u"录音模块打开失败，请重启软件"_s);
    // Five openings in all, and none more after a further 20 ms.
    QCOMPARE(box->openings(), 5);
    QTest::qWait(20);
    QCOMPARE(box->openings(), 5);

    // A box that is not there: the message, and nothing more.
    auto absent = std::make_shared<SimulatedQnv>(2);
    // An absent box: one problem, and no channels.
    absent->setPluggedIn(false);
    QBoxDevice none(absent, desk.st.folder(), 2);
    QSignalSpy problems(&none, &CallerIdDevice::problem);
    none.start();
    QCOMPARE(problems.size(), 1);
    QCOMPARE(problems.first().first().toString(),
             u"打开Q型来电接收盒失败,请检查设备是否已经插入并安装了驱动,如果设备已连接，请重新安装驱动程序"_s);
    QCOMPARE(none.channelCount(), 0);
}

QTEST_MAIN(TestUsbBoxes)
#include "tst_usbboxes.moc"
