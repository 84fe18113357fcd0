#include "callerid/modem.h"

#include <QRegularExpression>
#include <QSerialPort>

using namespace Qt::StringLiterals;

namespace wd::callerid {

namespace {

struct Probe {
    const char* command;
    const char* echo;
};
constexpr Probe kProbes[ModemDialogue::kSteps] = {
    {"at+vcid=1\r", "at+vcid=1"}, {"at#cid=1\r", "at#cid=1"}, {"at%ccid=1\r", "at%ccid=1"},
    {"at#cc1\r", "at#cc1"},       {"at*id1\r", "*id1"},
};

// The modem's answers as text: one character per byte, control characters other than line ends
// dropped, so that line noise never turns into look-alike letters or breaks a reply apart.
QString decodeReply(const QByteArray& bytes)
{
    QString t = QString::fromLatin1(bytes);
    t.removeIf([](QChar c) { return c.unicode() < 0x20 && c != u'\r' && c != u'\n'; });
    return t;
}

void keepTail(QString& buffer)
{
    if (buffer.size() > ModemDialogue::kBufferCap)
        buffer = buffer.right(ModemDialogue::kBufferCap);
}

}  // namespace

QByteArray ModemDialogue::command(int step) { return kProbes[qBound(1, step, kSteps) - 1].command; }

void ModemDialogue::commandSent()
{
    replies_.clear();
    awaiting_ = true;
}

std::optional<IncomingCall> ModemDialogue::callOfLine(const QString& line)
{
    // "DDN_NMBR" is the number that was dialled, not the caller's; anything else glued before
    // the keyword is noise.
    static const QRegularExpression re(u"(?<!DDN_)NMBR(.*)$"_s, QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(line);
    if (!m.hasMatch())
        return std::nullopt;
    QString rest = m.captured(1);
    rest.remove(u'=').remove(u':');
    if (const qsizetype r = rest.indexOf(u'R'); r >= 0)
        rest = rest.left(r);
    return readReportedNumber(rest);
}

QStringList ModemDialogue::takeLines()
{
    // A line ends at its line feed; a carriage return anywhere else is noise inside the line.
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < calls_.size(); ++i) {
        if (calls_.at(i) != u'\n')
            continue;
        QString line = calls_.mid(start, i - start);
        while (line.endsWith(u'\r'))
            line.chop(1);
        if (!line.isEmpty())
            lines << line;
        start = i + 1;
    }
    calls_.remove(0, start);
    return lines;
}

ModemDialogue::Outcome ModemDialogue::feed(const QByteArray& bytes)
{
    Outcome out;
    if (phase_ == Phase::Probing) {
        // What trails a decided step (the line end after ERROR) belongs to no command.
        if (!awaiting_)
            return out;
        const QString text = decodeReply(bytes);
        replies_ += text;
        keepTail(replies_);
        // An echoing modem repeats the command before it refuses it: ERROR decides first.
        if (replies_.contains(u"ERROR"_s)) {
            awaiting_ = false;
            out.refused = true;
            return out;
        }
        if (!replies_.contains(u"OK"_s))
            return out;
        phase_ = Phase::Waiting;
        replies_.clear();
        calls_.clear();
        out.accepted = true;
        // What came after the OK is already the line's.
        const qsizetype ok = text.lastIndexOf(u"OK"_s);
        if (ok >= 0)
            calls_ = text.mid(ok + 2);
    } else {
        // Every byte, line ends alone included: a slow line delivers a report a byte at a time.
        calls_ += QString::fromLatin1(bytes);
    }
    for (const QString& line : takeLines())
        if (const auto call = callOfLine(line))
            out.calls << *call;
    keepTail(calls_);
    return out;
}

void ModemDialogue::restart()
{
    phase_ = Phase::Probing;
    awaiting_ = false;
    replies_.clear();
    calls_.clear();
}

bool ModemDialogue::timedOut()
{
    awaiting_ = false;
    const QString echo = QString::fromLatin1(kProbes[step_ - 1].echo);
    if (phase_ == Phase::Probing && replies_.contains(echo, Qt::CaseInsensitive) && !replies_.contains(u"ERROR"_s)) {
        phase_ = Phase::Waiting;
        replies_.clear();
        calls_.clear();
        return true;
    }
    return false;
}

bool ModemDialogue::nextStep()
{
    if (step_ >= kSteps)
        return false;
    ++step_;
    return true;
}

// ---------------------------------------------------------------- the device on its port

namespace {
const QString kLost = u"来电显示设备已断开，正在重新连接…"_s;
}

ModemDevice::ModemDevice(QString devicePath, QObject* parent)
    : CallerIdDevice(parent), path_(std::move(devicePath)), port_(new QSerialPort(this))
{
    commandTimer_.setSingleShot(true);
    commandTimer_.setInterval(1000);
    watchdog_.setSingleShot(true);
    watchdog_.setInterval(3000);
    reconnect_.setSingleShot(true);
    connect(&commandTimer_, &QTimer::timeout, this, &ModemDevice::sendCommand);
    connect(&watchdog_, &QTimer::timeout, this, &ModemDevice::watchdog);
    connect(&reconnect_, &QTimer::timeout, this, &ModemDevice::reconnect);
    connect(port_, &QSerialPort::readyRead, this, &ModemDevice::received);
    connect(port_, &QSerialPort::errorOccurred, this, &ModemDevice::portError);
}

ModemDevice::~ModemDevice() = default;

void ModemDevice::setIntervals(int commandDelayMs, int watchdogMs, int reconnectMs)
{
    commandTimer_.setInterval(commandDelayMs);
    watchdog_.setInterval(watchdogMs);
    firstReconnectMs_ = reconnectMs;
}

bool ModemDevice::isOpen() const { return port_->isOpen(); }

bool ModemDevice::openPort()
{
    port_->setPortName(path_);
    port_->setBaudRate(QSerialPort::Baud9600);
    port_->setDataBits(QSerialPort::Data8);
    port_->setParity(QSerialPort::NoParity);
    port_->setStopBits(QSerialPort::OneStop);
    if (!port_->open(QIODevice::ReadWrite)) {
        port_->clearError();
        return false;
    }
    // A port that has no modem lines (a pseudo-terminal) refuses these; the modem works without.
    port_->setDataTerminalReady(true);
    port_->setRequestToSend(true);
    port_->clearError();
    return true;
}

bool ModemDevice::start()
{
    if (port_->isOpen())
        return true;
    if (!openPort()) {
        emit problem(u"未找到来电显示设备！！"_s);
        return false;
    }
    commandTimer_.start();
    return true;
}

void ModemDevice::sendCommand()
{
    dialogue_.commandSent();
    port_->write(ModemDialogue::command(dialogue_.step()));
    // Timed from the command, so that a modem that never answers is found out too.
    watchdog_.start();
}

void ModemDevice::received()
{
    const ModemDialogue::Outcome out = dialogue_.feed(port_->readAll());
    if (out.accepted)
        watchdog_.stop();
    if (out.refused)
        failStep();
    for (const IncomingCall& call : out.calls)
        emit callReported(call);
}

void ModemDevice::portError()
{
    // A port that hung up (adapter unplugged, modem off, the other end of a pty closed) keeps
    // reporting itself readable: it is closed at once, or the desk would spin on it.
    switch (port_->error()) {
    case QSerialPort::ResourceError:
    case QSerialPort::ReadError:
    case QSerialPort::WriteError:
        if (port_->isOpen() && !losing_) {
            losing_ = true;
            QMetaObject::invokeMethod(this, &ModemDevice::lost, Qt::QueuedConnection);
        }
        break;
    default:
        break;
    }
}

void ModemDevice::lost()
{
    port_->close();
    port_->clearError();
    commandTimer_.stop();
    watchdog_.stop();
    if (!reconnect_.isActive()) {
        emit statusChanged(kLost);
        reconnect_.setInterval(firstReconnectMs_);
        reconnect_.start();
    }
}

void ModemDevice::reconnect()
{
    if (!openPort()) {
        reconnect_.setInterval(std::min(reconnect_.interval() * 2, std::max(kMaxReconnectMs, firstReconnectMs_)));
        reconnect_.start();
        return;
    }
    losing_ = false;
    emit statusChanged(QString());
    // The modem may have been switched off meanwhile: caller ID is switched on again.
    dialogue_.restart();
    commandTimer_.start();
}

void ModemDevice::watchdog()
{
    if (!dialogue_.timedOut())
        failStep();
}

void ModemDevice::failStep()
{
    watchdog_.stop();
    if (dialogue_.nextStep())
        commandTimer_.start();
    else
        emit problem(u"该设置不支持来电显示或者软件不支持，如有疑问，请联系软件开发商。"_s);
}

}  // namespace wd::callerid
