/*
 * Computes and stores the monthly stock reconciliation per product. compute builds five
 * product-to-quantity maps with sums: opening from the previous month's saved closings, then
 * received, issued and sold over the month, and closing from 库存总表. It joins them onto the product
 * list, and compute itself writes nothing. save deletes and reinserts one month's rows through
 * inTransaction. isSaved and savedMonth only read 月结明细表.
 */
#include "finance/monthly.h"

#include "data/dates.h"
#include "data/referencelists.h"

#include <QDate>
#include <QHash>

using namespace Qt::StringLiterals;

namespace wd::monthly {

namespace {

// Product name to a summed quantity, from a statement grouping by 产品名称.
QHash<QString, Money> sums(QSqlDatabase db, const QString& text, Params params)
{
    // Column 0 is taken as the product name and column 1 as the amount; a repeated name keeps the
    // last row's amount.
    QHash<QString, Money> out;
    Sql q(db, text, params);
    const RowSet rows = q.rowSet();
    for (int i = 0; i < rows.count(); ++i)
        out.insert(rows.value(i, 0).toString(), Money::fromDb(rows.value(i, 1)));
    return out;
}

}  // namespace

std::pair<int, int> previousMonth(int year, int month)
{
    // Stepping back 15 days from the first always lands in the previous month, and the year rolls
    // over on its own: 2024-01-01 minus 15 days is 2023-12-17, giving {2023, 12}.
    const QDate before = QDate(year, month, 1).addDays(-15);
    return {before.year(), before.month()};
}

Month compute(QSqlDatabase db, int year, int month)
{
    Month m;
    m.year = year;
    m.month = month;
    const QDate first(year, month, 1);
    // Half-open, so that a date stored with its time of day on the last day still counts.
    const Params range{{u"sj1"_s, dates::isoDate(first)}, {u"sj2"_s, dates::isoDate(first.addMonths(1))}};
    const auto [py, pm] = previousMonth(year, month);
    // If the previous month was never saved, this map is empty and every opening below falls back
    // to QHash::value's default-constructed Money.
    const auto opening = sums(db,
                              u"select 产品名称,本月结存 from 月结明细表 where 结算年份=:结算年份 and 结算月份=:结算月份"_s,
                              {{u"结算年份"_s, py}, {u"结算月份"_s, pm}});
    const auto received = sums(db,
                               u"select 产品名称,sum(数量) as cc from 入库明细表 "
                               "where 单据日期>=:sj1 and 单据日期<:sj2 group by 产品名称"_s,
                               range);
    const auto issued = sums(db,
                             u"select 产品名称,sum(数量) as cc from 出库明细表 "
                             "where 单据日期>=:sj1 and 单据日期<:sj2 group by 产品名称"_s,
                             range);
    const auto sold = sums(db,
                           u"select 产品名称,sum(数量) as cc from 产品销售开票 "
                           "where 购物日期>=:sj1 and 购物日期<:sj2 group by 产品名称"_s,
                           range);
    // The closing balance is the product's stock in every warehouse together, as the month's
    // moves are counted over every warehouse.
    const auto closing = sums(db, u"select 产品名称,sum(数量) as cc from 库存总表 group by 产品名称"_s, {});
    // Only products in this list get a row, in list order. Sums for names missing from the list
    // are dropped.
    const QStringList products = productNames(db);
    for (const QString& p : products) {
        Row r;
        r.product = p;
        r.opening = opening.value(p);
        r.received = received.value(p);
        r.issued = issued.value(p);
        r.sold = sold.value(p);
        r.closing = closing.value(p);
        m.rows << r;
    }
    return m;
}

bool isSaved(QSqlDatabase db, int year, int month)
{
    // Any saved row for the year and month counts as saved.
    return sqlScalar(db, u"select count(*) from 月结明细表 where 结算年份=:结算年份 and 结算月份=:结算月份"_s,
                     {{u"结算年份"_s, year}, {u"结算月份"_s, month}})
               .toInt() > 0;
}

Status save(QSqlDatabase db, const Month& m)
{
    // An empty Month fails before anything touches the database.
    if (m.isEmpty())
        return Status::failure(u"请先结算计算"_s);
    // Deleting first makes a second save replace the month instead of adding rows next to the old
    // ones.
    return inTransaction(db, [&] {
        sqlRun(db, u"delete from 月结明细表 where 结算年份=:结算年份 and 结算月份=:结算月份"_s,
               {{u"结算年份"_s, m.year}, {u"结算月份"_s, m.month}});
        // Year and month come from the computed Month, so each row carries the period it was
        // computed for.
        for (const Row& r : m.rows)
            sqlRun(db,
                   u"insert into 月结明细表 (产品名称,上月结存,本月入库,本月出库,本月销售,本月结存,结算年份,结算月份) "
                   "values (:产品名称,:上月结存,:本月入库,:本月出库,:本月销售,:本月结存,:结算年份,:结算月份)"_s,
                   {{u"产品名称"_s, r.product},
                    {u"上月结存"_s, r.opening},
                    {u"本月入库"_s, r.received},
                    {u"本月出库"_s, r.issued},
                    {u"本月销售"_s, r.sold},
                    {u"本月结存"_s, r.closing},
                    {u"结算年份"_s, m.year},
                    {u"结算月份"_s, m.month}});
    });
}

RowSet savedMonth(QSqlDatabase db, int year, int month)
{
    // rowid order returns the rows in insertion order, which is the product-list order save wrote.
    Sql q(db,
          u"select 产品名称,上月结存,本月入库,本月出库,本月销售,本月结存,结算年份,结算月份 from 月结明细表 "
          "where 结算年份=:结算年份 and 结算月份=:结算月份 order by rowid"_s,
          {{u"结算年份"_s, year}, {u"结算月份"_s, month}});
    return q.rowSet();
}

}  // namespace wd::monthly
