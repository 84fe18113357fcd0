// The one-, two- and four-line serial boxes: type codes, the poll over the box's calls, and
// ringing the simulated box through the local control channel.

#include "callerid/controlchannel.h"
#include "callerid/serialbox.h"
#include "support/tempstation.h"

#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTest>
#include <ctime>
#include <cstring>

using namespace Qt::StringLiterals;

using namespace wd;
using namespace wd::callerid;

// Lets QVariant carry IncomingCall, which numbersOf needs when it calls value<IncomingCall>() on
// spy arguments.
Q_DECLARE_METATYPE(wd::callerid::IncomingCall)

namespace {

// A library that hands out scripted answers line by line and records the calls made.
class ScriptedSwind final : public SwindLibrary {
public:
    // Init and type setting always succeed, so start depends only on the script.
    int SW_Init() override { return 1; }
    int SW_SetType(int) override { return 1; }
    // Each call counts as one poll. The count returned is the number of scripted answers.
    int SW_GetCount() override
    {
        ++polls;
        return int(answers.size());
    }
    // answers.value(line) gives an empty array for a line with no answer, so such a line returns 0
    // like an empty one. "-1" returns -1, and anything else is copied and returns 1.
    int SW_ReceiveCID(int line, char* buffer) override
    {
        asked << line;
        const QByteArray a = answers.value(line);
        if (a == "-1")
            return -1;
        if (a.isEmpty())
            return 0;
        // The box may fill every byte of the buffer without a closing zero.
        std::memcpy(buffer, a.constData(), std::min<qsizetype>(a.size(), kCidBufferSize));
        return 1;
    }
    // Indexed by line. asked lists the lines read, in order, and polls counts SW_GetCount calls.
    QList<QByteArray> answers;
    QList<int> asked;
    int polls = 0;
};

// Marks only withheld calls; this layer's calls are not compared for a broken flag.
QStringList numbersOf(const QSignalSpy& spy)
{
    QStringList l;
    for (const auto& args : spy) {
        const auto c = args.at(0).value<IncomingCall>();
        l << (c.withheld ? u"withheld:"_s : QString()) + c.number;
    }
    return l;
}

}  // namespace

class TestSerialBox : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qRegisterMetaType<IncomingCall>(); }
    void typeCodes_data();
    void typeCodes();
    void pollHandsOnNumbers();
    void errorEndsThePoll();
    void initFailureIsReported();
    void pollsOftenWithoutBusyLoop();
    void ringThroughControlChannel();
};

void TestSerialBox::typeCodes_data()
{
    // code is what boxTypeCode returns and what the box is set to on start. lines is lineCount
    // afterwards.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("lines");

    QTest::newRow("one line, port 1") << "一路" << 1 << 1 << 1;
    QTest::newRow("one line, port 3") << "一路" << 3 << 7 << 1;
    QTest::newRow("two lines, port 2") << "二路" << 2 << 5 << 2;
    QTest::newRow("two lines, port 4") << "二路" << 4 << 11 << 2;
    QTest::newRow("four lines, port 1") << "四路" << 1 << 3 << 4;
    QTest::newRow("four lines, port 4") << "四路" << 4 << 12 << 4;
    // A port beyond 4, or a kind that is no serial box, gives code 0 and no lines.
    QTest::newRow("port 5") << "四路" << 5 << 0 << 0;
    QTest::newRow("modem") << "MODEM" << 1 << 0 << 0;
}

void TestSerialBox::typeCodes()
{
    QFETCH(QString, kind);
    QFETCH(int, port);
    QFETCH(int, code);
    QFETCH(int, lines);
    QCOMPARE(boxTypeCode(kind, port), code);
    auto box = std::make_shared<SimulatedSwind>();
    SerialBoxDevice device(box, kind, port);
    // start succeeds in every row, code 0 included.
    QVERIFY(device.start());
    QCOMPARE(box->type(), code);
    QCOMPARE(device.lineCount(), lines);
}

void TestSerialBox::pollHandsOnNumbers()
{
    auto lib = std::make_shared<ScriptedSwind>();
    // A leading 0 goes; a lone 0 is no caller; 17 digits with no zero byte stay 17; P is withheld.
    lib->answers = {"013812345678", "0", "12345678901234567999", "P"};
    SerialBoxDevice device(lib, u"四路"_s, 1);
    QSignalSpy calls(&device, &CallerIdDevice::callReported);
    QVERIFY(device.start());
    // One direct poll, with no wait for a timer.
    device.poll();
    // The lone 0 adds no call, so four answers give three calls.
    QCOMPARE(numbersOf(calls), (QStringList{"13812345678", "12345678901234567", "withheld:P"}));
    QCOMPARE(calls.first().at(0).value<IncomingCall>().captionPrefix, u"订水："_s);
    QVERIFY(calls.first().at(0).value<IncomingCall>().raiseOpenForm);
}

void TestSerialBox::errorEndsThePoll()
{
    auto lib = std::make_shared<ScriptedSwind>();
    lib->answers = {"13800000001", "-1", "13800000003", "13800000004"};
    SerialBoxDevice device(lib, u"四路"_s, 1);
    QSignalSpy calls(&device, &CallerIdDevice::callReported);
    QVERIFY(device.start());
    device.poll();
    QCOMPARE(numbersOf(calls), QStringList{"13800000001"});
    QCOMPARE(lib->asked, (QList<int>{0, 1}));
}

void TestSerialBox::initFailureIsReported()
{
    auto box = std::make_shared<SimulatedSwind>();
    box->setInitWorks(false);
    SerialBoxDevice device(box, u"一路"_s, 1);
    QSignalSpy problems(&device, &CallerIdDevice::problem);
    // start fails and exactly one problem carries the message.
    QVERIFY(!device.start());
    QCOMPARE(problems.size(), 1);
    QCOMPARE(problems.first().at(0).toString(), u"发生错误，检查2路串口号码来电盒是否安装!"_s);
}

void TestSerialBox::pollsOftenWithoutBusyLoop()
{
    // A ring waits at most a fiftieth of a second for its window, and waiting costs no busy loop.
    auto lib = std::make_shared<ScriptedSwind>();
    // Two empty lines, so every poll finds no call.
    lib->answers = {"", ""};
    SerialBoxDevice device(lib, u"二路"_s, 1);
    QVERIFY(device.start());
    const int before = lib->polls;
    const std::clock_t cpuBefore = std::clock();
    QTest::qWait(1000);
    // std::clock counts processor time of the process, not wall time.
    const double cpuMs = double(std::clock() - cpuBefore) * 1000 / CLOCKS_PER_SEC;
    const int polls = lib->polls - before;
    // 25 to 55 polls in a second is about one every 20 ms.
    QVERIFY2(polls >= 25 && polls <= 55, qPrintable(u"%1 polls in a second"_s.arg(polls)));
    QVERIFY2(cpuMs < 100, qPrintable(u"%1 ms of processor time in a second of polling"_s.arg(cpuMs)));
}

void TestSerialBox::ringThroughControlChannel()
{
    test::TempStation ts;
    auto box = std::make_shared<SimulatedSwind>();
    SerialBoxDevice device(box, u"四路"_s, 2);
    // Polls every 10 ms, so a ring written through the channel is picked up quickly.
    device.setPollInterval(10);
    QSignalSpy calls(&device, &CallerIdDevice::callReported);
    QVERIFY(device.start());
    // The channel shares the box the device polls, so a ring written here reaches the device.
    ControlChannel channel(box);
    const QString path = ControlChannel::socketPath(ts.folder());
    QVERIFY2(channel.listen(path), qPrintable(channel.errorString()));

    QLocalSocket tester;
    tester.connectToServer(path);
    QVERIFY(tester.waitForConnected(2000));
    // Line numbers are checked before they are counted from 0: none wraps round.
    tester.write("ring 3 013912345678\nring 9 13800000000\nhello\nring -2147483648 1\nring 0 1\n"
                 "ring 2147483648 1\n");
    QStringList answers;
    // Reads pile up across retries until six answer lines are in. Splitting on newlines skips
    // empty parts.
    QTRY_VERIFY_WITH_TIMEOUT((answers += QString::fromUtf8(tester.readAll()).split(u'\n', Qt::SkipEmptyParts),
                              answers.size() >= 6),
                             3000);
    QCOMPARE(answers.at(0), u"OK"_s);
    for (int i = 1; i < 6; ++i)
        QVERIFY2(answers.at(i).startsWith(u"ERROR"_s), qPrintable(answers.at(i)));
    // The leading 0 is dropped when the box's call is polled.
    QTRY_COMPARE(numbersOf(calls), QStringList{"13912345678"});

    // A socket a finished program left behind does not stop the next one.
    const QString stale = ts.folder() + u"/stale.sock"_s;
    QFile file(stale);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    ControlChannel again(box);
    // listen must succeed on a path where a plain file already exists.
    QVERIFY(again.listen(stale));
}

QTEST_GUILESS_MAIN(TestSerialBox)
#include "tst_serialbox.moc"
