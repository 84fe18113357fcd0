#pragma once
// The USB recording boxes chosen at login ("录音登陆H型", "录音登陆H型无录音", "录音登陆X型",
// "录音登陆Q型"): each runs against its simulated box, which a tester drives through the control
// channel (simbox.sock in the station folder), the X type also on its serial port.

#include <QString>

class QWidget;

namespace wd::callerid {

class CallDispatcher;
class CallerIdDevice;
class QBoxDevice;
class SimulatedBox;

// Starts the box of the session's USB mode; calls go to the dispatch, recordings into the call's
// form, numbers into the main window's quick-order field. A mode no box answers to is reported.
void startUsbDevice(QWidget* mainWindow, CallDispatcher& dispatcher);
void stopUsbDevice();

CallerIdDevice* runningUsbDevice();
SimulatedBox* usbSimulatedBox();
QBoxDevice* qBoxDevice();
// The Q-type box's start-up log, for the call history's second page (empty for other boxes).
QString usbDeviceStartLog();

// "Q型来电接收盒调试" (the box's window) and "重启Q型来电接收盒".
void registerUsbBoxCommands();

inline constexpr const char* kUsbKindsText =
    "不支持的来电设备类型，可用的类型：串口来电（MODEM、一路、二路、四路），USB来电录音（H型、H型无录音、X型、Q型）";

}  // namespace wd::callerid
