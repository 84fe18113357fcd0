/*
 * Runs the two commission queries over one period: per-worker sums of the paid order lines, and
 * every line of one worker. Both turn the dates into a range with dates::dayRange and bind it as a
 * lower bound that counts and an upper bound that does not.
 */
#include "stock/commission.h"

#include "data/dates.h"
#include "data/sql.h"

using namespace Qt::StringLiterals;

namespace wd::commission {

QList<WorkerTotal> workerTotals(QSqlDatabase db, const QDate& first, const QDate& last)
{
    // Worked case: A with sl 5 and cc 2, B with sl 5 and cc 0, and C with sl 8 and cc 1 give C,
    // then A. B is dropped by cc<>0.
    const auto range = dates::dayRange(first, last);
    // The order is given outside the grouping: SQLite keeps no order of a derived table.
    Sql q(db,
          u"select * from (select 配送工, sum(数量) as sl, sum(应付货款) as je, sum(提成) as cc from 产品销售开票 "
            "where 购物日期>=:rq1 and 购物日期<:rq2 and 交款完毕=:交款完毕 group by 配送工) a "
            "where cc<>0 order by sl desc, 配送工"_s,
          {{u"rq1"_s, range.from}, {u"rq2"_s, range.to}, {u"交款完毕"_s, true}});
    QList<WorkerTotal> out;
    for (const QSqlRecord& r : q.all())
        out.append({r.value(0).toString(), Money::fromDb(r.value(1)), Money::fromDb(r.value(2)),
                    Money::fromDb(r.value(3))});
    return out;
}

QList<QSqlRecord> workerLines(QSqlDatabase db, const QDate& first, const QDate& last, const QString& worker)
{
    const auto range = dates::dayRange(first, last);
    return Sql(db,
               u"select * from 产品销售开票 where 购物日期>=:rq1 and 购物日期<:rq2 and 配送工=:psg "
                 "order by 购物日期, id"_s,
               {{u"rq1"_s, range.from}, {u"rq2"_s, range.to}, {u"psg"_s, worker}})
        .all();
}

}  // namespace wd::commission
