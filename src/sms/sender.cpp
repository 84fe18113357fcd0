/*
 * Drives sending from a single-shot timer: start arms it, and each tick loads the account, claims
 * one due row and sends one GET to the gateway. answered then writes the verdict and arms the next
 * tick. Three fields keep only one row in hand: running_ stops arming, ticking_ blocks re-entry
 * while a tick runs, and inFlight_ holds the outstanding reply until it answers or is destroyed.
 * checkAccount shares the network manager and timeout but not inFlight_, so an account check can
 * run beside a send.
 */
#include "sms/sender.h"

#include "data/clock.h"
#include "data/session.h"
#include "sms/outbox.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace wd::sms {

namespace {

// The transfer timeout aborts a reply that receives no data for timeoutMs, and answered and
// checkAccount both read that as no answer. Redirects are followed unless they go from https to
// http.
QNetworkRequest requestFor(const QUrl& url, int timeoutMs)
{
    QNetworkRequest r(url);
    r.setTransferTimeout(timeoutMs);
    r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    return r;
}

}  // namespace

SmsSender::SmsSender(QSqlDatabase db, QString stationFolder, QObject* parent)
    : QObject(parent), db_(std::move(db)), folder_(std::move(stationFolder)), net_(new QNetworkAccessManager(this))
{
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &SmsSender::tick);
}

// A reply still out is aborted; the QPointer is null if the reply has already been deleted, and
// then nothing is called.
SmsSender::~SmsSender()
{
    if (inFlight_)
        inFlight_->abort();
}

// Made on the first call and never deleted; it is bound to the default connection and to the
// station folder of the session current at that moment.
SmsSender& SmsSender::instance()
{
    static SmsSender* s = new SmsSender(QSqlDatabase::database(), Session::current().stationFolder);
    return *s;
}

void SmsSender::start()
{
    running_ = true;
    arm();
}

void SmsSender::stop()
{
    running_ = false;
    timer_.stop();
}

// At most one start is pending. Nothing is scheduled while stopped, while a tick runs (its guard
// re-arms when it ends) or while a reply is out (answered re-arms).
void SmsSender::arm()
{
    if (running_ && !ticking_ && !inFlight_ && !timer_.isActive())
        timer_.start(tickMs_);
}

void SmsSender::tick()
{
    // Re-entry guard: a direct call while another tick runs or a reply is out does nothing.
    if (!running_ || ticking_ || inFlight_)
        return;
    ticking_ = true;
    // Runs on every return path, so an error or an empty outbox still leads to the next tick;
    // after running_ was cleared, or while a reply is out, arm declines.
    const auto done = qScopeGuard([this] {
        ticking_ = false;
        arm();
    });
    StoredAccount stored;
    std::optional<OutboxRow> row;
    try {
        stored = loadAccount(db_);
        if (stored.account.user.trimmed().isEmpty()) {
            running_ = false;  // no account: nothing sends until one is set
            return;
        }
        row = claimNext(db_, Clock::instance().now());
    } catch (const SqlError& e) {
        emit status(u"短信发送：读取发件箱失败："_s + e.text());
        return;
    }
    if (!row)
        return;
    const Account& a = stored.account;
    const QUrl url = sendUrl(baseAddress(folder_, a.kind), a, row->numbers, row->text);
    // With no base address the row is recorded as failed without a request, so it waits out the
    // retry gap like any failure instead of being claimed on every tick.
    if (!url.isValid()) {
        const SendVerdict v{QString::fromUtf8(kNoAddress), false};
        try {
            recordResult(db_, row->id, v, Clock::instance().now());
        } catch (const SqlError& e) {
            emit status(u"短信发送：记录结果失败："_s + e.text());
            return;
        }
        emit rowDone(row->id, v.result, false);
        emit status(u"短信发送失败："_s + v.result);
        return;
    }
    // inFlight_ is set before the scope guard runs, so the guard's arm does nothing and only
    // answered schedules the next tick.
    QNetworkReply* reply = net_->get(requestFor(url, timeoutMs_));
    inFlight_ = reply;
    const qint64 id = row->id;
    const GatewayKind kind = a.kind;
    // id and kind are captured now, so an account change saved during the request does not change
    // how this answer is read or which row it goes to.
    connect(reply, &QNetworkReply::finished, this, [this, reply, id, kind] { answered(reply, id, kind); });
}

void SmsSender::answered(QNetworkReply* reply, qint64 id, GatewayKind kind)
{
    reply->deleteLater();
    if (inFlight_ == reply)
        inFlight_ = nullptr;
    SendVerdict v;
    if (reply->error() == QNetworkReply::NoError) {
        v = readSendAnswer(kind, pageText(reply->readAll(), reply->header(QNetworkRequest::ContentTypeHeader).toByteArray()));
    } else if (reply->error() == QNetworkReply::OperationCanceledError && !running_) {
        return;  // stopped while out: the row stays claimed and is tried again later
    } else {
        // A timeout ends as a cancelled transfer; every other failure names itself.
        const bool timedOut = reply->error() == QNetworkReply::OperationCanceledError
                              || reply->error() == QNetworkReply::TimeoutError;
        // A refused connection gives 网关无应答：followed by Qt's error text; a timeout gives just
        // 网关无应答.
        v.result = QString::fromUtf8(kNoAnswer) + (timedOut ? QString() : u"："_s + reply->errorString());
    }
    try {
        recordResult(db_, id, v, Clock::instance().now());
    } catch (const SqlError& e) {
        emit status(u"短信发送：记录结果失败："_s + e.text());
        // Re-armed even when the write fails, otherwise sending would stop; the row keeps its 发送中
        // claim and becomes due again after the retry gap.
        arm();
        return;
    }
    emit rowDone(id, v.result, v.sent);
    emit status(v.sent ? u"短信已发送"_s : u"短信发送失败："_s + v.result);
    arm();
}

QUrl SmsSender::accountCheckUrl(const Account& account) const
{
    return checkUrl(baseAddress(folder_, account.kind), account);
}

// The check touches neither the outbox nor inFlight_; done runs at once when no address is set,
// otherwise from the reply's finished signal.
void SmsSender::checkAccount(const Account& account, std::function<void(AccountVerdict, QString)> done)
{
    const QUrl url = accountCheckUrl(account);
    if (!url.isValid()) {
        done({}, QString::fromUtf8(kNoAddress));
        return;
    }
    QNetworkReply* reply = net_->get(requestFor(url, timeoutMs_));
    const GatewayKind kind = account.kind;
    connect(reply, &QNetworkReply::finished, this, [reply, kind, done = std::move(done)] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            const bool timedOut = reply->error() == QNetworkReply::OperationCanceledError
                                  || reply->error() == QNetworkReply::TimeoutError;
            // A timeout reports 网关无应答; any other network error is passed as Qt's text alone,
            // without that prefix.
            done({}, timedOut ? QString::fromUtf8(kNoAnswer) : reply->errorString());
            return;
        }
        done(readAccountAnswer(kind, pageText(reply->readAll(),
                                              reply->header(QNetworkRequest::ContentTypeHeader).toByteArray())),
             QString());
    });
}

}  // namespace wd::sms
