#include "finance/financecommands.h"

#include "ui/navigator.h"

using namespace Qt::StringLiterals;

namespace wd {

void registerFinanceCommands()
{
}

}  // namespace wd
