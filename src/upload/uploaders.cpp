/*
 * Runs the two upload jobs, stock and ledger. Each one uses the station connection named "station"
 * and a HeadOffice connection, alongside helpers for the programs' start-up: log file, station
 * folder, window-less arguments and single-instance lock. StockUploader connects and logs in, then
 * sends the stock snapshot each time its single-shot timer fires, and drops both connections after
 * a failure. LedgerUploader moves between states: start collects the pending days, reconnect opens
 * both sides and logs in, tick sends one line or one batch per step until no day is left, and fail
 * schedules a retry unless the login was refused.
 */
#include "upload/uploaders.h"

#include "data/clock.h"
#include "data/dates.h"
#include "data/ini.h"
#include "data/station.h"
#include "upload/stationrows.h"

#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

namespace wd::upload {

namespace {

const QString kStationConnection = u"station"_s;

// Passing false looks the connection up without opening it.
QSqlDatabase stationDb() { return QSqlDatabase::database(kStationConnection, false); }

bool stationOpen() { return QSqlDatabase::contains(kStationConnection) && stationDb().isOpen(); }

QString u8(const char* s) { return QString::fromUtf8(s); }

// Refused means the server answered but no login matched. LedgerUploader stops retrying then,
// whereas Failed is retried.
enum class Login { Done, Failed, Refused };

// Connects with the settings of kf.ini and logs the branch in. On failure text says why, after
// connectFailed when the server could not be reached or answered with an error.
Login logIn(HeadOffice& office, const QString& folder, ServerSettings& server, const char* connectFailed,
            QString& branch, QString& text)
{
    // The settings are reread on every login, so edits to kf.ini take effect at the next
    // connection.
    server = ServerSettings::load(folder);
    if (!server.configured()) {
        text = u8(kServerNotSet);
        return Login::Failed;
    }
    if (!office.open(server)) {
        // The text reads as the caller's prefix, a full-width colon, then the driver's own
        // message.
        text = u8(connectFailed) + u"："_s + office.error();
        return Login::Failed;
    }
    try {
        // A new head office gets its tables (登陆 empty) first, so that it answers with a refused login.
        office.ensureTables();
        const auto found = office.loginBranch(server.branchUser, server.branchPassword);
        if (!found) {
            // Each failure after open closes the connection, so a failed login leaves no open link
            // behind.
            office.close();
            text = u8(kLoginFailed);
            return Login::Refused;
        }
        branch = *found;
    } catch (const SqlError& e) {
        office.close();
        text = u8(connectFailed) + u"："_s + e.text();
        return Login::Failed;
    }
    return Login::Done;
}

}  // namespace

void logFailure(const QString& stationFolder, const QString& program, const QString& text)
{
    QFile f(QDir(stationFolder).filePath(u8(kLogFile)));
    // When the log cannot be opened, the failure goes unrecorded and the caller carries on.
    if (!f.open(QIODevice::Append | QIODevice::Text))
        return;
    f.write((dates::isoDateTime(Clock::instance().now()) + u" "_s + program + u": "_s + text + u"\n"_s).toUtf8());
}

QString stationFolderFor(const QString& option)
{
    if (!option.isEmpty())
        return QDir(option).absolutePath();
    const QString home = qEnvironmentVariable("WATERDESK_HOME");
    if (!home.isEmpty())
        return QDir(home).absolutePath();
    return QDir::currentPath();
}

bool runsWithoutWindow(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        for (const char* s : {"--headless", "--once", "--pack", "--help", "-h"})
            if (qstrcmp(argv[i], s) == 0 || (qstrcmp(s, "--pack") == 0 && QByteArray(argv[i]).startsWith("--pack=")))
                return true;
    return false;
}

std::unique_ptr<QLockFile> lockInstance(const QString& stationFolder, const QString& program)
{
    auto lock = std::make_unique<QLockFile>(QDir(stationFolder).filePath(program + u".lock"_s));
    lock->setStaleLockTime(0);
    // A timeout of 0 returns at once, so a second instance gets nullptr instead of waiting.
    if (!lock->tryLock(0))
        return nullptr;
    // The lock is held for as long as the caller keeps the returned pointer.
    return lock;
}

// ---------------------------------------------------------------------------------------------

StockUploader::StockUploader(QString stationFolder, QObject* parent)
    : QObject(parent), folder_(std::move(stationFolder)), office_(u"headoffice"_s)
{
    server_ = ServerSettings::load(folder_);  // shown before the first connection
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &StockUploader::tick);
}

StockUploader::~StockUploader()
{
    office_.close();
    station::closeDatabase(kStationConnection);
}

void StockUploader::fail(const QString& text)
{
    status_ = text;
    logFailure(folder_, QString::fromLatin1(station::kStockUploader), text);
    emit changed();
}

bool StockUploader::connectAndLogin()
{
    QString text;
    // loggedIn_ tells uploadNow whether it must connect again before sending.
    loggedIn_ = logIn(office_, folder_, server_, kStockConnectFailed, branch_, text) == Login::Done;
    if (!loggedIn_) {
        fail(text);
        return false;
    }
    status_ = u"已连接总部"_s;
    emit changed();
    return true;
}

bool StockUploader::uploadNow()
{
    if (!loggedIn_ && !connectAndLogin())
        return false;
    // The station connection is opened on first use and stays open between ticks.
    if (!stationOpen()) {
        const station::Opened o = station::openDatabase(folder_, kStationConnection, false);
        if (!o.ok) {
            fail(station::connectionFailedMessage(o.workMode, o.error));
            return false;
        }
    }
    try {
        sendStock(stationDb(), office_, branch_);
    } catch (const SqlError& e) {
        // The next tick builds both connections anew: a dropped link never heals by itself.
        loggedIn_ = false;
        office_.close();
        station::closeDatabase(kStationConnection);
        fail(u"库存上传失败："_s + e.text());
        return false;
    }
    ++uploads_;
    last_ = Clock::instance().now();
    status_ = u"上传成功"_s;
    emit changed();
    return true;
}

void StockUploader::start()
{
    // A failed first login still starts the timer, so each tick tries again through uploadNow.
    connectAndLogin();
    next_ = Clock::instance().now().addMSecs(intervalMs_);
    timer_.start(intervalMs_);
    emit changed();
}

void StockUploader::tick()
{
    uploadNow();
    next_ = Clock::instance().now().addMSecs(intervalMs_);
    // The single-shot timer is rearmed after each upload, so the interval counts from the end of
    // one upload and two uploads never overlap.
    timer_.start(intervalMs_);
    emit changed();
}

// ---------------------------------------------------------------------------------------------

LedgerUploader::LedgerUploader(QString stationFolder, QObject* parent)
    : QObject(parent), folder_(std::move(stationFolder)), office_(u"headoffice"_s)
{
    tick_.setSingleShot(true);
    retry_.setSingleShot(true);
    connect(&tick_, &QTimer::timeout, this, &LedgerUploader::tick);
    connect(&retry_, &QTimer::timeout, this, &LedgerUploader::reconnect);
}

LedgerUploader::~LedgerUploader()
{
    office_.close();
    station::closeDatabase(kStationConnection);
}

void LedgerUploader::fail(const QString& text)
{
    status_ = text;
    logFailure(folder_, QString::fromLatin1(station::kLedgerUploader), text);
    office_.close();
    // After a refused login the uploader goes idle with no retry; any other failure waits retryMs_
    // and then calls reconnect.
    if (loginRefused_) {
        state_ = State::Idle;
    } else {
        state_ = State::Reconnecting;
        retry_.start(retryMs_);
    }
    emit changed();
}

void LedgerUploader::finish(const QString& text, int code)
{
    status_ = text;
    state_ = State::Finished;
    // Both timers stop and state_ becomes Finished, so neither reconnect nor tick can start work
    // again.
    tick_.stop();
    retry_.stop();
    office_.close();
    emit changed();
    emit finished(code);
}

bool LedgerUploader::openStation()
{
    if (stationOpen())
        return true;
    const station::Opened o = station::openDatabase(folder_, kStationConnection, false);
    if (!o.ok) {
        fail(station::connectionFailedMessage(o.workMode, o.error));
        return false;
    }
    return true;
}

int LedgerUploader::countLeft()
{
    int n = 0;
    // Costs one count query per day still in days_.
    for (const QDate& d : days_)
        n += countPending(stationDb(), d);
    return n;
}

void LedgerUploader::start()
{
    server_ = ServerSettings::load(folder_);
    const QString handed = settings::get(folder_, settings::SettledDate);
    // A missing hand-over setting leaves handedOver_ invalid.
    handedOver_ = handed == QLatin1String(IniFile::kMissing) ? QDate() : dates::parseDate(handed);
    const int pauseSeconds = settings::get(folder_, LinePause).toInt();
    // A negative pause reads as 0, and 0 makes tick send in batches of kBatch.
    pauseMs_ = std::max(0, pauseSeconds) * 1000;
    if (!openStation())
        return;
    try {
        days_ = pendingDays(stationDb(), Clock::instance().today(), handedOver_);
        // With no pending day but a valid hand-over date the run continues, so tick can clear that
        // date.
        if (days_.isEmpty() && !handedOver_.isValid()) {
            finish(u"必须在桶装水软件里点击结账，才能运行此程序"_s, 1);
            return;
        }
        total_ = left_ = countLeft();
    } catch (const SqlError& e) {
        // The station connection is closed so that the retry's openStation opens it anew.
        station::closeDatabase(kStationConnection);
        fail(e.text());
        return;
    }
    emit changed();
    reconnect();
}

bool LedgerUploader::login()
{
    QString text;
    const Login result = logIn(office_, folder_, server_, kLedgerConnectFailed, branch_, text);
    loginRefused_ = result == Login::Refused;
    if (result != Login::Done) {
        fail(text);
        return false;
    }
    return true;
}

void LedgerUploader::reconnect()
{
    // A retry may still be pending when reconnect runs directly from start, so it is stopped
    // first.
    retry_.stop();
    if (state_ == State::Finished)
        return;
    if (!openStation() || !login())
        return;
    state_ = State::Uploading;
    status_ = u"正在上传"_s;
    emit changed();
    // A zero timeout runs the first step from the event loop, after changed() has been handled.
    tick_.start(0);
}

void LedgerUploader::tick()
{
    // Ticks that fire after fail or finish do nothing.
    if (state_ != State::Uploading)
        return;
    try {
        // Days settled while this run was going are taken along.
        if (days_.isEmpty())
            days_ = pendingDays(stationDb(), Clock::instance().today(), handedOver_);
        if (days_.isEmpty()) {
            // Clear the hand-over only when the day it names has nothing left, so a day
            // settled meanwhile keeps its date.
            const QDate named = dates::parseDate(settings::get(folder_, settings::SettledDate));
            if (!named.isValid() || countPending(stationDb(), named) == 0) {
                QString error;
                if (!settings::set(folder_, settings::SettledDate, QString(), &error))
                    logFailure(folder_, QString::fromLatin1(station::kLedgerUploader), error);
            }
            left_ = 0;
            finish(u"结账信息上传完毕"_s, 0);
            return;
        }
        // With a pause each step sends one line; without one, up to kBatch lines.
        const int sent = sendLines(stationDb(), office_, branch_, days_.first(), pauseMs_ > 0 ? 1 : kBatch);
        if (sent == 0) {
            // The first day has no lines left: it is dropped, and the next step follows at once.
            days_.removeFirst();
            tick_.start(0);
            return;
        }
        uploaded_ += sent;
        // Recounting over all days also counts lines added to those days meanwhile.
        left_ = countLeft();
    } catch (const SqlError& e) {
        // The station connection is closed so that the retry reopens it.
        station::closeDatabase(kStationConnection);
        fail(u"结账订单上传失败："_s + e.text());
        return;
    }
    emit changed();
    // Waits the pause between lines; with a pause of 0 the next batch follows right away.
    tick_.start(pauseMs_);
}

}  // namespace wd::upload
