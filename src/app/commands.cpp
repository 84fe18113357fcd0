#include "app/commands.h"

#include "customers/customercommands.h"
#include "orders/followupcommands.h"
#include "orders/ordercommands.h"
#include "print/printcommands.h"
#include "stock/stockcommands.h"

namespace wd {

void registerAllCommands()
{
    registerCustomerCommands();
    registerStockCommands();
    registerOrderCommands();
    registerFollowUpCommands();
    registerPrintCommands();
}

}  // namespace wd
