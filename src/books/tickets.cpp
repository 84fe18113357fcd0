#include "books/tickets.h"

using namespace Qt::StringLiterals;

namespace wd::books {
}  // namespace wd::books
