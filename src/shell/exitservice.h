#pragma once
// The database side of closing the main window.

#include "data/sql.h"

#include <QSqlDatabase>
#include <QStringList>

namespace wd::shell {

// Deletes the basket rows of these keys only (this desk's open order forms), in one transaction.
Status deleteBaskets(QSqlDatabase db, const QStringList& keys);

}  // namespace wd::shell
