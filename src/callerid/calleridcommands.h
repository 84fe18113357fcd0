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
// call forms open beside mainWindow.
void startCallerIdDevice(QWidget* mainWindow, QSqlDatabase db);

// The program's dispatch (created beside mainWindow at its first use) and what was started.
CallDispatcher& dispatcher(QWidget* mainWindow = nullptr);
CallerIdDevice* runningDevice();
SimulatedSwind* simulatedBox();

}  // namespace wd::callerid
