#include "books/stock.h"

#include "data/sql.h"

using namespace Qt::StringLiterals;

namespace wd::books {

std::optional<Money> productStock(QSqlDatabase db, const QString& warehouse, const QString& product)
{
    Sql q(db, u"select 数量 from 库存总表 where 产品名称=:产品名称 and 库房名称=:库房名称"_s,
          {{u"产品名称"_s, product}, {u"库房名称"_s, warehouse}});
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
        move.after = *before + delta;
        return move;
    }
    if (missing == MissingStockRow::Leave)
        return move;
    sqlRun(db, u"insert into 库存总表 (库房名称,产品名称,数量) values (:库房名称,:产品名称,:数量)"_s,
           {{u"库房名称"_s, warehouse}, {u"产品名称"_s, product}, {u"数量"_s, delta}});
    move.found = true;
    move.after = delta;
    return move;
}

}  // namespace wd::books
