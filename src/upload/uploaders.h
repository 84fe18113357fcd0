#pragma once
// The two uploaders without their windows: the stock uploader replaces the branch's stock at
// head office on a timer; the ledger uploader sends the settled days' order lines. Both keep
// the station database open as waterdesk does, log every failure in the station folder and
// try again later; neither ever reports an upload that head office did not take as done.

#include "upload/headoffice.h"

#include <QDate>
#include <QDateTime>
#include <QLockFile>
#include <QObject>
#include <QTimer>
#include <memory>

namespace wd::upload {

// The failure log of the uploaders, in the station folder.
inline constexpr const char* kLogFile = "上传日志.txt";
void logFailure(const QString& stationFolder, const QString& program, const QString& text);

// Where an uploader finds its station: --station, else $WATERDESK_HOME, else the working
// folder (waterdesk starts the uploaders in the station folder).
QString stationFolderFor(const QString& option);

// Whether the command line asks for no window (--headless, --once, --pack, --help): then the
// program needs no display and starts without the widget toolkit.
bool runsWithoutWindow(int argc, char** argv);

// One copy of an uploader per station folder: the lock file "<program>.lock" held while it
// runs (a copy that died leaves a lock the next start takes over). Null when another copy holds it.
std::unique_ptr<QLockFile> lockInstance(const QString& stationFolder, const QString& program);

class StockUploader : public QObject {
    Q_OBJECT
public:
    explicit StockUploader(QString stationFolder, QObject* parent = nullptr);
    ~StockUploader() override;

    static constexpr int kIntervalMs = 120000;
    void setIntervalMs(int ms) { intervalMs_ = ms; }

    // Connects and logs in (the window's "测试"); true when logged in.
    bool connectAndLogin();
    // One upload now; true when head office holds the station's current stock.
    bool uploadNow();
    // Connects, then uploads on every tick; a tick after a failure connects again first.
    void start();

    const ServerSettings& server() const { return server_; }
    const QString& branch() const { return branch_; }
    const QString& status() const { return status_; }
    int uploads() const { return uploads_; }
    const QDateTime& lastUpload() const { return last_; }
    const QDateTime& nextUpload() const { return next_; }

signals:
    void changed();

private:
    void tick();
    void fail(const QString& text);

    QString folder_;
    ServerSettings server_;
    HeadOffice office_;
    QString branch_;
    bool loggedIn_ = false;
    QString status_;
    int uploads_ = 0;
    QDateTime last_, next_;
    int intervalMs_ = kIntervalMs;
    QTimer timer_;
};

class LedgerUploader : public QObject {
    Q_OBJECT
public:
    explicit LedgerUploader(QString stationFolder, QObject* parent = nullptr);
    ~LedgerUploader() override;

    static constexpr int kRetryMs = 10000;
    static constexpr int kBatch = 200;  // lines per head-office transaction when the pause is 0
    void setRetryMs(int ms) { retryMs_ = ms; }

    enum class State { Idle, Uploading, Reconnecting, Finished };

    // Reads the days to upload, connects and logs in, then uploads; finished() when nothing is
    // left (0) or there was nothing to upload (1).
    void start();
    // Connects and logs in again ("登陆" and "测试" of the window); uploads on success.
    void reconnect();

    State state() const { return state_; }
    const ServerSettings& server() const { return server_; }
    const QString& branch() const { return branch_; }
    const QString& status() const { return status_; }
    int total() const { return total_; }
    int uploaded() const { return uploaded_; }
    int left() const { return left_; }
    int pauseMs() const { return pauseMs_; }
    // Set when head office refused the branch login: retrying cannot help until kf.ini changes.
    bool loginRefused() const { return loginRefused_; }

signals:
    void changed();
    void finished(int code);

private:
    bool openStation();
    bool login();
    void tick();
    void fail(const QString& text);
    void finish(const QString& text, int code);
    int countLeft();

    QString folder_;
    ServerSettings server_;
    HeadOffice office_;
    QString branch_;
    QDate handedOver_;
    QList<QDate> days_;
    State state_ = State::Idle;
    QString status_;
    int total_ = 0, uploaded_ = 0, left_ = 0;
    int pauseMs_ = 2000;
    int retryMs_ = kRetryMs;
    bool loginRefused_ = false;
    QTimer tick_;
    QTimer retry_;
};

}  // namespace wd::upload
