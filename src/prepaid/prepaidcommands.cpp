#include "prepaid/prepaidcommands.h"

#include "ui/navigator.h"

using namespace Qt::StringLiterals;

namespace wd {

void registerPrepaidCommands()
{
}

}  // namespace wd
