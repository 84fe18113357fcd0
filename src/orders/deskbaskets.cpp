/*
 * Empties the basket tables 销售临时表 and 收款临时表 in one transaction when this desk is the station's
 * first, then hands the desk's presence to the station as its current desk.
 */
#include "orders/deskbaskets.h"

#include <memory>

using namespace Qt::StringLiterals;

namespace wd::orders {

Status clearOrphanBaskets(QSqlDatabase db, DeskPresence& presence)
{
    Status s;
    if (presence.held() && presence.first())
        s = inTransaction(db, [&] {
            sqlRun(db, u"delete from 销售临时表"_s);
            sqlRun(db, u"delete from 收款临时表"_s);  // the rows of collection windows, likewise
        });
    // Runs whether or not the delete succeeded.
    presence.settle();
    return s;
}

Status joinStationDesks(QSqlDatabase db)
{
    // A second call keeps the existing presence and deletes nothing.
    if (station::currentDesk())
        return Status::success();
    auto presence = std::make_unique<DeskPresence>(db);
    const Status s = clearOrphanBaskets(db, *presence);
    station::setCurrentDesk(std::move(presence));
    return s;
}

}  // namespace wd::orders
