#include "app/commands.h"

#include "customers/customercommands.h"

namespace wd {

void registerAllCommands()
{
    registerCustomerCommands();
}

}  // namespace wd
