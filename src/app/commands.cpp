/*
 * Registers every subsystem's commands in a fixed sequence, then fills MainWindow's start and exit
 * hooks. Each start hook receives the window, and the hooks wire the caller-ID device, overdue and
 * booking reminders and the SMS timer to that window and its database.
 */
#include "app/commands.h"

#include "callerid/calleridcommands.h"
#include "containers/containerscommands.h"
#include "customers/customercommands.h"
#include "customers/reminderforms.h"
#include "finance/financecommands.h"
#include "maintenance/maintenancecommands.h"
#include "orders/followupcommands.h"
#include "orders/ordercommands.h"
#include "prepaid/prepaidcommands.h"
#include "print/printcommands.h"
#include "shell/board.h"
#include "shell/mainwindow.h"
#include "sms/smscommands.h"
#include "stock/stockcommands.h"

namespace wd {

void registerAllCommands()
{
    registerCustomerCommands();
    registerStockCommands();
    registerOrderCommands();
    registerFollowUpCommands();
    registerFinanceCommands();
    registerPrepaidCommands();
    registerContainerCommands();
    registerPrintCommands();
    callerid::registerCallerIdCommands();
    registerMaintenanceCommands();
    // The caller-ID hook adds the call-windows panel to the board's side before it starts the
    // device, both on the window's database.
    shell::MainWindow::startHooks().startCallerIdDevice = [](shell::MainWindow* w) {
        w->board()->addSideWidget(callerid::callWindowsPanel(w, w->database()));
        callerid::startCallerIdDevice(w, w->database());
    };
    shell::MainWindow::exitHooks().saveDeviceLog = [] { callerid::saveDeviceLog(); };
    shell::MainWindow::startHooks().startOverdueReminder = [](shell::MainWindow* w) {
        // Both reminder hooks go through ReminderScheduler::of with the same window and database.
        // The booking hook also passes its repeat interval in minutes.
        customers::ReminderScheduler::of(w, w->database())->startOverdue();
    };
    shell::MainWindow::startHooks().startBookingReminders = [](shell::MainWindow* w, int repeatMinutes) {
        customers::ReminderScheduler::of(w, w->database())->startBookings(repeatMinutes);
    };
    // SMS commands are registered after the reminder hooks and before the SMS timer hook is set.
    sms::registerSmsCommands();
    shell::MainWindow::startHooks().startSmsTimer = [](shell::MainWindow* w) { sms::startSmsTimer(w); };
}

}  // namespace wd
