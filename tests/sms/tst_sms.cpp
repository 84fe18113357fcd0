// Sending the outbox through a gateway on 127.0.0.1: what reaches the gateway, which answers
// mark a message sent, and that failures, silence and garbage are kept, shown and tried again
// without stopping the queue. Also the account (packed password, kept signature) and the claim
// that keeps two desks from sending one message twice.

#include "data/packing.h"
#include "data/session.h"
#include "sms/gateway.h"
#include "sms/outbox.h"
#include "sms/sender.h"
#include "sms/smsforms.h"
#include "support/localgateway.h"
#include "support/recordingprompter.h"
#include "support/tempstation.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace wd;
using namespace wd::sms;
using Mode = test::LocalGateway::Mode;

namespace {

// Bundles a throwaway station, a local gateway and a sender bound to that station's database and
// folder. Members are built in declaration order, so st exists before the sender's initializer
// reads st.db() and st.folder().
struct Desk {
    test::TempStation st;
    test::LocalGateway gateway;
    SmsSender sender{st.db(), st.folder()};

    // kind is the gateway kind stored with the account; it defaults to GatewayKind::One.
    explicit Desk(GatewayKind kind = GatewayKind::One)
    {
        QVERIFY(gateway.listen());
        // All four kinds get the local gateway's address. Whichever kind the account names, every
        // request lands on the recording gateway.
        for (GatewayKind k : {GatewayKind::One, GatewayKind::Two, GatewayKind::Zy0739, GatewayKind::Zy106})
            QVERIFY(setBaseAddress(st.folder(), k, gateway.address()));
        // With NoProxy, a system proxy cannot take the loopback requests away from the local
        // gateway.
        sender.network()->setProxy(QNetworkProxy::NoProxy);
        // A short tick and a short answer timeout keep the QTRY waits and the silent-gateway case
        // quick.
        sender.setTickInterval(5);
        sender.setAnswerTimeout(300);
        // The password holds & and +. A raw query string would split it at & or turn + into a
        // space, so the gateway checks can see whether it arrives unchanged. The signature is the
        // one the account form must keep.
        QVERIFY(saveAccount(st.db(), {u"zhanghu"_s, u"p&ss+1"_s, kind}, u"【水站】"_s).ok);
    }
    // Reads the status text a row's send ended with. The scheduled test expects it to be empty for
    // a row that is not yet due.
    QString zt(qint64 id) const { return st.scalar(u"select zt from fasongneirong where zdid=%1"_s.arg(id)).toString(); }
    bool sent(qint64 id) const
    {
        // Only exactly 1 counts as sent. Any other value, or a missing row (which reads as 0),
        // counts as not sent.
        return st.scalar(u"select fasongwanbi from fasongneirong where zdid=%1"_s.arg(id)).toInt() == 1;
    }
};

}  // namespace

class TestSms : public QObject {
    Q_OBJECT
private slots:
    void valuesReachTheGatewayIntact_data();
    void valuesReachTheGatewayIntact();
    void answersDecideSent_data();
    void answersDecideSent();
    void timeoutKeepsTheQueueGoingAndIsRetried();
    void scheduledRowsAreDueFromTheirTime();
    void twoDesksNeverSendOneRowTwice();
    void accountFormChecksStoresAndKeepsSignature();
    void sendFormSplitsAndRefusesEmpty();
};

// Each row names a gateway kind together with the path and the form keys under which that kind's
// request is expected to carry the numbers, the text and the password. The kind travels as an int
// and is cast back in the test.
void TestSms::valuesReachTheGatewayIntact_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("numbersKey");
    QTest::addColumn<QString>("textKey");
    QTest::addColumn<QString>("passwordKey");
    QTest::newRow("网关1") << int(GatewayKind::One) << u"/"_s << u"phonenumber"_s << u"text"_s << u"password"_s;
    QTest::newRow("网关2") << int(GatewayKind::Two) << u"/UserInterface/SendSmsBatch.asp"_s << u"Mobile"_s
                         << u"MsgContent"_s << u"Password"_s;
    QTest::newRow("0739") << int(GatewayKind::Zy0739) << u"/0576_IO.asp"_s << u"MOBILE"_s << u"CONTENT"_s
                          << u"password"_s;
    QTest::newRow("106") << int(GatewayKind::Zy106) << u"/daredo/pushsms/mingxun_mt_rpt.jsp"_s << u"PHONE"_s
                         << u"MSG"_s << u"CP_PASSWORD"_s;
}

void TestSms::valuesReachTheGatewayIntact()
{
    QFETCH(int, kind);
    QFETCH(QString, path);
    QFETCH(QString, numbersKey);
    QFETCH(QString, textKey);
    QFETCH(QString, passwordKey);
    Desk d{GatewayKind(kind)};
    // Signs that would cut or rewrite a raw query, and Chinese, arrive as written.
    const QString text = u"张三/13800001111/幸福路3号[纯净水:2]A&B=1+2#5 100%"_s;
    // Two numbers in one comma-separated string make one row. The checks below expect them in a
    // single request, under a single key, unchanged.
    const qint64 id = queueMessage(d.st.db(), u"13800001111,13900002222"_s, text, u"李四"_s);
    d.sender.start();
    // QTRY_VERIFY polls while spinning the event loop. That is what lets the sender's ticks and
    // the network replies run.
    QTRY_VERIFY(d.sent(id));
    // Exactly one request: the two numbers are not split into two calls.
    QCOMPARE(d.gateway.requests().size(), 1);
    const auto& r = d.gateway.requests().first();
    QCOMPARE(r.path, path);
    QCOMPARE(r.value(numbersKey), u"13800001111,13900002222"_s);
    QCOMPARE(r.value(textKey), text);
    // The account test shows the stored password is packed, yet the gateway must receive it in
    // plain form.
    QCOMPARE(r.value(passwordKey), u"p&ss+1"_s);
    QCOMPARE(d.zt(id), u"发送成功"_s);
}

void TestSms::answersDecideSent_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("result");
    QTest::addColumn<bool>("sent");
    const QList<QPair<GatewayKind, QString>> kinds{{GatewayKind::One, u"网关1"_s},
                                                   {GatewayKind::Two, u"网关2"_s},
                                                   {GatewayKind::Zy0739, u"0739"_s},
                                                   {GatewayKind::Zy106, u"106"_s}};
    // Matched by index to kinds: the first three kinds report 余额不足 when refusing, while Zy106
    // reports 发送失败.
    const QStringList refusals{u"余额不足"_s, u"余额不足"_s, u"余额不足"_s, u"发送失败"_s};
    for (int i = 0; i < kinds.size(); ++i) {
        const auto& [k, name] = kinds.at(i);
        QTest::addRow("%s success", qPrintable(name)) << int(k) << int(Mode::Success) << u"发送成功"_s << true;
        QTest::addRow("%s refusal", qPrintable(name)) << int(k) << int(Mode::Failure) << refusals.at(i) << false;
    }
    // A page that fits no rule is not taken for an answer, whatever the kind.
    QTest::newRow("0739 garbage") << int(GatewayKind::Zy0739) << int(Mode::Garbage) << u"网关返回无法识别"_s << false;
    QTest::newRow("106 garbage") << int(GatewayKind::Zy106) << int(Mode::Garbage) << u"网关返回无法识别"_s << false;
    // For GatewayKind::One, a page it cannot read is recorded as 其他原因 rather than 网关返回无法识别.
    QTest::newRow("网关1 garbage") << int(GatewayKind::One) << int(Mode::Garbage) << u"其他原因"_s << false;
}

void TestSms::answersDecideSent()
{
    QFETCH(int, kind);
    QFETCH(int, mode);
    QFETCH(QString, result);
    QFETCH(bool, sent);
    Desk d{GatewayKind(kind)};
    d.gateway.setMode(Mode(mode));
    const qint64 id = queueMessage(d.st.db(), u"13800001111"_s, u"送水"_s);
    // rowDone marks the end of one row whatever the outcome. Waiting for a single emission
    // therefore works for success and failure alike.
    QSignalSpy done(&d.sender, &SmsSender::rowDone);
    QSignalSpy status(&d.sender, &SmsSender::status);
    d.sender.start();
    QTRY_COMPARE(done.size(), 1);
    QCOMPARE(d.zt(id), result);
    QCOMPARE(d.sent(id), sent);
    // The status signal's first argument is a fixed line on success. On failure it is the failure
    // prefix followed by the same reason stored in zt.
    QCOMPARE(status.last().first().toString(), sent ? u"短信已发送"_s : u"短信发送失败："_s + result);
    // The answer time replaces the send time.
    QCOMPARE(d.st.scalar(u"select fssj from fasongneirong"_s).toString(), u"2026-12-12 09:30:00"_s);
}

void TestSms::timeoutKeepsTheQueueGoingAndIsRetried()
{
    Desk d;
    d.gateway.setMode(Mode::Timeout);
    // Only the first request goes unanswered; switching later races the sender, which may already have asked
    // for the second message while the test was still waking up.
    connect(&d.gateway, &test::LocalGateway::requested, &d.gateway, [&d] { d.gateway.setMode(Mode::Success); },
            Qt::SingleShotConnection);
    const qint64 first = queueMessage(d.st.db(), u"13800001111"_s, u"第一条"_s);
    const qint64 second = queueMessage(d.st.db(), u"13900002222"_s, u"第二条"_s);
    QSignalSpy done(&d.sender, &SmsSender::rowDone);
    d.sender.start();
    // The first rowDone belongs to the first message. That message waits out the answer timeout
    // and is stored as 网关无应答.
    QTRY_VERIFY(!done.isEmpty());
    QCOMPARE(d.zt(first), u"网关无应答"_s);
    QVERIFY(!d.sent(first));
    // The silent gateway did not stop the queue: the next message is asked next, one at a time.
    QTRY_VERIFY(d.sent(second));
    // Two requests so far, so the timed-out message has not been asked for again yet.
    QCOMPARE(d.gateway.requests().size(), 2);
    // Gives the sender many ticks. The failed row must still wait, because its retry is due only
    // kRetrySecs later on the station clock, which does not move by itself.
    QTest::qWait(50);
    QVERIFY2(!d.sent(first), "a failed message waits before it is tried again");
    // Moving the station clock forward by exactly kRetrySecs makes the failed row due again. The
    // third request is its retry.
    d.st.clock().advanceSecs(kRetrySecs);
    QTRY_VERIFY(d.sent(first));
    QCOMPARE(d.zt(first), u"发送成功"_s);
    QCOMPARE(d.gateway.requests().size(), 3);
}

void TestSms::scheduledRowsAreDueFromTheirTime()
{
    Desk d;
    // 09:30:00 now: one a minute ago (a tick missed its exact second), one in a minute.
    const qint64 past = queueMessage(d.st.db(), u"1"_s, u"过去"_s, {}, u"2026-12-12 09:29:00"_s);
    const qint64 future = queueMessage(d.st.db(), u"2"_s, u"将来"_s, {}, u"2026-12-12 09:31:00"_s);
    d.sender.start();
    QTRY_VERIFY(d.sent(past));
    QTest::qWait(50);
    // The row that is not yet due is left untouched: it is neither sent nor claimed, so its zt
    // stays empty.
    QVERIFY(!d.sent(future));
    QCOMPARE(d.zt(future), QString());
    // After 60 seconds the clock equals the row's scheduled time. A row is therefore due at its
    // time, not only after it.
    d.st.clock().advanceSecs(60);
    QTRY_VERIFY(d.sent(future));
}

void TestSms::twoDesksNeverSendOneRowTwice()
{
    test::TempStation st;
    // Two connections to one station stand for two desks. The first claimNext takes the row and
    // marks it 发送中. The second, asked at the same clock time, gets nothing back because the row is
    // no longer free.
    QSqlDatabase other = st.openSecondConnection();
    const qint64 id = queueMessage(st.db(), u"13800001111"_s, u"一条"_s);
    const auto mine = claimNext(st.db(), st.clock().now());
    const auto theirs = claimNext(other, st.clock().now());
    QVERIFY(mine);
    QCOMPARE(mine->id, id);
    QVERIFY(!theirs);
    QCOMPARE(st.scalar(u"select zt from fasongneirong"_s).toString(), u"发送中"_s);
}

void TestSms::accountFormChecksStoresAndKeepsSignature()
{
    Desk d{GatewayKind::Two};
    // Points the session's station folder at the Desk's folder, where the gateway addresses were
    // written, so the form works against the same station.
    Session::current().stationFolder = d.st.folder();
    test::RecordingPrompter prompter;
    {
        SmsAccountForm form(d.st.db(), d.sender);
        QCOMPARE(form.objectName(), u"TFduanxin_zhanghu"_s);
        // The stored account shows, its signature too, so saving again keeps it.
        QCOMPARE(form.findChild<QLineEdit*>(u"Edit2"_s)->text(), u"p&ss+1"_s);
        QCOMPARE(form.findChild<QLineEdit*>(u"Edit3"_s)->text(), u"【水站】"_s);
        QVERIFY(form.findChild<QRadioButton*>(u"RadioButton2"_s)->isChecked());
        // Only the password changes; the signature field keeps what was loaded.
        form.findChild<QLineEdit*>(u"Edit2"_s)->setText(u"新密码"_s);
        QSignalSpy checked(&form, &SmsAccountForm::checked);
        // confirm checks the account with the gateway and reports later through checked. The test
        // waits for that signal before reading the prompts.
        form.confirm();
        QTRY_COMPARE(checked.size(), 1);
        QCOMPARE(prompter.last(), u"短信帐户设置完毕！！"_s);
        // On success the form shows the balance the local gateway reported, with two decimals.
        QCOMPARE(form.findChild<QLabel*>(u"balanceLabel"_s)->text(), u"账户余额：12.50"_s);
    }
    // The password is stored packed, equal to packText of what was typed, and the signature
    // survives the save.
    QCOMPARE(d.st.scalar(u"select 密码 from 短信帐户"_s).toString(), packText(u"新密码"_s));
    QCOMPARE(d.st.scalar(u"select 短信尾 from 短信帐户"_s).toString(), u"【水站】"_s);
    // A successful check leaves the sender running.
    QVERIFY(d.sender.isRunning());

    // The second round makes the gateway refuse, stops the sender and tries a different user name.
    d.gateway.setMode(Mode::Failure);
    d.sender.stop();
    {
        SmsAccountForm form(d.st.db(), d.sender);
        form.findChild<QLineEdit*>(u"Edit1"_s)->setText(u"别人"_s);
        QSignalSpy checked(&form, &SmsAccountForm::checked);
        form.confirm();
        QTRY_COMPARE(checked.size(), 1);
        QCOMPARE(prompter.last(), u"短信帐户和密码错误！！"_s);
    }
    // A refused check saves nothing: the stored user name is still the old one, and the sender
    // stays stopped.
    QCOMPARE(d.st.scalar(u"select 用户名 from 短信帐户"_s).toString(), u"zhanghu"_s);
    QVERIFY(!d.sender.isRunning());
}

void TestSms::sendFormSplitsAndRefusesEmpty()
{
    test::TempStation st;
    test::RecordingPrompter prompter;
    SmsSendForm form(st.db());
    auto* numbers = form.findChild<QLineEdit*>(u"Edit2"_s);
    // With both fields empty, the number check comes first.
    form.send();
    QCOMPARE(prompter.last(), u"请输入手机号！！"_s);
    QStringList many;
    // Builds 150 distinct 11-digit numbers: i = 7 gives 1380000 followed by 0007, and i = 149
    // gives 13800000149.
    for (int i = 0; i < 150; ++i)
        many << u"1380000%1"_s.arg(i, 4, 10, QLatin1Char('0'));
    // Joins the numbers with full-width commas, then adds a blank entry and a repeat of the first
    // number behind ASCII commas. This puts both separators and an empty entry in play.
    numbers->setText(many.join(u"，"_s) + u", ,"_s + many.first());
    form.send();
    QCOMPARE(prompter.last(), u"请输入短信内容！！"_s);
    // Missing text is refused before anything is queued.
    QCOMPARE(st.scalar(u"select count(*) from fasongneirong"_s).toInt(), 0);
    form.findChild<QPlainTextEdit*>(u"Memo1"_s)->setPlainText(u"明天停水"_s);
    form.send();
    QCOMPARE(prompter.last(), u"录入完毕！！"_s);
    // The numbers go out as two rows. Whatever becomes of the blank and the repeat, the first row
    // (lowest zdid) holds exactly the first 100 numbers, in order, joined by ASCII commas.
    QCOMPARE(st.scalar(u"select count(*) from fasongneirong"_s).toInt(), 2);
    QCOMPARE(st.scalar(u"select shouji from fasongneirong order by zdid limit 1"_s).toString(),
             many.mid(0, 100).join(u','));
    // The numbers field is emptied after a successful queueing.
    QVERIFY(numbers->text().isEmpty());
}

// QTEST_MAIN makes main() create the application and run every private slot of TestSms. The moc
// include is needed because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestSms)
#include "tst_sms.moc"
