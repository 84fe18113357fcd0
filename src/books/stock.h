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

// One line of goods moving in or out of a warehouse with its value: 数量 and 金额 change together.
// A new stock row takes the line's product number, size (规格) and unit price; the salesman's
// commission becomes the line's when it is given (goods received carry it, goods issued do not).
struct StockEntry {
    QString product;       // 产品名称
    Money quantity;        // 数量, negative for goods going out
    Money amount;          // 金额, signed like the quantity
    qint64 productId = 0;  // 产品编号 of a new row; 0 leaves it empty
    QString size;          // 规格 of a new row
    std::optional<Money> unitPrice;   // 单价 of a new row
    std::optional<Money> commission;  // 业务员提成, set when given

    // The same move the other way (the undo of a receipt or an issue).
    StockEntry negated() const
    {
        StockEntry e = *this;
        e.quantity = -quantity;
        e.amount = -amount;
        e.commission.reset();
        return e;
    }
};

// Moves the quantity and value of a product in warehouse by entry. Throws SqlError.
StockMove adjustProductStock(QSqlDatabase db, const QString& warehouse, const StockEntry& entry,
                             MissingStockRow missing = MissingStockRow::Create);

}  // namespace wd::books
