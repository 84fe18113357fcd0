/*
 * Holds the caller-ID objects the program runs with in one function-local static, and registers
 * the subsystem's Navigator commands. The dispatcher is created on first demand and shared by the
 * board panel, the quick order and the device. startCallerIdDevice picks the device from the
 * session: any mode other than 来电登陆 goes to the USB layer, a MODEM serial kind reads its port from
 * 串口编号, and any other kind runs a simulated box that a control channel drives. Device signals feed
 * the dispatcher's queue, the status bar and deferred warnings. stopCallerIdDevice tears
 * everything down, and it runs on aboutToQuit.
 */
#include "callerid/calleridcommands.h"

#include "callerid/callboard.h"
#include "callerid/callhistory.h"
#include "callerid/controlchannel.h"
#include "callerid/dispatch.h"
#include "callerid/historyform.h"
#include "callerid/modem.h"
#include "callerid/playback.h"
#include "callerid/serialbox.h"
#include "callerid/usbboxes.h"
#include "data/serialports.h"
#include "data/session.h"
#include "data/sql.h"
#include "ui/captions.h"
#include "ui/navigator.h"
#include "ui/prompter.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>
#include <memory>

using namespace Qt::StringLiterals;

namespace wd::callerid {

namespace {

// The box is shared by the serial device and the control channel, which both hold it.
struct Running {
    std::unique_ptr<CallDispatcher> dispatcher;
    std::unique_ptr<CallerIdDevice> device;
    std::shared_ptr<SimulatedSwind> box;
    std::unique_ptr<ControlChannel> channel;
};

// Created on first use and kept until the program ends; the members are emptied earlier by
// stopCallerIdDevice.
Running& running()
{
    static Running r;
    return r;
}

// Queues the warning on the event loop instead of showing it inside the caller, so device setup or
// a device signal handler finishes before a modal box appears.
void warnLater(const QString& text, const QString& caption = {})
{
    QTimer::singleShot(0, [text, caption] { Prompter::instance().warn(text, caption); });
}

// The order line's own recording is played directly. Otherwise the history row with the same order
// number is used, with a notice first. When neither the line nor a matching call has a file, the
// clerk is told the call was not recorded.
void replay(const NavContext& ctx)
{
    Prompter& p = Prompter::instance();
    OrderRecording r;
    try {
        r = recordingOfLine(QSqlDatabase::database(), ctx.lineId);
    } catch (const SqlError& e) {
        p.warn(e.text());
        return;
    }
    if (r.file.isEmpty() && !r.callFound) {
        p.inform(u"该通话没有被录音"_s);
        return;
    }
    if (r.fromHistory)
        p.inform(u"订单里没有录音录音文件，历史来电里找到了录音文件"_s);
    if (r.file.isEmpty())
        return;
    const QString path = resolveRecording(Session::current().stationFolder, r.file);
    if (!Player::instance().play(path))
        p.warn(u"找不到录音文件："_s + path);
}

}  // namespace

// Only the first call creates the dispatcher; later calls ignore mainWindow and db and return the
// same one.
CallDispatcher& dispatcher(QWidget* mainWindow, QSqlDatabase db)
{
    Running& r = running();
    if (!r.dispatcher)
        r.dispatcher = std::make_unique<CallDispatcher>(db, mainWindow, Session::current().stationFolder);
    return *r.dispatcher;
}

// The control channel goes before the device whose pollNow it signals, and the dispatcher goes
// last, after the device that feeds it calls.
void stopCallerIdDevice()
{
    Running& r = running();
    stopUsbDevice();
    r.channel.reset();
    r.device.reset();
    r.box.reset();
    r.dispatcher.reset();
}

CallerIdDevice* runningDevice() { return running().device.get(); }

// The panel is created without a parent, so the caller must give it one or delete it.
QWidget* callWindowsPanel(QWidget* mainWindow, QSqlDatabase db)
{
    return new CallBoardList(dispatcher(mainWindow, db));
}

void saveDeviceLog()
{
    if (Running& r = running(); r.dispatcher)
        r.dispatcher->log().save(Session::current().callerIdMode);
}
SimulatedSwind* simulatedBox() { return running().box.get(); }

void registerCallerIdCommands()
{
    Navigator& nav = Navigator::instance();
    nav.registerCommand(captions::kCallHistory, [](QWidget* parent, const NavContext&) {
        CallHistoryForm form(QSqlDatabase::database(), parent);
        form.setDeviceLog(usbDeviceStartLog());
        form.exec();
    });
    nav.registerCommand(captions::kReplayRecording, [](QWidget*, const NavContext& ctx) { replay(ctx); });
    nav.registerCommand(captions::kStopPlayback, [](QWidget*, const NavContext&) { Player::instance().stop(); });
    registerUsbBoxCommands();
    // The quick order opens beside the top-level window of the widget that issued the command, on
    // the default database.
    nav.registerCommand(captions::kQuickOrder, [](QWidget* parent, const NavContext& ctx) {
        dispatcher(parent ? parent->window() : nullptr).openQuickOrder(ctx.searchText);
    });
    // An order edited after its call counts as the call's order.
    static QMetaObject::Connection edited;
    // Dropping the earlier connection keeps a second registration from marking each edited order
    // twice.
    QObject::disconnect(edited);
    edited = QObject::connect(&nav, &Navigator::orderEditClosed, [](const QString& phone, const QString& orderTime) {
        try {
            markOrdered(QSqlDatabase::database(), phone, orderTime);
        } catch (const SqlError& e) {
            Prompter::instance().warn(e.text());
        }
    });
}

void startCallerIdDevice(QWidget* mainWindow, QSqlDatabase db)
{
    Running& r = running();
    const Session& s = Session::current();
    // Does nothing when a device is already running or the session has no caller-ID mode.
    if (r.device || s.callerIdMode.isEmpty())
        return;
    CallDispatcher& d = dispatcher(mainWindow, db);
    // Devices, sockets and windows go before the application does.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] { stopCallerIdDevice(); });
    if (s.callerIdMode != u"来电登陆"_s) {
        startUsbDevice(mainWindow, d);
        return;
    }
    if (s.serialKind == u"MODEM"_s) {
        int port = 0;
        try {
            // A NULL or non-numeric 编号 gives port 0.
            port = sqlScalar(db, u"select 编号 from 串口编号"_s).toInt();
        } catch (const SqlError& e) {
            warnLater(e.text());
            return;
        }
        r.device = std::make_unique<ModemDevice>(serialports::devicePath(s.stationFolder, port));
    } else {
        r.box = std::make_shared<SimulatedSwind>();
        r.device = std::make_unique<SerialBoxDevice>(r.box, s.serialKind, s.serialPort);
        r.channel = std::make_unique<ControlChannel>(r.box);
        if (!r.channel->listen(ControlChannel::socketPath(s.stationFolder)))
            qWarning("simulated box: %s", qPrintable(r.channel->errorString()));
        // The simulation knows when a line rang: the box is read at once, after the tester's answer.
        QObject::connect(r.channel.get(), &ControlChannel::rang, static_cast<SerialBoxDevice*>(r.device.get()),
                         &SerialBoxDevice::pollNow, Qt::QueuedConnection);
    }
    // Each reported call is queued on the dispatcher.
    QObject::connect(r.device.get(), &CallerIdDevice::callReported, &d, &CallDispatcher::enqueue);
    // A device that went away is said once in the status bar and the log, until it is back.
    QPointer<QLabel> status;
    if (auto* mw = qobject_cast<QMainWindow*>(mainWindow)) {
        status = new QLabel(mw->statusBar());
        status->setObjectName(u"statusCallerId"_s);
        status->setStyleSheet(u"color: #b00000"_s);
        mw->statusBar()->addWidget(status);
        status->hide();
        // The label goes away with the device, and the QPointer captured below then turns null, so
        // the status lambda stops touching it.
        QObject::connect(r.device.get(), &QObject::destroyed, status, &QObject::deleteLater);
    }
    QObject::connect(r.device.get(), &CallerIdDevice::statusChanged, &d, [&d, status](const QString& text) {
        if (!text.isEmpty())
            d.note(text);
        if (status) {
            status->setText(text);
            status->setVisible(!text.isEmpty());
        }
    });
    // The lambda captures only whether a box exists, not the box pointer; a simulated box's
    // problems get the caption 信息.
    const bool box = bool(r.box);
    QObject::connect(r.device.get(), &CallerIdDevice::problem, r.device.get(),
                     [box](const QString& text) { warnLater(text, box ? u"信息"_s : QString()); });
    // Started only after every connection is made, so no report comes before its handler exists.
    r.device->start();
}

}  // namespace wd::callerid
