#include "app/commands.h"

#include "customers/customercommands.h"
#include "stock/stockcommands.h"

namespace wd {

void registerAllCommands()
{
    registerCustomerCommands();
    registerStockCommands();
}

}  // namespace wd
