#pragma once
// Product stock per warehouse (库存总表.数量). Moves run inside the caller's transaction and change
// the stored quantity by a relative update, so that two desks selling at once never overwrite
// each other's figures; stock may go below zero.

#include "data/money.h"

#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace wd::books {

// What a move found and left: before and after are equal to the stored quantity before and
// after the move; found is false when the warehouse had no row for the product.
struct StockMove {
    bool found = false;
    Money before;
    Money after;
};

enum class MissingStockRow {
    Leave,   // nothing is written; the move reports found = false
    Create,  // a row is started at 0 and moved
};

// Moves the stock of product in warehouse by delta (negative for goods going out).
// Throws SqlError on a database failure.
StockMove adjustProductStock(QSqlDatabase db, const QString& warehouse, const QString& product, Money delta,
                             MissingStockRow missing = MissingStockRow::Create);

// The stored quantity of product in warehouse, none when there is no row. Throws SqlError.
std::optional<Money> productStock(QSqlDatabase db, const QString& warehouse, const QString& product);

}  // namespace wd::books
