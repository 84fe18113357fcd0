#pragma once
// Serial ports are chosen by number, as the login lists them and 串口编号 stores them. One
// station setting maps numbers to devices ("3=/dev/ttyUSB0;5=/dev/pts/7"); a number it does
// not name is the built-in port /dev/ttyS{n-1}. Listing the computer's ports gives every port a
// number, so a desk whose only port is a USB adapter can choose it too.

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>

namespace wd::serialports {

using PortMap = QMap<int, QString>;

PortMap parseMap(const QString& text);
QString formatMap(const PortMap& map);
PortMap loadMap(const QString& stationFolder);
bool saveMap(const QString& stationFolder, const PortMap& map, QString* error = nullptr);

// The device of port n: the mapped one, else /dev/ttyS{n-1}.
QString devicePath(const PortMap& map, int number);
QString devicePath(const QString& stationFolder, int number);

struct Port {
    int number = 0;
    QString path;
    friend bool operator==(const Port&, const Port&) = default;
};

// Numbers the devices, ascending by number: a mapped device keeps its number, a built-in
// port ttySk is k+1 unless that number is mapped elsewhere, any other device takes the lowest
// number that names no mapped or listed device, and is added to map.
QList<Port> numberPorts(const QStringList& devicePaths, PortMap& map);

// The device paths of the computer's serial ports (built-in, USB adapters, modems).
QStringList systemPortPaths();
// Where the list comes from: the system unless replaced (an empty function restores it).
void setPortPathSource(std::function<QStringList()> source);

// The computer's ports numbered; numbers given to new devices are kept in the station's
// setting so that the number stays the device's on the next start.
QList<Port> availablePorts(const QString& stationFolder);

}  // namespace wd::serialports
