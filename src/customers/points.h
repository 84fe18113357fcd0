#pragma once
// Points spent on gifts: a redemption takes points off the customer and records the gift; its
// undo reverses exactly that event. No widgets; each writes in one transaction.

#include "data/money.h"
#include "data/sql.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>

namespace wd::customers {

struct Redemption {
    qint64 customerId = 0;
    QString customerName;
    QDate day;       // 兑换日期
    QString gift;    // 兑换商品
    QString points;  // 等价积分, as typed
    QString remark;  // 兑换备注
};
// Refused with "积分不足" when the stored points (read inside the transaction) are fewer than
// asked; a database failure gives "录入失败".
Status redeemPoints(QSqlDatabase db, const Redemption& r);
// Undoes the redemption (a row of 积分兑换记录, by rowid); a database failure gives "删除失败".
Status undoRedemption(QSqlDatabase db, qint64 rowid);

struct RedemptionFilter {
    bool byDate = false;
    QDate from, to;
    bool byName = false;
    QString name;  // exact
    bool byGift = false;
    QString gift;  // exact
};
// 积分兑换记录 with its rowid as 行号.
RowSet redemptions(QSqlDatabase db, const RedemptionFilter& f);
Money pointsOf(QSqlDatabase db, qint64 customerId);

}  // namespace wd::customers
