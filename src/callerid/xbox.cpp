#include "callerid/xbox.h"

#include <QRegularExpression>
#include <QSerialPort>

using namespace Qt::StringLiterals;

namespace wd::callerid {

QStringList XFrameReader::feed(const QByteArray& bytes)
{
    QStringList numbers;
    for (const char byte : bytes) {
        hex_ += QString::fromLatin1(QByteArray(1, byte).toHex().toUpper());
        // The leading byte is never part of the number, whatever digits it holds.
        const qsizetype f = hex_.indexOf(u'F', 2);
        if (f < 0) {
            if (hex_.size() > kCap)
                hex_.clear();
            continue;
        }
        const qsizetype after = hex_.size() - 1 - f;
        // An odd count of digits ends in the low nibble (F and the closing byte follow); an even
        // count in a byte F? of its own, then the closing byte.
        const bool complete = (f % 2 == 1 && after == 2) || (f % 2 == 0 && after == 3);
        if (!complete) {
            if (after > 3)
                hex_.clear();  // no frame can end this way: start over
            continue;
        }
        // Stray bytes before the frame's leading byte: the frame starts where the rest is digits.
        static const QRegularExpression decimal(u"^[0-9]{3,20}$"_s);
        for (qsizetype start = 0; start + 2 < f; start += 2) {
            const QString digits = hex_.mid(start + 2, f - start - 2);
            if (decimal.match(digits).hasMatch()) {
                numbers << digits;
                break;
            }
        }
        hex_.clear();
    }
    return numbers;
}

QByteArray xFrame(const QString& number)
{
    QString hex = u"A5"_s + number + u"F"_s;
    if (hex.size() % 2)
        hex += u"0"_s;
    return QByteArray::fromHex(hex.toLatin1()) + QByteArray(1, char(0x3C));
}

XBoxDevice::XBoxDevice(QString devicePath, QObject* parent)
    : CallerIdDevice(parent), path_(std::move(devicePath)), port_(new QSerialPort(this))
{
    connect(port_, &QSerialPort::readyRead, this, [this] { receive(port_->readAll()); });
}

XBoxDevice::~XBoxDevice() = default;

bool XBoxDevice::isOpen() const { return port_->isOpen(); }

bool XBoxDevice::start()
{
    if (port_->isOpen())
        return true;
    port_->setPortName(path_);
    port_->setBaudRate(1200);
    port_->setDataBits(QSerialPort::Data8);
    port_->setParity(QSerialPort::NoParity);
    port_->setStopBits(QSerialPort::OneStop);
    if (!port_->open(QIODevice::ReadWrite)) {
        emit problem(u"X型串口编号打开失败，请确认您输入的串口号是否正确或者录入其他串口编号再登陆系统。"_s);
        return false;
    }
    // Some ports (a pseudo-terminal among them) refuse the control lines; the data still flows.
    port_->setDataTerminalReady(true);
    port_->setRequestToSend(true);
    port_->clearError();
    return true;
}

void XBoxDevice::receive(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    if (lastByte_.isValid() && lastByte_.elapsed() > kGapMs)
        reader_.reset();
    lastByte_.start();
    for (const QString& number : reader_.feed(bytes)) {
        IncomingCall call = readReportedNumber(number);
        call.captionPrefix = u"X型来电订水："_s;
        call.raiseOpenForm = false;
        emit callReported(call);
    }
}

bool SimulatedXBox::ring(int line, const QString& number)
{
    static const QRegularExpression decimal(u"^[0-9]{1,20}$"_s);
    if (line != 0 || !device_ || !decimal.match(number).hasMatch())
        return false;
    device_->receive(xFrame(number));
    return true;
}

}  // namespace wd::callerid
