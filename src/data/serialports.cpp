/*
 * Numbers the computer's serial ports and maps numbers to device paths through one station
 * setting, stored as "n=path" pairs joined by ";". availablePorts loads that map, takes the device
 * list from a replaceable source or the system, and lets numberPorts give each device a number.
 * Devices new to the map are added to it, and the map is saved only when it grew.
 */
#include "data/serialports.h"

#include "data/settings.h"

#include <QRegularExpression>
#include <QSerialPortInfo>
#include <QSet>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace wd::serialports {

namespace {

// The list source shared by all callers; while it is empty, availablePorts asks the system.
std::function<QStringList()>& pathSource()
{
    static std::function<QStringList()> f;
    return f;
}

// Numbers start at 1, so builtIn(1) is /dev/ttyS0.
QString builtIn(int number) { return u"/dev/ttyS%1"_s.arg(number - 1); }

// ttySk -> k+1; 0 for any other device.
int builtInNumber(const QString& path)
{
    static const QRegularExpression re(u"^(?:/dev/)?ttyS(\\d+)$"_s);
    const auto m = re.match(path);
    return m.hasMatch() ? m.captured(1).toInt() + 1 : 0;
}

}  // namespace

PortMap parseMap(const QString& text)
{
    PortMap map;
    for (const QString& pair : text.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype eq = pair.indexOf(u'=');
        // Pairs with no "=" or nothing before it are skipped, as are a non-numeric or non-positive
        // number and an empty path; of two pairs with one number, the later wins.
        if (eq <= 0)
            continue;
        bool ok = false;
        const int n = pair.left(eq).trimmed().toInt(&ok);
        const QString path = pair.mid(eq + 1).trimmed();
        if (ok && n > 0 && !path.isEmpty())
            map.insert(n, path);
    }
    return map;
}

QString formatMap(const PortMap& map)
{
    QStringList pairs;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        pairs << QString::number(it.key()) + u'=' + it.value();
    return pairs.join(u';');
}

PortMap loadMap(const QString& folder)
{
    const QString text = settings::get(folder, settings::SerialPorts);
    // A stored text "default" means no device is mapped.
    return text == u"default"_s ? PortMap{} : parseMap(text);
}

bool saveMap(const QString& folder, const PortMap& map, QString* error)
{
    return settings::set(folder, settings::SerialPorts, formatMap(map), error);
}

QString devicePath(const PortMap& map, int number) { return map.value(number, builtIn(number)); }

QString devicePath(const QString& folder, int number) { return devicePath(loadMap(folder), number); }

QList<Port> numberPorts(const QStringList& paths, PortMap& map)
{
    QSet<int> taken;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        taken.insert(it.key());
    QList<Port> ports;
    QStringList unnumbered;
    for (const QString& path : paths) {
        // map.key gives 0 for an unmapped path; no mapped number is 0, so 0 cannot clash.
        if (const int n = map.key(path, 0)) {
            ports.append({n, path});
        } else if (const int b = builtInNumber(path); b > 0 && !map.contains(b)) {
            ports.append({b, path});
            taken.insert(b);
        } else {
            unnumbered << path;
        }
    }
    // Example: map {3=/dev/ttyUSB0}, paths ttyS0, ttyS2, ttyUSB1. ttyS0 takes 1; ttyS2 would be 3,
    // which is mapped, so it waits. taken is {1,3}, so ttyS2 gets 2 and ttyUSB1 gets 4, and both
    // join the map.
    int next = 1;
    for (const QString& path : unnumbered) {
        while (taken.contains(next))
            ++next;
        map.insert(next, path);
        taken.insert(next);
        ports.append({next, path});
    }
    std::sort(ports.begin(), ports.end(), [](const Port& a, const Port& b) { return a.number < b.number; });
    return ports;
}

QStringList systemPortPaths()
{
    QStringList paths;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        if (!paths.contains(info.systemLocation()))
            paths << info.systemLocation();
    paths.sort();
    return paths;
}

void setPortPathSource(std::function<QStringList()> source) { pathSource() = std::move(source); }

QList<Port> availablePorts(const QString& folder)
{
    PortMap map = loadMap(folder);
    const PortMap before = map;
    const QList<Port> ports = numberPorts(pathSource() ? pathSource()() : systemPortPaths(), map);
    // A failed save is ignored.
    if (map != before)
        saveMap(folder, map);  // best effort: the numbers hold for this session either way
    return ports;
}

}  // namespace wd::serialports
