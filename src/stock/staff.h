#pragma once
// Delivery workers, salesmen and suppliers. These tables have no id column: a row is found
// by SQLite's rowid together with the name it had when it was read, so an edit never lands on
// another row.

#include "data/referencelists.h"
#include "data/sql.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QStringList>

namespace wd::staff {

using namespace Qt::StringLiterals;

// Which stored row a form edits; rowid 0 means a new row.
struct RowRef {
    qint64 rowid = 0;
    QString name;  // the key column as read (姓名, 供货商)
    bool isNew() const { return rowid == 0; }
};
// The reference of a list row read with its "rowid" column and key column.
RowRef refOf(const QSqlRecord& record, const QString& keyColumn);

// ---- Delivery workers (员工列表)
struct WorkerFields {
    QString name;                                // 姓名
    QString phone;                               // 电话
    QString vehicle;                             // 所用车辆
    QString commission = u"是"_s;   // 配送提成, "否"/"是"
    QString region;                              // 一级区域, "全部" or a region
};
QList<QSqlRecord> workerRows(QSqlDatabase db);  // rowid, 姓名, 电话, 所用车辆, 配送提成, 一级区域
bool loadWorker(QSqlDatabase db, const RowRef& ref, WorkerFields* out);
// "全部" followed by every first-level region.
QStringList workerRegionChoices(QSqlDatabase db);
Status saveWorker(QSqlDatabase db, const RowRef& ref, const WorkerFields& f);
Status deleteWorker(QSqlDatabase db, const RowRef& ref);

// ---- Salesmen (业务员表)
QList<QSqlRecord> salesmanRows(QSqlDatabase db);  // rowid, 姓名
Status saveSalesman(QSqlDatabase db, const RowRef& ref, const QString& name);
Status deleteSalesman(QSqlDatabase db, const RowRef& ref);

// ---- Suppliers (供货商列表)
struct SupplierFields {
    QString name;           // 供货商
    QString contact;        // 联系人
    QString phone;          // 电话
    QString mobile;         // 手机
    QString address;        // 地址
    QString owedBuckets;    // 欠空桶, as typed
    QString unpaid;         // 未付货款, as typed
};
QList<QSqlRecord> supplierRows(QSqlDatabase db);  // rowid and every column
bool loadSupplier(QSqlDatabase db, const RowRef& ref, SupplierFields* out);
// The first refusal of the supplier form's checks, empty when the fields may be saved.
QString supplierRefusal(const SupplierFields& f);
Status saveSupplier(QSqlDatabase db, const RowRef& ref, const SupplierFields& f);
Status deleteSupplier(QSqlDatabase db, const RowRef& ref);

}  // namespace wd::staff
