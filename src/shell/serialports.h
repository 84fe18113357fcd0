#pragma once
// Serial port numbers as the login form lists them: port "n" is the device /dev/ttyS{n-1}.

#include <QList>
#include <QString>
#include <functional>

namespace wd::shell {

// "ttyS0" or "/dev/ttyS0" -> 1; 0 for a device that has no port number.
int portNumberOf(const QString& deviceName);
QString devicePathOf(int portNumber);

// The numbers of the serial ports the computer has, ascending.
QList<int> systemPortNumbers();

// Where the login form's list of existing ports comes from (the system unless replaced).
using PortLister = std::function<QList<int>()>;
void setPortLister(PortLister lister);  // an empty function restores the system's list
QList<int> availablePortNumbers();

}  // namespace wd::shell
