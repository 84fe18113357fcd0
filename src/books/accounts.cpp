/*
 * Moves a customer's water-card units, prepaid money and points with relative SQL updates, and
 * pairs each change with a journal entry (recordCount for card units, recordMove for money) so the
 * audit can sum the moves against the balance. Card balances are keyed by customer and product in
 * their own table; prepaid money and points sit on the customer row.
 */
#include "books/accounts.h"

#include "books/journal.h"
#include "data/sql.h"

using namespace Qt::StringLiterals;

namespace wd::books {

void adjustCardBalance(QSqlDatabase db, qint64 customerId, const QString& customerName, const QString& product,
                       qint64 delta)
{
    // Like the ticket balance, older files may hold several rows; every reader keeps to the first.
    const int changed = sqlRun(db,
                               u"update 客户水卡总表 set 还剩数量=coalesce(还剩数量,0)+:数量 where rowid="
                               "(select min(rowid) from 客户水卡总表 where 客户编号=:客户编号 and 产品名称=:产品名称)"_s,
                               {{u"数量"_s, delta}, {u"客户编号"_s, customerId}, {u"产品名称"_s, product}});
    // No row was updated, so the card holds no row for this product yet; one is inserted holding
    // delta, so a first top-up of 10 starts the card at 10.
    if (changed == 0)
        sqlRun(db,
               u"insert into 客户水卡总表 (客户编号,客户名称,产品名称,还剩数量) values (:客户编号,:客户名称,:产品名称,:还剩数量)"_s,
               {{u"客户编号"_s, customerId},
                {u"客户名称"_s, customerName.isEmpty() ? u" "_s : customerName},
                {u"产品名称"_s, product},
                {u"还剩数量"_s, delta}});
    // The move is keyed by customer and product, the same key the audit groups card balances by.
    recordCount(db, Book::Card, {customerId, product, {}, 0}, delta);
}

std::optional<qint64> cardBalance(QSqlDatabase db, qint64 customerId, const QString& product)
{
    // Ordering by rowid with limit 1 reads the same first row that adjustCardBalance updates; a
    // NULL count reads as 0.
    Sql q(db, u"select coalesce(还剩数量,0) from 客户水卡总表 where 客户编号=:客户编号 and 产品名称=:产品名称 order by rowid limit 1"_s,
          {{u"客户编号"_s, customerId}, {u"产品名称"_s, product}});
    const QVariant v = q.scalar();
    // An invalid value means there is no row at all, which is told apart from a stored 0.
    if (!v.isValid())
        return std::nullopt;
    return v.toLongLong();
}

void adjustPrepaidBalance(QSqlDatabase db, qint64 customerId, Money delta)
{
    // Only an existing customer row is changed; unlike cards, no row is added here.
    sqlRun(db, u"update 客户资料 set 预付款剩余=coalesce(预付款剩余,0)+:金额 where id=:id"_s,
           {{u"金额"_s, delta}, {u"id"_s, customerId}});
    recordMove(db, Book::Prepaid, {customerId, {}, {}, 0}, delta);
}

void adjustPoints(QSqlDatabase db, qint64 customerId, Money delta)
{
    sqlRun(db, u"update 客户资料 set 积分=coalesce(积分,0)+:积分 where id=:id"_s, {{u"积分"_s, delta}, {u"id"_s, customerId}});
    recordMove(db, Book::Points, {customerId, {}, {}, 0}, delta);
}

}  // namespace wd::books
