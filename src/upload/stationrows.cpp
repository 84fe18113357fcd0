/*
 * Reads the station's stock and pending order lines and moves them to head office through
 * HeadOffice. sendStock takes one consistent read of both stock tables and replaces the branch's
 * rows with it. sendLines takes up to limit of a day's pending lines in id order, inserts them at
 * head office, and only then sets 上传完毕=1 on them at the station. pendingDays chooses the days that
 * still hold such lines, and a caller repeats sendLines for a day until it returns 0.
 */
#include "upload/stationrows.h"

#include "data/dates.h"

#include <QSet>
#include <QSqlError>

using namespace Qt::StringLiterals;

namespace wd::upload {

namespace {

QList<StockRow> stockRows(QSqlDatabase db, const QString& table)
{
    // Reads every row of the table with no branch filter; the quantity is passed on exactly as
    // read.
    const RowSet rows = Sql(db, u"select 库房名称,产品名称,数量 from %1"_s.arg(table)).rowSet();
    QList<StockRow> out;
    out.reserve(rows.count());
    for (int i = 0; i < rows.count(); ++i)
        out.append({rows.value(i, 0).toString(), rows.value(i, 1).toString(), rows.value(i, 2)});
    return out;
}

// Numbers as stored (4 decimals at most), null kept null.
QVariant number(const QVariant& v)
{
    // Blank text counts as null too, so an empty cell is sent as null and not converted.
    if (v.isNull() || v.toString().trimmed().isEmpty())
        return {};
    return Money::fromDb(v).toDb();
}

}  // namespace

StockSnapshot readStock(QSqlDatabase station)
{
    // A deferred transaction: the two tables are read from one state of the file, and no
    // desk is kept from writing meanwhile longer than the reads take.
    if (!station.transaction())
        throw SqlError(station.lastError().text());
    StockSnapshot s;
    try {
        s.stock = stockRows(station, u"库存总表"_s);
        s.buckets = stockRows(station, u"空桶库存表"_s);
    } catch (...) {
        // The transaction is rolled back on any exception before rethrowing, so the station
        // connection is never left inside it.
        station.rollback();
        throw;
    }
    station.commit();
    return s;
}

int countPending(QSqlDatabase station, const QDate& day)
{
    // Counts lines in the half-open range from r.from up to r.to that are not yet flagged 上传完毕.
    const dates::DayRange r = dates::dayRange(day);
    return Sql(station, u"select count(*) from 产品销售开票 where 购物日期>=:sj1 and 购物日期<:sj2 and 上传完毕=0"_s,
               {{u"sj1"_s, r.from}, {u"sj2"_s, r.to}})
        .scalar()
        .toInt();
}

QList<QDate> pendingDays(QSqlDatabase station, const QDate& today, const QDate& handedOver)
{
    // Settled days are looked up only from kCatchUpDays before today onward.
    const dates::DayRange recent = dates::dayRange(today.addDays(-kCatchUpDays), today);
    QList<QDate> candidates;
    for (const QString& d : sqlColumn(station, u"select 日期 from 结帐总表 where 日期>=:sj1 and 日期<:sj2"_s,
                                      {{u"sj1"_s, recent.from}, {u"sj2"_s, recent.to}}))
        candidates << dates::parseDate(d);
    if (handedOver.isValid())
        candidates << handedOver;
    // Sorting puts equal dates side by side, so the check against out.last() drops repeats. For
    // example, a hand-over day also listed in 结帐总表 appears once. Unparsable dates are dropped by
    // isValid, and each remaining day costs one count query.
    std::sort(candidates.begin(), candidates.end());
    QList<QDate> out;
    for (const QDate& d : candidates)
        if (d.isValid() && (out.isEmpty() || out.last() != d) && countPending(station, d) > 0)
            out << d;
    return out;
}

QList<OrderLine> pendingLines(QSqlDatabase station, const QDate& day, int limit)
{
    const dates::DayRange r = dates::dayRange(day);
    // order by id together with limit makes each call take the lowest pending ids. Once they are
    // flagged, the next call moves on to the following ids.
    const RowSet rows = Sql(station,
                            u"select id,单据编号,产品名称,数量,销售单价,应付货款,客户姓名,地址,购物日期 from 产品销售开票 "
                            "where 购物日期>=:sj1 and 购物日期<:sj2 and 上传完毕=0 order by id limit :n"_s,
                            {{u"sj1"_s, r.from}, {u"sj2"_s, r.to}, {u"n"_s, limit}})
                            .rowSet();
    QList<OrderLine> out;
    out.reserve(rows.count());
    for (int i = 0; i < rows.count(); ++i) {
        OrderLine l;
        l.id = rows.value(i, 0).toLongLong();
        l.number = rows.value(i, 1).toString();
        l.product = rows.value(i, 2).toString();
        l.quantity = number(rows.value(i, 3));
        l.price = number(rows.value(i, 4));
        l.amount = number(rows.value(i, 5));
        l.customer = rows.value(i, 6).toString();
        l.address = rows.value(i, 7).toString();
        // An unparsable date leaves the line's date null.
        const QDateTime when = dates::parseDateTime(rows.value(i, 8).toString());
        if (when.isValid())
            l.date = when;
        out << l;
    }
    return out;
}

void markUploaded(QSqlDatabase station, const QList<qint64>& ids)
{
    if (ids.isEmpty())
        return;
    // All flags are set in one transaction: either every id is marked or none is.
    Transaction tx(station);
    Sql mark(station, u"update 产品销售开票 set 上传完毕=1 where id=:id"_s);
    for (qint64 id : ids) {
        mark.bind(u"id"_s, id);
        mark.run();
    }
    tx.commit();
}

int sendLines(QSqlDatabase station, HeadOffice& office, const QString& branch, const QDate& day, int limit)
{
    const QList<OrderLine> lines = pendingLines(station, day, limit);
    if (lines.isEmpty())
        return 0;
    // Head office first, then the mark: a lost mark only sends lines head office skips.
    office.insertLines(branch, lines);
    QList<qint64> ids;
    ids.reserve(lines.size());
    for (const OrderLine& l : lines)
        ids << l.id;
    markUploaded(station, ids);
    // Returns every line that was taken, including lines head office skipped as already held.
    // After a lost mark, the day therefore still moves forward instead of reporting 0 too early.
    return int(lines.size());
}

void sendStock(QSqlDatabase station, HeadOffice& office, const QString& branch)
{
    const StockSnapshot s = readStock(station);
    office.replaceStock(branch, s.stock, s.buckets);
}

}  // namespace wd::upload
