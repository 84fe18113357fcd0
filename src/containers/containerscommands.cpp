#include "containers/containerscommands.h"

#include "ui/navigator.h"

using namespace Qt::StringLiterals;

namespace wd {

void registerContainerCommands()
{
}

}  // namespace wd
