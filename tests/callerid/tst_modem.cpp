// The modem layer: the probe dialogue, call reports however the bytes arrive, and the whole
// dialogue with a fake modem on a pseudo-terminal.

#include "callerid/modem.h"
#include "ptypair.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <sys/resource.h>

using namespace Qt::StringLiterals;

using namespace wd;
using namespace wd::callerid;

Q_DECLARE_METATYPE(wd::callerid::IncomingCall)

namespace {

// Bytes of a literal, zero bytes included.
template <size_t N>
QByteArray raw(const char (&s)[N])
{
    // N counts the literal's closing zero, so N - 1 keeps every byte written, embedded zeros
    // included; raw("\x00\x7f\x1b") gives three bytes, where the const char* constructor would
    // stop at the first zero and give none.
    return QByteArray(s, N - 1);
}

// Turns calls into strings that QCOMPARE can show. A withheld call gets "withheld:" and otherwise
// a broken one gets "broken:", so a call flagged both shows only "withheld:". "NMBR = P" comes out
// as "withheld:P".
QStringList numbersOf(const QList<IncomingCall>& calls)
{
    QStringList l;
    for (const IncomingCall& c : calls)
        l << (c.withheld ? u"withheld:"_s : c.broken ? u"broken:"_s : QString()) + c.number;
    return l;
}

// CPU seconds this process has used.
double cpuSeconds()
{
    // Zero-initialised and the return of getrusage is not checked, so a failed call reads as zero
    // seconds.
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    // User and system time are added, with their microseconds summed apart and scaled. For
    // example, 1 s + 250000 µs user and 0 s + 500000 µs system gives 1.75.
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A whole report: RING, date, time and number lines, a blank line and a second RING. Only the NMBR
// line may yield a call, as reportSplitAnywhere checks.
const QByteArray kReport = "RING\r\n\r\nDATE = 0321\r\nTIME = 1405\r\nNMBR = 13812345678\r\n\r\nRING\r\n";

// Marks the probe command as sent and feeds the OK that accepts it. The returned dialogue then
// reads whatever is fed next as call reports.
ModemDialogue waiting()
{
    ModemDialogue d;
    d.commandSent();
    d.feed("\r\nOK\r\n");
    return d;
}

}  // namespace

class TestModem : public QObject {
    Q_OBJECT
private slots:
    // Registration lets IncomingCall travel in signal arguments that QSignalSpy stores as
    // QVariant.
    void initTestCase() { qRegisterMetaType<IncomingCall>(); }
    void probe_data();
    void probe();
    void callOfLine_data();
    void callOfLine();
    void reportSplitAnywhere();
    void garbageAndWithheldBetweenCalls();
    void dialogueThroughPty_data();
    void dialogueThroughPty();
    void silentModemIsReported();
    void lostPortIsReopened();
    void missingPortIsReported();
};

// accepted and refused say whether any feed returned that verdict. acceptedAtTimeout is what
// timedOut() must return when neither came.
void TestModem::probe_data()
{
    QTest::addColumn<QList<QByteArray>>("replies");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<bool>("acceptedAtTimeout");

    QTest::newRow("OK") << QList<QByteArray>{"\r\nOK\r\n"} << true << false << true;
    QTest::newRow("OK in pieces") << QList<QByteArray>{"\r\nO", "K\r\n"} << true << false << true;
    QTest::newRow("ERROR") << QList<QByteArray>{"\r\nERROR\r\n"} << false << true << false;
    // An echoing modem repeats the command before it refuses it.
    QTest::newRow("echo, then ERROR") << QList<QByteArray>{"at+vcid=1\r", "\r\nERROR\r\n"} << false << true << false;
    // An echo with no verdict counts as acceptance only once the wait runs out.
    QTest::newRow("echo alone") << QList<QByteArray>{"at+vcid=1\r\n"} << false << false << true;
    // Control bytes give no verdict and the timeout rejects them, so the test goes on to walk
    // through every later step.
    QTest::newRow("noise") << QList<QByteArray>{raw("\x00\x7f\x1b")} << false << false << false;
}

// Replies go to feed in order and the verdict flags are OR-ed, because a verdict may complete on
// any piece, as in "\r\nO" then "K\r\n".
void TestModem::probe()
{
    QFETCH(QList<QByteArray>, replies);
    QFETCH(bool, accepted);
    QFETCH(bool, refused);
    QFETCH(bool, acceptedAtTimeout);
    ModemDialogue d;
    // The first step's command is the probe string with its closing carriage return.
    QCOMPARE(ModemDialogue::command(d.step()), QByteArray("at+vcid=1\r"));
    d.commandSent();
    bool gotAccepted = false, gotRefused = false;
    for (const QByteArray& r : replies) {
        const auto out = d.feed(r);
        gotAccepted |= out.accepted;
        gotRefused |= out.refused;
    }
    QCOMPARE(gotAccepted, accepted);
    QCOMPARE(gotRefused, refused);
    // timedOut is asked only when no verdict arrived.
    if (!accepted && !refused)
        QCOMPARE(d.timedOut(), acceptedAtTimeout);
    // When the timeout rejects too, nextStep must succeed for steps 2 to kSteps and fail after
    // that. The last step's command is "at*id1\r".
    if (!accepted && !refused && !acceptedAtTimeout) {
        for (int step = 2; step <= ModemDialogue::kSteps; ++step)
            QVERIFY(d.nextStep());
        QCOMPARE(ModemDialogue::command(d.step()), QByteArray("at*id1\r"));
        QVERIFY(!d.nextStep());
    }
}

void TestModem::callOfLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("report");
    // Compared through numbersOf, so a withheld or broken prefix is part of the expectation.
    QTest::addColumn<QString>("number");  // "withheld:" or "broken:" before what was read

    QTest::newRow("spaced") << "NMBR = 13812345678" << true << "13812345678";
    QTest::newRow("tight") << "NMBR=02154321234" << true << "02154321234";
    QTest::newRow("colon") << "NMBR: 555-1234" << true << "555-1234";
    QTest::newRow("lower case") << "nmbr = 13812345678" << true << "13812345678";
    // "RING" glued after the digits is dropped.
    QTest::newRow("ring glued on") << "NMBR = 13812345678RING" << true << "13812345678";
    QTest::newRow("private") << "NMBR = P" << true << "withheld:P";
    QTest::newRow("out of area") << "NMBR = O" << true << "withheld:O";
    // Spelled out, it collapses to the single letter P.
    QTest::newRow("private spelled out") << "NMBR = PRIVATE" << true << "withheld:P";
    // An empty number still reports a call, marked withheld.
    QTest::newRow("empty") << "NMBR =" << true << "withheld:";
    // Reports nothing even though the key ends in NMBR, whereas one letter glued before NMBR is
    // accepted below.
    QTest::newRow("dialled number") << "DDN_NMBR = 5551234" << false << "";
    QTest::newRow("name") << "NAME = ZHANG" << false << "";
    QTest::newRow("busy") << "BUSY" << false << "";
    // Noise around the number is dropped; noise inside it breaks it.
    QTest::newRow("noise byte after") << QString::fromLatin1("NMBR = 13812345678\xff") << true << "13812345678";
    QTest::newRow("letter glued before") << "xNMBR = 13812345678" << true << "13812345678";
    QTest::newRow("noise before") << QString::fromLatin1("NMBR = \x01\x7f" "13812345678") << true << "13812345678";
    // The carriage return inside the number shows as "?" in the broken number.
    QTest::newRow("return inside") << "NMBR = 13812\r999999" << true << "broken:13812?999999";
    QTest::newRow("letter inside") << "NMBR = 1381x2345678" << true << "broken:1381x2345678";
}

void TestModem::callOfLine()
{
    QFETCH(QString, line);
    QFETCH(bool, report);
    QFETCH(QString, number);
    // callOfLine is static and returns an optional call; it must hold a value exactly when report
    // is set.
    const auto got = ModemDialogue::callOfLine(line);
    QCOMPARE(got.has_value(), report);
    if (report)
        QCOMPARE(numbersOf({*got}), QStringList{number});
}

void TestModem::reportSplitAnywhere()
{
    // However the port cuts the report, the number goes out once, when its line is complete.
    for (qsizetype a = 1; a < kReport.size(); ++a) {
        // a tries every first cut. b starts at a and steps by 7, so the middle piece is sometimes
        // empty, and since b stays below the size the last piece never is.
        for (qsizetype b = a; b < kReport.size(); b += 7) {
            ModemDialogue d = waiting();
            QList<IncomingCall> calls;
            calls += d.feed(kReport.left(a)).calls;
            calls += d.feed(kReport.mid(a, b - a)).calls;
            calls += d.feed(kReport.mid(b)).calls;
            // Exactly one call over the three feeds: a cut neither loses the number nor reports it
            // twice.
            QCOMPARE(numbersOf(calls), QStringList{"13812345678"});
        }
    }
    // A report cut inside the number waits for the rest.
    ModemDialogue d = waiting();
    // Without its line end the number is held back. The next piece completes it to 13812345678.
    QVERIFY(d.feed("RING\r\nNMBR = 138123").calls.isEmpty());
    QCOMPARE(numbersOf(d.feed("45678\r\n").calls), QStringList{"13812345678"});
}

void TestModem::garbageAndWithheldBetweenCalls()
{
    ModemDialogue d = waiting();
    QList<IncomingCall> calls;
    calls += d.feed("RING\r\nNMBR = 13812345678\r\n").calls;
    // Raw bytes with zeros and a NO CARRIER line between calls give no call of their own.
    calls += d.feed(raw("\x00\xff\x13 B\x7f BUSY NO CARRIER\r\n\xfe\xfe")).calls;
    calls += d.feed("RING\r\nDATE = 0321\r\nNMBR = P\r\nRING\r\n").calls;
    // A missed call's number never reaches the next caller.
    calls += d.feed("RING\r\n").calls;
    // 5000 bytes with no line end come first, yet the call after them still comes through.
    calls += d.feed(QByteArray(5000, 'x') + "\r\nRING\r\nNMBR=02154321234\r\n").calls;
    // The lone RING and the DATE line add nothing, so exactly three calls arrive, in order.
    QCOMPARE(numbersOf(calls), (QStringList{"13812345678", "withheld:P", "02154321234"}));
}

void TestModem::dialogueThroughPty_data()
{
    // One answer per probe step. acceptedStep is the step whose command gets OK.
    QTest::addColumn<QList<QByteArray>>("answers");
    QTest::addColumn<bool>("echo");
    QTest::addColumn<int>("acceptedStep");
    QTest::addColumn<bool>("byteAtATime");  // as a 9600-baud line delivers it

    QTest::newRow("first dialect") << QList<QByteArray>{"\r\nOK\r\n"} << false << 1 << false;
    QTest::newRow("first dialect, a byte at a time") << QList<QByteArray>{"\r\nOK\r\n"} << false << 1 << true;
    // Four refusals put acceptance on step 5, with echo on.
    QTest::newRow("fifth dialect, echoing")
        << QList<QByteArray>{"\r\nERROR\r\n", "\r\nERROR\r\n", "\r\nERROR\r\n", "\r\nERROR\r\n", "\r\nOK\r\n"} << true
        << 5 << false;
    // Steps 1 and 2 never answered: the watchdog moves on.
    QTest::newRow("silent, then OK") << QList<QByteArray>{"", "", "\r\nOK\r\n"} << false << 3 << false;
}

void TestModem::dialogueThroughPty()
{
    QFETCH(QList<QByteArray>, answers);
    QFETCH(bool, echo);
    QFETCH(int, acceptedStep);
    QFETCH(bool, byteAtATime);
    test::PtyPair pty;
    QVERIFY(pty.ok());
    test::FakeModem modem(pty, answers, echo);
    ModemDevice device(pty.slavePath());
    device.setIntervals(5, 1000);  // generous: a loaded machine must not miss an answer
    QSignalSpy calls(&device, &CallerIdDevice::callReported);
    QSignalSpy problems(&device, &CallerIdDevice::problem);
    QVERIFY(device.start());
    // The probe is over once the phase is Waiting. Up to 5 s are allowed, since silent steps wait
    // out the watchdog.
    QTRY_VERIFY_WITH_TIMEOUT(device.dialogue().phase() == ModemDialogue::Phase::Waiting, 5000);
    QCOMPARE(device.dialogue().step(), acceptedStep);
    // The fake modem records one command per step. The last is that step's command without its
    // trailing carriage return.
    QCOMPARE(modem.commands.size(), acceptedStep);
    QCOMPARE(modem.commands.last(), ModemDialogue::command(acceptedStep).chopped(1));

    // Two calls with garbage between them, a withheld one, written in awkward pieces.
    QList<QByteArray> pieces{"RI", "NG\r\n\r\nDATE = 0321\r\nTIME = 1405\r\nNM", "BR = 1381234",
                             "5678\r", raw("\n\r\nRING\r\n\x00\x01garbage\xff\r\n"),
                             "RING\r\nNMBR = O\r\n", "RING\r\nNMBR=02154321234\r\n"};
    // Joins the pieces and splits them into single bytes, one write each.
    if (byteAtATime) {
        const QByteArray all = pieces.join();
        pieces.clear();
        for (char c : all)
            pieces << QByteArray(1, c);
    }
    for (const QByteArray& p : pieces) {
        QVERIFY(pty.write(p));
        // qWait runs the event loop between writes, so the device gets a chance to read each piece
        // by itself.
        QTest::qWait(byteAtATime ? 1 : 20);
    }
    // DATE, TIME, garbage and bare RING lines give no call, so three calls are expected.
    QTRY_COMPARE(calls.size(), 3);
    QList<IncomingCall> got;
    for (const auto& args : calls)
        got << args.at(0).value<IncomingCall>();
    QCOMPARE(numbersOf(got), (QStringList{"13812345678", "withheld:O", "02154321234"}));
    QCOMPARE(got.first().captionPrefix, u"订水："_s);
    // Each call carries the time it came in.
    QVERIFY(got.at(0).at.isValid());
    // Strictly increasing, since waits separate the writes that carry the three NMBR lines.
    QVERIFY(got.at(0).at < got.at(1).at && got.at(1).at < got.at(2).at);
    QVERIFY(problems.isEmpty());
}

void TestModem::silentModemIsReported()
{
    test::PtyPair pty;
    QVERIFY(pty.ok());
    // No answers at all, so every step goes unanswered.
    test::FakeModem modem(pty, {}, false);
    ModemDevice device(pty.slavePath());
    device.setIntervals(5, 60);
    QSignalSpy problems(&device, &CallerIdDevice::problem);
    QVERIFY(device.start());
    // One problem after the last step's wait, with a timeout of 5 s.
    QTRY_COMPARE_WITH_TIMEOUT(problems.size(), 1, 5000);
    QCOMPARE(problems.first().at(0).toString(),
             u"该设置不支持来电显示或者软件不支持，如有疑问，请联系软件开发商。"_s);
    // Every one of the kSteps commands was sent before giving up.
    QCOMPARE(modem.commands.size(), ModemDialogue::kSteps);
    // No second report arrives in a further 200 ms.
    QTest::qWait(200);
    QCOMPARE(problems.size(), 1);
}

void TestModem::lostPortIsReopened()
{
    QTemporaryDir dir;
    // The modem sits behind a path in a temporary folder, and the device opens that link.
    test::PluggableModem line(dir.filePath(u"modem"_s));
    ModemDevice device(line.link);
    device.setIntervals(5, 1000, 50);
    QSignalSpy calls(&device, &CallerIdDevice::callReported);
    QSignalSpy status(&device, &CallerIdDevice::statusChanged);
    QVERIFY(device.start());
    QTRY_VERIFY_WITH_TIMEOUT(device.dialogue().phase() == ModemDialogue::Phase::Waiting, 5000);

    // The adapter is pulled: the clerk hears of it once, and waiting for it costs no CPU.
    line.pull();
    // The pull raises exactly one status change, carrying the disconnected message, and the port
    // ends up closed.
    QTRY_COMPARE_WITH_TIMEOUT(status.size(), 1, 5000);
    QCOMPARE(status.first().at(0).toString(), u"来电显示设备已断开，正在重新连接…"_s);
    QVERIFY(!device.isOpen());
    // CPU use is measured over 1.5 s of waiting; a retry loop that spins would pass the 0.3 s
    // limit.
    const double before = cpuSeconds();
    QTest::qWait(1500);
    const double used = cpuSeconds() - before;
    QVERIFY2(used < 0.3, qPrintable(u"%1 s of CPU in 1.5 s"_s.arg(used)));
    // Still one status: the message is not repeated while waiting.
    QCOMPARE(status.size(), 1);

    // Plugged back: the modem is asked for caller ID again and calls come through.
    line.plug();
    // Up to 15 s for reopening and for the probe to finish.
    QTRY_VERIFY_WITH_TIMEOUT(device.isOpen() && device.dialogue().phase() == ModemDialogue::Phase::Waiting, 15000);
    QCOMPARE(status.size(), 2);
    // The second status is an empty string, clearing the message.
    QCOMPARE(status.last().at(0).toString(), QString());
    // The new modem saw only the first step's command, so the probe was accepted at once after the
    // reopen.
    QCOMPARE(line.modem->commands, QList<QByteArray>{"at+vcid=1"});
    QVERIFY(line.pty->write("RING\r\nNMBR = 13812345678\r\n"));
    QTRY_COMPARE(calls.size(), 1);
    QCOMPARE(calls.first().at(0).value<IncomingCall>().number, u"13812345678"_s);
}

void TestModem::missingPortIsReported()
{
    ModemDevice device(u"/dev/does-not-exist-tty"_s);
    QSignalSpy problems(&device, &CallerIdDevice::problem);
    // start fails at once and the problem is already reported when it returns, so no QTRY is
    // needed.
    QVERIFY(!device.start());
    QCOMPARE(problems.size(), 1);
    QCOMPARE(problems.first().at(0).toString(), u"未找到来电显示设备！！"_s);
}

QTEST_GUILESS_MAIN(TestModem)
#include "tst_modem.moc"
