#pragma once
// The caller-ID subsystem as the program uses it: its commands (the call history, playback, the
// quick order), and the device chosen at login, started when the main window is first shown.

#include <QSqlDatabase>

class QWidget;

namespace wd::callerid {

class CallDispatcher;
class CallerIdDevice;
class SimulatedSwind;

// Registers "历史来电记录", "录音重放", "停止播放录音" and "快速开单" with the Navigator.
void registerCallerIdCommands();

// Starts the device layer of the session's caller-ID mode; its calls go to the dispatch, whose
// call forms open beside mainWindow. It stops when the program quits.
void startCallerIdDevice(QWidget* mainWindow, QSqlDatabase db);
// Stops the device and its control channel, and closes the dispatch's windows.
void stopCallerIdDevice();
// The board's panel of open call windows, on the program's dispatch.
QWidget* callWindowsPanel(QWidget* mainWindow, QSqlDatabase db);
// The main window's exit: the device log is saved as the session's caller-ID mode asks.
void saveDeviceLog();

// The program's dispatch (created beside mainWindow on db at its first use) and what was started.
CallDispatcher& dispatcher(QWidget* mainWindow = nullptr, QSqlDatabase db = QSqlDatabase::database());
CallerIdDevice* runningDevice();
SimulatedSwind* simulatedBox();

}  // namespace wd::callerid
