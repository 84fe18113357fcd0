/*
 * Moves and reads product stock, one 库存总表 row per warehouse and product. Each move reads the
 * current figure through productStock only to report before and after. It then changes the row
 * with a relative update, or inserts a row when none exists and the caller allows it. It records
 * the quantity change as a ProductStock move of the current journal event.
 */
#include "books/stock.h"

#include "books/journal.h"
#include "data/sql.h"

using namespace Qt::StringLiterals;

namespace wd::books {

std::optional<Money> productStock(QSqlDatabase db, const QString& warehouse, const QString& product)
{
    Sql q(db, u"select 数量 from 库存总表 where 产品名称=:产品名称 and 库房名称=:库房名称"_s,
          {{u"产品名称"_s, product}, {u"库房名称"_s, warehouse}});
    // Only the first matching row is read, and finish releases the query before returning.
    q.run();
    if (!q.next())
        return std::nullopt;
    const Money m = Money::fromDb(q.value(0));
    q.finish();
    return m;
}

StockMove adjustProductStock(QSqlDatabase db, const QString& warehouse, const QString& product, Money delta,
                             MissingStockRow missing)
{
    StockMove move;
    const auto before = productStock(db, warehouse, product);
    if (before) {
        // Relative update: the figure read above is only reported, never written back.
        sqlRun(db,
               u"update 库存总表 set 数量=coalesce(数量,0)+:数量 where 产品名称=:产品名称 and 库房名称=:库房名称"_s,
               {{u"数量"_s, delta}, {u"产品名称"_s, product}, {u"库房名称"_s, warehouse}});
        move.found = true;
        move.before = *before;
        // Worked example: before 10, delta -3 reports 7, while the database adds -3 to whatever
        // figure it holds by then.
        move.after = *before + delta;
        recordMove(db, Book::ProductStock, {0, product, warehouse, 0}, delta);
        return move;
    }
    // With Leave, nothing is written or recorded and the move stays found = false with zero
    // figures.
    if (missing == MissingStockRow::Leave)
        return move;
    sqlRun(db, u"insert into 库存总表 (库房名称,产品名称,数量) values (:库房名称,:产品名称,:数量)"_s,
           {{u"库房名称"_s, warehouse}, {u"产品名称"_s, product}, {u"数量"_s, delta}});
    move.found = true;
    // A new row starts from delta, so before keeps its default zero.
    move.after = delta;
    recordMove(db, Book::ProductStock, {0, product, warehouse, 0}, delta);
    return move;
}

StockMove adjustProductStock(QSqlDatabase db, const QString& warehouse, const StockEntry& entry,
                             MissingStockRow missing)
{
    StockMove move;
    const auto before = productStock(db, warehouse, entry.product);
    if (before) {
        // The commission is overwritten, not added, while quantity and amount are added to the
        // stored figures.
        Sql q(db,
              entry.commission
                  ? u"update 库存总表 set 数量=coalesce(数量,0)+:数量,金额=coalesce(金额,0)+:金额,业务员提成=:业务员提成 "
                    "where 产品名称=:产品名称 and 库房名称=:库房名称"_s
                  : u"update 库存总表 set 数量=coalesce(数量,0)+:数量,金额=coalesce(金额,0)+:金额 "
                    "where 产品名称=:产品名称 and 库房名称=:库房名称"_s);
        q.bind(u"数量"_s, entry.quantity).bind(u"金额"_s, entry.amount);
        if (entry.commission)
            q.bind(u"业务员提成"_s, *entry.commission);
        q.bind(u"产品名称"_s, entry.product).bind(u"库房名称"_s, warehouse).run();
        move.found = true;
        move.before = *before;
        move.after = *before + entry.quantity;
        // Only the quantity is recorded in the journal. The change to 金额 is not recorded as a
        // move.
        recordMove(db, Book::ProductStock, {0, entry.product, warehouse, 0}, entry.quantity);
        return move;
    }
    if (missing == MissingStockRow::Leave)
        return move;
    // Optional prices and commissions missing from the entry are bound as typed NULL doubles.
    const QVariant none(QMetaType(QMetaType::Double));
    sqlRun(db,
           u"insert into 库存总表 (库房名称,产品编号,产品名称,规格,单价,数量,金额,业务员提成) "
           "values (:库房名称,:产品编号,:产品名称,:规格,:单价,:数量,:金额,:业务员提成)"_s,
           {{u"库房名称"_s, warehouse},
            {u"产品编号"_s, entry.productId ? QVariant(entry.productId) : QVariant(QMetaType(QMetaType::LongLong))},
            {u"产品名称"_s, entry.product},
            {u"规格"_s, entry.size.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(entry.size)},
            {u"单价"_s, entry.unitPrice ? entry.unitPrice->toDb() : none},
            {u"数量"_s, entry.quantity},
            {u"金额"_s, entry.amount},
            {u"业务员提成"_s, entry.commission ? entry.commission->toDb() : none}});
    move.found = true;
    move.after = entry.quantity;
    recordMove(db, Book::ProductStock, {0, entry.product, warehouse, 0}, entry.quantity);
    return move;
}

}  // namespace wd::books
