#include "app/commands.h"

namespace wd {

void registerAllCommands()
{
    // Each subsystem adds its register call here as its forms arrive.
}

}  // namespace wd
