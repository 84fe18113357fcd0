#include "callerid/serialbox.h"

#include <cstring>

using namespace Qt::StringLiterals;

namespace wd::callerid {

int boxTypeCode(const QString& kind, int port)
{
    if (port < 1 || port > 4)
        return 0;
    int offset = 0;
    if (kind == u"一路"_s)
        offset = 1;
    else if (kind == u"二路"_s)
        offset = 2;
    else if (kind == u"四路"_s)
        offset = 3;
    else
        return 0;
    return 3 * (port - 1) + offset;
}

int SimulatedSwind::SW_SetType(int type)
{
    static const int kLines[] = {1, 2, 4};
    type_ = type;
    lines_ = type > 0 ? kLines[(type - 1) % 3] : 0;
    queues_.resize(lines_);
    return 1;
}

int SimulatedSwind::SW_ReceiveCID(int line, char* buffer)
{
    if (line == failing_ || line < 0 || line >= queues_.size())
        return -1;
    if (queues_[line].isEmpty())
        return 0;
    const QByteArray number = queues_[line].dequeue();
    std::memset(buffer, 0, kCidBufferSize);
    std::memcpy(buffer, number.constData(), std::min<qsizetype>(number.size(), kCidBufferSize));
    return 1;
}

bool SimulatedSwind::ring(int line, const QString& number)
{
    if (line < 0 || line >= queues_.size())
        return false;
    queues_[line].enqueue(number.toLatin1());
    return true;
}

SerialBoxDevice::SerialBoxDevice(std::shared_ptr<SwindLibrary> library, QString kind, int port, QObject* parent)
    : CallerIdDevice(parent), lib_(std::move(library)), kind_(std::move(kind)), port_(port)
{
    // A ring waits at most one poll for its window; the timer is armed again after each poll,
    // so a slow poll never queues the next one behind it.
    poll_.setInterval(kPollMs);
    poll_.setSingleShot(true);
    connect(&poll_, &QTimer::timeout, this, [this] {
        poll();
        poll_.start();
    });
}

bool SerialBoxDevice::start()
{
    if (!lib_ || lib_->SW_Init() == 0) {
        emit problem(u"发生错误，检查2路串口号码来电盒是否安装!"_s);
        return false;
    }
    lib_->SW_SetType(boxTypeCode(kind_, port_));
    lines_ = lib_->SW_GetCount();
    poll_.start();
    return true;
}

void SerialBoxDevice::pollNow()
{
    if (lines_ == 0)
        return;  // not started
    poll();
    poll_.start();
}

void SerialBoxDevice::poll()
{
    lines_ = lib_->SW_GetCount();
    for (int line = 0; line < lines_; ++line) {
        char buffer[SwindLibrary::kCidBufferSize + 1] = {};
        const int got = lib_->SW_ReceiveCID(line, buffer);
        if (got == -1)
            return;  // the other lines wait for the next poll
        if (got == 0)
            continue;
        // The box fills at most its 17 bytes and need not end them with a zero.
        IncomingCall call =
            readReportedNumber(QString::fromLatin1(buffer, qstrnlen(buffer, SwindLibrary::kCidBufferSize)));
        if (!call.broken && call.number.startsWith(u'0')) {
            call.number.remove(0, 1);
            call.withheld = !isDialableNumber(call.number);
        }
        if (call.number.isEmpty())
            continue;  // a lone "0" is no caller
        emit callReported(call);
    }
}

}  // namespace wd::callerid
