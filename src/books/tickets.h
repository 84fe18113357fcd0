#pragma once
// Water tickets: the customers' balances, the station's ticket stock, numbered tickets and their tracking.
// Moves run inside the caller's transaction and change balances by relative updates; an undo is
// the same move with the opposite sign. They throw SqlError on a database failure.

#include "books/books.h"

namespace wd::books {
}  // namespace wd::books
