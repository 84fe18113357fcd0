#pragma once
// Baskets of desks that died (power cut, kill) would stay in 销售临时表 for ever: no window is
// left to delete them. A desk that starts while no other desk is signed in to the station (see
// data/desks.h) is the station's first: no window of any desk holds a basket then, so every row
// left is an orphan.

#include "data/desks.h"
#include "data/sql.h"

#include <QString>

namespace wd::orders {

using station::DeskPresence;

// The start of a desk: joins the station's desks for the rest of the program and, when this desk
// is the first, deletes the baskets left behind. A failure is reported and changes nothing.
Status joinStationDesks(QSqlDatabase db);

// The same with a presence of the caller's: clears the orphans when it is the first, then settles.
Status clearOrphanBaskets(QSqlDatabase db, DeskPresence& presence);

}  // namespace wd::orders
