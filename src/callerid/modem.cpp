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

// Bytes as text: one character per byte, control characters other than line ends dropped,
// so that line noise never turns into look-alike letters or breaks a line apart.
QString decode(const QByteArray& bytes)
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

std::optional<QString> ModemDialogue::numberOfLine(const QString& line)
{
    // "DDN_NMBR" is the number that was dialled, not the caller's.
    static const QRegularExpression re(u"(?:^|[^A-Za-z_])NMBR(.*)$"_s, QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(line);
    if (!m.hasMatch())
        return std::nullopt;
    QString rest = m.captured(1);
    rest.remove(u'=').remove(u':').remove(u' ');
    rest = rest.trimmed();
    if (const qsizetype r = rest.indexOf(u'R'); r >= 0)
        rest = rest.left(r).trimmed();
    return rest;
}

QStringList ModemDialogue::takeLines()
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < calls_.size(); ++i) {
        if (calls_.at(i) == u'\r' || calls_.at(i) == u'\n') {
            if (i > start)
                lines << calls_.mid(start, i - start);
            start = i + 1;
        }
    }
    calls_.remove(0, start);
    return lines;
}

ModemDialogue::Outcome ModemDialogue::feed(const QByteArray& bytes)
{
    Outcome out;
    const QString text = decode(bytes);
    if (text.trimmed().isEmpty())
        return out;
    if (phase_ == Phase::Probing) {
        // What trails a decided step (the line end after ERROR) belongs to no command.
        if (!awaiting_)
            return out;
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
    }
    calls_ += text;
    for (const QString& line : takeLines()) {
        const auto number = numberOfLine(line);
        if (!number)
            continue;
        IncomingCall call;
        call.number = *number;
        call.withheld = !isDialableNumber(*number);
        out.calls << call;
    }
    keepTail(calls_);
    return out;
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

ModemDevice::ModemDevice(QString devicePath, QObject* parent)
    : CallerIdDevice(parent), path_(std::move(devicePath)), port_(new QSerialPort(this))
{
    commandTimer_.setSingleShot(true);
    commandTimer_.setInterval(1000);
    watchdog_.setSingleShot(true);
    watchdog_.setInterval(3000);
    connect(&commandTimer_, &QTimer::timeout, this, &ModemDevice::sendCommand);
    connect(&watchdog_, &QTimer::timeout, this, &ModemDevice::watchdog);
    connect(port_, &QSerialPort::readyRead, this, &ModemDevice::received);
}

ModemDevice::~ModemDevice() = default;

void ModemDevice::setIntervals(int commandDelayMs, int watchdogMs)
{
    commandTimer_.setInterval(commandDelayMs);
    watchdog_.setInterval(watchdogMs);
}

bool ModemDevice::isOpen() const { return port_->isOpen(); }

bool ModemDevice::start()
{
    if (port_->isOpen())
        return true;
    port_->setPortName(path_);
    port_->setBaudRate(QSerialPort::Baud9600);
    port_->setDataBits(QSerialPort::Data8);
    port_->setParity(QSerialPort::NoParity);
    port_->setStopBits(QSerialPort::OneStop);
    if (!port_->open(QIODevice::ReadWrite)) {
        emit problem(u"未找到来电显示设备！！"_s);
        return false;
    }
    // A port that has no modem lines (a pseudo-terminal) refuses these; the modem works without.
    port_->setDataTerminalReady(true);
    port_->setRequestToSend(true);
    port_->clearError();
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
