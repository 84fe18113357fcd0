#pragma once
// The list of warehouses (库房名称). Stock rows name their warehouse by text, so renaming or
// deleting a warehouse leaves the stock rows that name it as they are.

#include "data/sql.h"

#include <QSqlDatabase>
#include <QString>

namespace wd::warehouses {

// id and 库房名称 of every warehouse, in id order (the first is the default).
RowSet rows(QSqlDatabase db);
// Adds a warehouse (id 0) or renames one; the name is trimmed, required and unique.
Status save(QSqlDatabase db, qint64 id, const QString& name, qint64* savedId = nullptr);
Status remove(QSqlDatabase db, qint64 id);

}  // namespace wd::warehouses
