#include "orders/daynumbers.h"

#include "books/journal.h"
#include "data/dates.h"
#include "data/sql.h"

namespace wd::orders {

using namespace Qt::StringLiterals;

QString nextDayNumber(QSqlDatabase db, const QString& column, const QDate& day, const QString& action)
{
    // Over the day's prefix (a range, so the column's index is used), not over the order date.
    const QString prefix = dates::compactDate(day);
    const QString highest =
        sqlScalar(db, u"select max(%1) as cc from 产品销售开票 where %1 between :从 and :到 and length(%1)=12"_s.arg(column),
                  {{u"从"_s, prefix + u"0000"_s}, {u"到"_s, prefix + u"9999"_s}})
            .toString();
    qint64 onLines = 0;
    if (!highest.isEmpty()) {
        bool ok = false;
        onLines = highest.mid(8).toLongLong(&ok);
        if (!ok)
            throw Refusal(column + u"读取错误："_s + highest);
    }
    // A number printed once (a delivery note, an order later deleted or edited back to unshipped)
    // is never handed out again: the day's counter keeps the last one given.
    const qint64 sequence = books::takeDayCounter(db, column, day, onLines);
    if (sequence > 9999)
        throw Refusal(u"%1的%2已经用完（每天最多9999单），无法%3！！"_s.arg(dates::isoDate(day), column, action));
    return prefix + QString::number(sequence).rightJustified(4, u'0');
}

}  // namespace wd::orders
