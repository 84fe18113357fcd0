#include "app/commands.h"

#include "callerid/calleridcommands.h"
#include "containers/containerscommands.h"
#include "customers/customercommands.h"
#include "finance/financecommands.h"
#include "orders/followupcommands.h"
#include "orders/ordercommands.h"
#include "prepaid/prepaidcommands.h"
#include "print/printcommands.h"
#include "shell/board.h"
#include "shell/mainwindow.h"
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
    shell::MainWindow::startHooks().startCallerIdDevice = [](shell::MainWindow* w) {
        w->board()->addSideWidget(callerid::callWindowsPanel(w, w->database()));
        callerid::startCallerIdDevice(w, w->database());
    };
    shell::MainWindow::exitHooks().saveDeviceLog = [] { callerid::saveDeviceLog(); };
}

}  // namespace wd
