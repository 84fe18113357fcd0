/*
 * Reads and saves the reminder settings and runs the reminder queries, each returning a RowSet.
 * The settings live in three tables (未订水提醒天数, 预约设置, 饮水机清洗提醒), read back into one Settings value.
 * Saving runs two transactions: first the overdue group, then the booking and cleaning groups.
 * Releasing a booking rereads the line, returns its stock, lowers the customer's totals and
 * deletes it, all inside one transaction.
 */
#include "customers/reminders.h"

#include "books/stock.h"
#include "data/dates.h"

using namespace Qt::StringLiterals;

namespace wd::customers::reminders {

Settings settings(QSqlDatabase db)
{
    Settings s;
    // The last row read wins; with no rows the defaults of 0 (off) stay.
    for (const QSqlRecord& r : Sql(db, u"select 超时天数,包含未订水 from 未订水提醒天数"_s).all()) {
        s.overdueDays = r.value(0).toInt();
        s.includeNever = r.value(1).toInt() != 0;
    }
    for (const QSqlRecord& r : Sql(db, u"select 提前分钟,间隔分钟 from 预约设置"_s).all()) {
        s.bookingAhead = r.value(0).toInt();
        s.bookingInterval = r.value(1).toInt();
    }
    s.cleaningDays = sqlScalar(db, u"select 天数 from 饮水机清洗提醒"_s).toInt();
    return s;
}

Status saveSettings(QSqlDatabase db, const SettingsInput& in)
{
    // Negative values are refused before either transaction writes anything.
    if (in.overdueDays < 0 || in.bookingAhead < 0 || in.bookingInterval < 0 || in.cleaningDays < 0)
        return Status::failure(u"天数和分钟数不能小于0！！"_s);
    // The overdue group commits on its own, so the zero-interval refusal below leaves it saved.
    Status s = inTransaction(db, [&] {
        if (in.overdueOn)
            sqlRun(db, u"update 未订水提醒天数 set 超时天数=:超时天数,包含未订水=:包含未订水"_s,
                   {{u"超时天数"_s, in.overdueDays}, {u"包含未订水"_s, in.includeNever}});
        else
            sqlRun(db, u"update 未订水提醒天数 set 超时天数=0"_s);
    });
    if (!s)
        return s;
    // Checked only for a ticked booking group; an unticked group writes no interval, so 0 is
    // harmless there.
    if (in.bookingOn && in.bookingInterval == 0)
        return Status::failure(QString::fromUtf8(kZeroInterval));
    return inTransaction(db, [&] {
        if (in.bookingOn)
            sqlRun(db, u"update 预约设置 set 提前分钟=:提前分钟,间隔分钟=:间隔分钟"_s,
                   {{u"提前分钟"_s, in.bookingAhead}, {u"间隔分钟"_s, in.bookingInterval}});
        else
            sqlRun(db, u"update 预约设置 set 提前分钟=:提前分钟"_s, {{u"提前分钟"_s, 0}});
        sqlRun(db, u"update 饮水机清洗提醒 set 天数=:天数"_s, {{u"天数"_s, in.cleaningOn ? in.cleaningDays : 0}});
    });
}

RowSet overdueCustomers(QSqlDatabase db, const QDate& today, int days, bool includeNever)
{
    QString text = u"select * from 客户资料 where 最后订水时间<:最后订水时间"_s;
    if (includeNever)
        text += u" or 最后订水时间 is null or 最后订水时间=''"_s;
    text += u" order by 客户地区,小区域,最后订水时间"_s;
    // The cutoff is today minus days as an ISO date, compared as text: with days 30 a last order
    // exactly 30 days ago is not before the cutoff and is not listed.
    return Sql(db, text, {{u"最后订水时间"_s, dates::isoDate(today.addDays(-days))}}).rowSet();
}

qint64 bookingWindowSecs(int aheadMinutes)
{
    // 1/14 of a day, as stations have always been reminded; a longer lead set by the station
    // (a day, to see tomorrow's bookings at start) widens it.
    constexpr qint64 kDefault = 86400 / 14;
    // 86400/14 is 6171 seconds in integer arithmetic, about 103 minutes. A lead of 60 minutes
    // (3600 s) stays at 6171; a lead of 120 minutes gives 7200. A lead of 0 still gives 6171.
    return qMax(kDefault, qint64(aheadMinutes) * 60);
}

RowSet comingBookings(QSqlDatabase db, const QDateTime& now, int aheadMinutes)
{
    // Both ends are inclusive, so a booking at exactly now is still listed.
    return Sql(db,
               u"select * from 产品销售开票 where 是否预约=:是否预约 and 发货完毕=:发货完毕 "
                 "and 预约时间>=:sj1 and 预约时间<=:sj2 order by 预约时间,id"_s,
               {{u"是否预约"_s, true},
                {u"发货完毕"_s, false},
                {u"sj1"_s, dates::isoDateTime(now)},
                {u"sj2"_s, dates::isoDateTime(now.addSecs(bookingWindowSecs(aheadMinutes)))}})
        .rowSet();
}

RowSet cleaningDue(QSqlDatabase db, const QDate& today)
{
    // The next cleaning may carry a time of day: the whole day counts.
    const auto day = dates::dayRange(today);
    return Sql(db, u"select * from 客户资料 where 下次洗机时间>=:sj1 and 下次洗机时间<:sj2 order by 客户地区,小区域,id"_s,
               {{u"sj1"_s, day.from}, {u"sj2"_s, day.to}})
        .rowSet();
}

RowSet bookedLines(QSqlDatabase db, bool byTime, const QDate& from, const QDate& to)
{
    QString text = u"select * from 产品销售开票 where 是否预约=:是否预约"_s;
    // The period filters on 时间, the order's entry time, while the rows sort by 预约时间.
    if (byTime)
        text += u" and 时间>=:sj1 and 时间<:sj2"_s;
    text += u" order by 预约时间,id"_s;
    Sql q(db, text);
    q.bind(u"是否预约"_s, true);
    if (byTime) {
        const auto range = dates::dayRange(from, to);
        q.bind(u"sj1"_s, range.from);
        q.bind(u"sj2"_s, range.to);
    }
    return q.rowSet();
}

Status releaseBooking(QSqlDatabase db, qint64 lineId)
{
    return inTransaction(db, [&] {
        // Read again inside the transaction: what the grid showed may be stale.
        const QList<QSqlRecord> found =
            Sql(db, u"select 产品名称,库房名称,数量,应付货款,客户编号,发货完毕,交款完毕 from 产品销售开票 where id=:id"_s,
                {{u"id"_s, lineId}})
                .all();
        // Each Refusal leaves the lambda before the stock, the totals or the line are touched.
        if (found.isEmpty())
            throw Refusal(u"该预约记录已经不存在！！"_s);
        const QSqlRecord& line = found.first();
        if (line.value(5).toInt() != 0)
            throw Refusal(QString::fromUtf8(kReleaseShipped));
        if (line.value(6).toInt() != 0)
            throw Refusal(QString::fromUtf8(kReleasePaid));
        const Money quantity = Money::fromDb(line.value(2));
        const Money amount = Money::fromDb(line.value(3));
        books::adjustProductStock(db, line.value(1).toString(), line.value(0).toString(), quantity);
        // The exact amount, so that the customer's total does not drift by the fractions.
        sqlRun(db,
               u"update 客户资料 set 订水总数量=coalesce(订水总数量,0)-:数量,订水总金额=coalesce(订水总金额,0)-:金额 "
                 "where id=:id"_s,
               {{u"数量"_s, quantity}, {u"金额"_s, amount}, {u"id"_s, line.value(4).toLongLong()}});
        // Deleted last, after its values have been used for the stock and the customer's totals.
        sqlRun(db, u"delete from 产品销售开票 where id=:id"_s, {{u"id"_s, lineId}});
    });
}

}  // namespace wd::customers::reminders
