#pragma once
// Sends the outbox through the account's gateway: a single-shot timer ticks every second, and a
// tick claims one due row and asks the gateway, unless a request is still out; the next tick is
// armed only when the tick is over, so ticks never overlap. Each answer is written to the row it
// belongs to; a failure, a timeout or an unreadable answer keeps the row unsent with its reason,
// and the row is tried again later. Nothing here opens a box: the last outcome is a signal.

#include "sms/gateway.h"

#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QSqlDatabase>
#include <QTimer>
#include <functional>

class QNetworkAccessManager;

namespace wd::sms {

class SmsSender : public QObject {
    Q_OBJECT
public:
    SmsSender(QSqlDatabase db, QString stationFolder, QObject* parent = nullptr);
    ~SmsSender() override;

    // The program's sender (created on first use, on the default connection and the session's folder).
    static SmsSender& instance();

    void setTickInterval(int ms) { tickMs_ = ms; }
    void setAnswerTimeout(int ms) { timeoutMs_ = ms; }

    void start();
    void stop();
    bool isRunning() const { return running_; }
    bool isBusy() const { return bool(inFlight_); }

    // One tick as the timer runs it (does nothing while a request is out).
    void tick();

    // Asks the gateway whether an account is valid; done gets the verdict, or an empty
    // verdict and the network error when the gateway could not be asked.
    void checkAccount(const Account& account, std::function<void(AccountVerdict, QString error)> done);
    QUrl accountCheckUrl(const Account& account) const;

    QNetworkAccessManager* network() const { return net_; }

signals:
    // A row was answered (or failed): its number and result text.
    void rowDone(qint64 id, const QString& result, bool sent);
    // Something the clerk should see in a status line.
    void status(const QString& text);

private:
    void arm();
    void answered(QNetworkReply* reply, qint64 id, GatewayKind kind);

    QSqlDatabase db_;
    QString folder_;
    QNetworkAccessManager* net_;
    QTimer timer_;
    QPointer<QNetworkReply> inFlight_;
    bool running_ = false;
    bool ticking_ = false;
    int tickMs_ = 1000;
    int timeoutMs_ = 30000;
};

}  // namespace wd::sms
