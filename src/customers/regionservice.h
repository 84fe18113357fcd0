#pragma once
// Regions (first and second level) and customer types: the small master tables whose names
// customers, workers and order lines carry as text. Names are kept exactly as typed (a trailing
// blank makes another name); uniqueness is checked inside the write transaction.

#include "data/referencelists.h"
#include "data/sql.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QStringList>

namespace wd::customers {

Status addRegion(QSqlDatabase db, const QString& region);
Status removeRegion(QSqlDatabase db, const QString& region);

Status addSubRegion(QSqlDatabase db, const QString& region, const QString& subRegion);
Status removeSubRegion(QSqlDatabase db, const QString& region, const QString& subRegion);
QList<QSqlRecord> subRegionRows(QSqlDatabase db);  // 区域, 小区域

// A type without a commission gets 0 (done when the type form opens).
void repairTypeCommissions(QSqlDatabase db);
// commissionText may be empty (0); otherwise it must be a number.
Status addCustomerType(QSqlDatabase db, const QString& type, const QString& commissionText);
Status removeCustomerType(QSqlDatabase db, const QString& type);
QList<QSqlRecord> customerTypeRows(QSqlDatabase db);  // 客户类型, 提成

// Copies every type's commission onto all customers of that type, in one transaction. Refused,
// with nothing written, when a type's commission is not a number.
Status applyTypeCommissions(QSqlDatabase db);

}  // namespace wd::customers
