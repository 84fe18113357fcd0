/*
 * Keeps customer points and the gifts bought with them. redeemPoints checks the form's values,
 * then in one transaction confirms the customer still exists, checks the stored balance, opens a
 * 积分兑换 event, records the gift under that event and lowers the balance. undoRedemption goes from a
 * 积分兑换记录 row back to its event and undoes it. redemptions lists the records by optional filters.
 */
#include "customers/points.h"

#include "books/accounts.h"
#include "books/journal.h"
#include "data/dates.h"

using namespace Qt::StringLiterals;

namespace wd::customers {

Money pointsOf(QSqlDatabase db, qint64 customerId)
{
    return Money::fromDb(sqlScalar(db, u"select 积分 from 客户资料 where id=:id"_s, {{u"id"_s, customerId}}));
}

Status redeemPoints(QSqlDatabase db, const Redemption& r)
{
    if (r.customerId <= 0)
        return Status::failure(u"请先选择客户！！"_s);
    // A negative amount would add points instead of spending them.
    const auto points = Money::parse(r.points);
    if (!points || *points <= Money())
        return Status::failure(u"等价积分必须是大于0的数字！！"_s);
    if (r.gift.trimmed().isEmpty())
        return Status::failure(u"请选择兑换商品！！"_s);
    return inTransaction(db, u"录入失败："_s, [&] {
        if (sqlScalar(db, u"select count(*) from 客户资料 where id=:id"_s, {{u"id"_s, r.customerId}}).toLongLong() == 0)
            throw Refusal(u"该客户资料已经不存在！！"_s);
        // Checked against the stored points, not those the form showed: another desk may have
        // spent or corrected them meanwhile.
        if (pointsOf(db, r.customerId) < *points)
            throw Refusal(u"积分不足"_s);
        // The event is opened before the insert so that currentEvent, stored in 事件号, names it;
        // undoRedemption reaches the event through that row.
        books::describeEvent(db, u"积分兑换"_s);
        sqlRun(db,
               u"insert into 积分兑换记录 (客户编号,客户姓名,兑换日期,兑换礼品,兑换积分,备注,事件号) "
               "values (:客户编号,:客户姓名,:兑换日期,:兑换礼品,:兑换积分,:备注,:事件号)"_s,
               {{u"客户编号"_s, r.customerId},
                {u"客户姓名"_s, r.customerName},
                {u"兑换日期"_s, dates::isoDate(r.day)},
                {u"兑换礼品"_s, r.gift},
                {u"兑换积分"_s, *points},
                {u"备注"_s, r.remark},
                {u"事件号"_s, books::currentEvent(db)}});
        books::adjustPoints(db, r.customerId, -*points);
    });
}

Status undoRedemption(QSqlDatabase db, qint64 rowid)
{
    // A Refusal keeps its own text and any SqlError becomes the fixed message; in both cases
    // commit is not reached.
    try {
        Transaction tx(db);
        books::undoEvent(db, books::rowEvent(db, u"积分兑换记录"_s, rowid));
        tx.commit();
        return Status::success();
    } catch (const Refusal& r) {
        return Status::failure(r.text());
    } catch (const SqlError&) {
        return Status::failure(u"删除失败"_s);
    }
}

RowSet redemptions(QSqlDatabase db, const RedemptionFilter& f)
{
    // The where 1=1 lets each enabled filter add its clause with "and". Each clause's parameter is
    // bound below only under the same flag, so clauses and bindings stay paired.
    QString sql = u"select rowid as 行号,* from 积分兑换记录 where 1=1"_s;
    if (f.byDate)
        sql += u" and 兑换日期 between :sj1 and :sj2"_s;
    if (f.byName)
        sql += u" and 客户姓名=:客户姓名"_s;
    if (f.byGift)
        sql += u" and 兑换礼品=:兑换礼品"_s;
    Sql q(db, sql + u" order by 兑换日期,rowid"_s);
    if (f.byDate) {
        // qMin/qMax put the range in order, so a range entered with the later day first still
        // finds the days between them.
        q.bind(u"sj1"_s, dates::isoDate(qMin(f.from, f.to)));
        q.bind(u"sj2"_s, dates::isoDate(qMax(f.from, f.to)));
    }
    if (f.byName)
        q.bind(u"客户姓名"_s, f.name);
    if (f.byGift)
        q.bind(u"兑换礼品"_s, f.gift);
    return q.rowSet();
}

}  // namespace wd::customers
