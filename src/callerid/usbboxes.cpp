/*
 * Starts, holds and stops the one USB caller-ID box the session's mode asks for, and connects it
 * to the call dispatcher, the main window and the control channel. All running state sits in one
 * process-wide Running value: startUsbDevice fills it once, stopUsbDevice empties it, and the
 * accessors below only read it. Each box kind has its own wiring for logs, recordings and status,
 * then they share the same hand-off of reported calls to the dispatcher. The navigator commands
 * registered at the end act only while a Q-type box is running.
 */
#include "callerid/usbboxes.h"

#include "callerid/controlchannel.h"
#include "callerid/dispatch.h"
#include "callerid/hbox.h"
#include "callerid/qbox.h"
#include "callerid/qboxwindow.h"
#include "callerid/xbox.h"
#include "data/serialports.h"
#include "data/session.h"
#include "orders/callorderform.h"
#include "ui/captions.h"
#include "ui/navigator.h"
#include "ui/prompter.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>
#include <memory>

using namespace Qt::StringLiterals;

namespace wd::callerid {

namespace {

// Process-wide state of the running box. The device is owned here; box is shared because for the H
// and Q types it is the same object the device uses as its library; qWindow is a QPointer, so it
// turns null once the window is destroyed.
struct Running {
    std::unique_ptr<CallerIdDevice> device;
    std::shared_ptr<SimulatedBox> box;
    std::unique_ptr<ControlChannel> channel;
    QPointer<QBoxWindow> qWindow;
};

Running& running()
{
    static Running r;
    return r;
}

// A zero-timeout single shot opens the prompt from the event loop instead of inside the caller,
// such as startup or a signal sent by the device.
void warnLater(const QString& text, const QString& caption = {})
{
    QTimer::singleShot(0, [text, caption] { Prompter::instance().warn(text, caption); });
}

// Finds the field by object name; a null window or a window without that field leaves everything
// unchanged.
void showInQuickOrder(QWidget* mainWindow, const QString& number)
{
    if (mainWindow)
        if (auto* field = mainWindow->findChild<QLineEdit*>(u"quickOrderEdit"_s))
            field->setText(number);
}

}  // namespace

void startUsbDevice(QWidget* mainWindow, CallDispatcher& d)
{
    Running& r = running();
    // A second call while a device exists does nothing, so the box is never started twice.
    if (r.device)
        return;
    const Session& s = Session::current();
    // The mode carries the login prefix; dropping its length leaves the model, e.g. "录音登陆Q型"
    // becomes "Q型".
    const QString model = s.callerIdMode.mid(QStringLiteral("录音登陆").size());
    QPointer<QWidget> window(mainWindow);
    QString caption;
    bool quickField = true;
    if (model == u"H型"_s || model == u"H型无录音"_s) {
        auto lib = std::make_shared<SimulatedSwind2>();
        // An empty or non-numeric line count gives 0 from toInt, which qMax raises to 1; the third
        // argument is true only for "H型", the mode with recording.
        auto* h = new HBoxDevice(lib, qMax(1, s.recordingLines.toInt()), model == u"H型"_s, s.stationFolder);
        r.device.reset(h);
        r.box = lib;
        caption = u"信息"_s;
        QObject::connect(h, &HBoxDevice::logLine, &d, [&d](const QString& line) { d.log().append(line); });
        // A recording with no number has no form to attach to; otherwise the file path goes to the
        // open form of that number, if the dispatcher has one.
        QObject::connect(h, &HBoxDevice::recordingStarted, &d,
                         [&d](int, const QString& number, const QString& path) {
                             if (number.isEmpty())
                                 return;
                             if (orders::CallOrderForm* form = d.formFor(number))
                                 form->setRecordingFile(path);
                         });
    } else if (model == u"X型"_s) {
        auto* x = new XBoxDevice(serialports::devicePath(s.stationFolder, s.recordingLines.toInt()));
        r.device.reset(x);
        // The simulated X box keeps a pointer to the device and feeds its frames into it, so a
        // tester's ring takes the same path as bytes from the port.
        r.box = std::make_shared<SimulatedXBox>(x);
        quickField = false;
    } else if (model == u"Q型"_s) {
        auto lib = std::make_shared<SimulatedQnv>();
        bool ok = false;
        const int gain = s.station.qLineGain.toInt(&ok);
        // A gain that does not parse as a number falls back to 2.
        auto* q = new QBoxDevice(lib, s.stationFolder, ok ? gain : 2);
        r.device.reset(q);
        r.box = lib;
        QObject::connect(q, &QBoxDevice::recordingStarted, &d,
                         [&d](int, const QString& number, const QString& path) {
                             if (number.isEmpty())
                                 return;
                             if (orders::CallOrderForm* form = d.formFor(number))
                                 form->setRecordingFile(path);
                         });
        // The box's messages join the device log, which keeps them when the program ends.
        QObject::connect(q, &QBoxDevice::logAdded, &d, [&d](const QString& line) { d.log().append(line); });
        // The QPointer copy of the window becomes null if the main window goes away, and
        // showInQuickOrder then does nothing.
        QObject::connect(q, &QBoxDevice::numberShown, q, [window](const QString& n) { showInQuickOrder(window, n); });
        // The status panel is added only when the main window is a QMainWindow, since it needs the
        // status bar.
        if (auto* w = qobject_cast<QMainWindow*>(mainWindow)) {
            auto* panel = new QLabel(w);
            panel->setObjectName(u"statusRecordingBox"_s);
            w->statusBar()->addWidget(panel);
            QObject::connect(q, &QBoxDevice::statusChanged, panel, &QLabel::setText);
        }
        quickField = false;  // the box's own signal fills the field, dispatched or not
    } else {
        // An unknown mode is reported and nothing is stored, so a later call can try again.
        warnLater(QString::fromUtf8(kUsbKindsText));
        return;
    }
    CallerIdDevice* device = r.device.get();
    // The number goes into the quick-order field before the call is queued, and only for kinds
    // that do not fill the field themselves.
    QObject::connect(device, &CallerIdDevice::callReported, &d, [&d, window, quickField](const IncomingCall& call) {
        if (quickField)
            showInQuickOrder(window, call.number);
        d.enqueue(call);
    });
    // Connected before start(), so a failure that start() reports through problem is already
    // shown. Only the H type sets a caption; the others pass an empty one.
    QObject::connect(device, &CallerIdDevice::problem, device,
                     [caption](const QString& text) { warnLater(text, caption); });
    r.channel = std::make_unique<ControlChannel>(r.box);
    // A socket that cannot be opened is only logged: the device still starts, it just cannot be
    // rung by a tester.
    if (!r.channel->listen(ControlChannel::socketPath(s.stationFolder)))
        qWarning("simulated box: %s", qPrintable(r.channel->errorString()));
    device->start();
}

void stopUsbDevice()
{
    Running& r = running();
    // Runs from the users of the device down to the device: the Q window first, then the control
    // channel that holds the box, then the device and box. Deleting a null pointer does nothing,
    // so this also works when no window was opened.
    delete r.qWindow.data();
    r.channel.reset();
    r.device.reset();
    r.box.reset();
}

CallerIdDevice* runningUsbDevice() { return running().device.get(); }
SimulatedBox* usbSimulatedBox() { return running().box.get(); }
// Null unless the running device is a Q-type box.
QBoxDevice* qBoxDevice() { return qobject_cast<QBoxDevice*>(running().device.get()); }

QString usbDeviceStartLog()
{
    const QBoxDevice* q = qBoxDevice();
    return q ? q->startLog() : QString();
}

void registerUsbBoxCommands()
{
    Navigator& nav = Navigator::instance();
    // The main window answers for other modes before it asks for the window.
    nav.registerCommand(captions::kQBoxLog, [](QWidget* parent, const NavContext&) {
        QBoxDevice* q = qBoxDevice();
        if (!q) {
            Prompter::instance().warn(u"您没有选择Q型来电接收盒！！"_s);
            return;
        }
        Running& r = running();
        // One window is created and reused while it exists; after it is destroyed the QPointer is
        // null and the next command builds a new one.
        if (!r.qWindow)
            r.qWindow = new QBoxWindow(q, parent ? parent->window() : nullptr);
        r.qWindow->show();
        r.qWindow->raise();
        r.qWindow->activateWindow();
    });
    // Reopens the Q box; with any other kind running, the command does nothing.
    nav.registerCommand(captions::kQBoxRestart, [](QWidget*, const NavContext&) {
        if (QBoxDevice* q = qBoxDevice())
            q->open();
    });
}

}  // namespace wd::callerid
