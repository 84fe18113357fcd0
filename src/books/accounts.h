#pragma once
// Water cards, prepaid balances and points.
// Moves run inside the caller's transaction and change balances by relative updates; an undo is
// the same move with the opposite sign. They throw SqlError on a database failure.

#include "books/books.h"

namespace wd::books {

// Units of one product left on a customer's water card (客户水卡总表.还剩数量), moved by delta.
// The balance may go negative; a missing row is added (an empty name is stored as a space).
void adjustCardBalance(QSqlDatabase db, qint64 customerId, const QString& customerName, const QString& product,
                       qint64 delta);
// The stored units, none when the customer's card does not hold the product.
std::optional<qint64> cardBalance(QSqlDatabase db, qint64 customerId, const QString& product);

// A customer's prepaid money (客户资料.预付款剩余), moved by delta.
void adjustPrepaidBalance(QSqlDatabase db, qint64 customerId, Money delta);

// A customer's points (客户资料.积分), moved by delta.
void adjustPoints(QSqlDatabase db, qint64 customerId, Money delta);

}  // namespace wd::books
