#pragma once
// Buckets: rentals and their deposits, recycling, owed and lent buckets, bucket stock.
// Moves run inside the caller's transaction and change balances by relative updates; an undo is
// the same move with the opposite sign. They throw SqlError on a database failure.

#include "books/books.h"

namespace wd::books {
}  // namespace wd::books
