/*
 * Maps between the login form's port numbers and Linux ttyS device names. It supplies the list of
 * existing ports either from the system's enumeration or from a replaceable lister kept in a
 * function-local static.
 */
#include "shell/serialports.h"

#include <QRegularExpression>
#include <QSerialPortInfo>
#include <algorithm>

namespace wd::shell {

namespace {
PortLister& lister()
{
    static PortLister l;
    return l;
}
}  // namespace

int portNumberOf(const QString& deviceName)
{
    static const QRegularExpression re(QStringLiteral("^(?:/dev/)?ttyS(\\d+)$"));
    const auto m = re.match(deviceName);
    // Port numbers are the device index plus one. "/dev/ttyS10" gives 11, while "ttyUSB0" or
    // "ttyS" give 0.
    return m.hasMatch() ? m.captured(1).toInt() + 1 : 0;
}

QString devicePathOf(int portNumber) { return QStringLiteral("/dev/ttyS%1").arg(portNumber - 1); }

QList<int> systemPortNumbers()
{
    QList<int> numbers;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        const int n = portNumberOf(info.systemLocation());
        // Skips devices without a number and drops repeats before sorting.
        if (n > 0 && !numbers.contains(n))
            numbers << n;
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

void setPortLister(PortLister l) { lister() = std::move(l); }

QList<int> availablePortNumbers() { return lister() ? lister()() : systemPortNumbers(); }

}  // namespace wd::shell
