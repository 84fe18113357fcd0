#include "stock/staff.h"

#include "data/money.h"

namespace wd::staff {

namespace {

QString s(const char* t) { return QString::fromUtf8(t); }

bool blank(const QString& t) { return t.trimmed().isEmpty(); }

QString goneText() { return s("该记录已不存在，请重新打开列表！！"); }

// Runs an update or delete of the row a reference names; refuses when nothing matched (the
// row was deleted, renamed or renumbered since the list was read).
void runOnRow(QSqlDatabase db, const QString& text, const QString& keyColumn, const RowRef& ref, Params values)
{
    Sql q(db, text + s(" where rowid=:rowid and coalesce(") + keyColumn + s(",'')=:原名称"), values);
    q.bind(s("rowid"), ref.rowid);
    q.bind(s("原名称"), ref.name);
    q.run();
    if (q.rowsAffected() != 1)
        throw Refusal(goneText());
}

QSqlRecord rowOf(QSqlDatabase db, const QString& table, const QString& keyColumn, const RowRef& ref)
{
    const auto rows = Sql(db,
                          s("select * from ") + table + s(" where rowid=:rowid and coalesce(") + keyColumn +
                              s(",'')=:原名称"),
                          {{s("rowid"), ref.rowid}, {s("原名称"), ref.name}})
                          .all();
    return rows.isEmpty() ? QSqlRecord() : rows.first();
}

}  // namespace

RowRef refOf(const QSqlRecord& record, const QString& keyColumn)
{
    return {record.value(s("rowid")).toLongLong(), record.value(keyColumn).toString()};
}

// ---- Delivery workers

QList<QSqlRecord> workerRows(QSqlDatabase db)
{
    return Sql(db, s("select rowid, 姓名, 电话, 所用车辆, 配送提成, 一级区域 from 员工列表 order by rowid")).all();
}

bool loadWorker(QSqlDatabase db, const RowRef& ref, WorkerFields* out)
{
    const QSqlRecord r = rowOf(db, s("员工列表"), s("姓名"), ref);
    if (r.isEmpty())
        return false;
    out->name = r.value(s("姓名")).toString();
    out->phone = r.value(s("电话")).toString();
    out->vehicle = r.value(s("所用车辆")).toString();
    out->commission = r.value(s("配送提成")).toString();
    out->region = r.value(s("一级区域")).toString();
    return true;
}

QStringList workerRegionChoices(QSqlDatabase db)
{
    QStringList regions{s(kAllRegions)};
    Sql q(db, s("select 区域 from 区域 order by rowid"));
    q.run();
    while (q.next())
        regions << q.value(0).toString();
    return regions;
}

Status saveWorker(QSqlDatabase db, const RowRef& ref, const WorkerFields& f)
{
    if (blank(f.region))
        return Status::failure(s("请选择配送区域"));
    // Orders, collections and commission name a worker by name: a worker without one is lost.
    if (blank(f.name))
        return Status::failure(s("请填写员工姓名！！"));
    return inTransaction(db, [&] {
        const Params values = {{s("姓名"), f.name},
                               {s("电话"), f.phone},
                               {s("所用车辆"), f.vehicle},
                               {s("配送提成"), f.commission},
                               {s("一级区域"), f.region}};
        if (ref.isNew())
            Sql(db, s("insert into 员工列表 (姓名, 电话, 所用车辆, 配送提成, 一级区域) "
                      "values (:姓名, :电话, :所用车辆, :配送提成, :一级区域)"),
                values)
                .run();
        else
            runOnRow(db, s("update 员工列表 set 姓名=:姓名, 电话=:电话, 所用车辆=:所用车辆, 配送提成=:配送提成, "
                           "一级区域=:一级区域"),
                     s("姓名"), ref, values);
    });
}

Status deleteWorker(QSqlDatabase db, const RowRef& ref)
{
    return inTransaction(db, [&] { runOnRow(db, s("delete from 员工列表"), s("姓名"), ref, {}); });
}

// ---- Salesmen

QList<QSqlRecord> salesmanRows(QSqlDatabase db)
{
    return Sql(db, s("select rowid, 姓名 from 业务员表 order by rowid")).all();
}

Status saveSalesman(QSqlDatabase db, const RowRef& ref, const QString& name)
{
    // Customers name their salesman by name: a salesman without one cannot be chosen.
    if (blank(name))
        return Status::failure(s("请填写业务员姓名！！"));
    return inTransaction(db, [&] {
        if (ref.isNew())
            sqlRun(db, s("insert into 业务员表 (姓名) values (:姓名)"), {{s("姓名"), name}});
        else
            runOnRow(db, s("update 业务员表 set 姓名=:姓名"), s("姓名"), ref, {{s("姓名"), name}});
    });
}

Status deleteSalesman(QSqlDatabase db, const RowRef& ref)
{
    return inTransaction(db, [&] { runOnRow(db, s("delete from 业务员表"), s("姓名"), ref, {}); });
}

// ---- Suppliers

QList<QSqlRecord> supplierRows(QSqlDatabase db)
{
    return Sql(db, s("select rowid, * from 供货商列表 order by rowid")).all();
}

bool loadSupplier(QSqlDatabase db, const RowRef& ref, SupplierFields* out)
{
    const QSqlRecord r = rowOf(db, s("供货商列表"), s("供货商"), ref);
    if (r.isEmpty())
        return false;
    out->name = r.value(s("供货商")).toString();
    out->contact = r.value(s("联系人")).toString();
    out->phone = r.value(s("电话")).toString();
    out->mobile = r.value(s("手机")).toString();
    out->address = r.value(s("地址")).toString();
    out->owedBuckets = Money::fromDb(r.value(s("欠空桶"))).toString();
    out->unpaid = Money::fromDb(r.value(s("未付货款"))).toString();
    return true;
}

QString supplierRefusal(const SupplierFields& f)
{
    if (blank(f.name))
        return s("请填写供货商名称！！");
    if (!blank(f.owedBuckets)) {
        const auto n = Money::parse(f.owedBuckets);
        if (!n)
            return s("欠空桶必须是数字！！");
        if (n->units() % Money::kScale != 0)
            return s("欠空桶必须是整数！！");
    }
    if (!blank(f.unpaid) && !Money::parse(f.unpaid))
        return s("未付货款必须是数字！！");
    return {};
}

Status saveSupplier(QSqlDatabase db, const RowRef& ref, const SupplierFields& f)
{
    const QString refusal = supplierRefusal(f);
    if (!refusal.isEmpty())
        return Status::failure(refusal);
    // Empty counts as nothing owed, as "0" does.
    const Money owed = blank(f.owedBuckets) ? Money() : *Money::parse(f.owedBuckets);
    const Money unpaid = blank(f.unpaid) ? Money() : *Money::parse(f.unpaid);
    return inTransaction(db, [&] {
        const Params values = {{s("供货商"), f.name},         {s("联系人"), f.contact}, {s("电话"), f.phone},
                               {s("手机"), f.mobile},         {s("地址"), f.address},
                               {s("欠空桶"), qint64(owed.units() / Money::kScale)}, {s("未付货款"), unpaid}};
        if (ref.isNew())
            Sql(db, s("insert into 供货商列表 (供货商, 联系人, 电话, 手机, 地址, 欠空桶, 未付货款) "
                      "values (:供货商, :联系人, :电话, :手机, :地址, :欠空桶, :未付货款)"),
                values)
                .run();
        else
            runOnRow(db, s("update 供货商列表 set 供货商=:供货商, 联系人=:联系人, 电话=:电话, 手机=:手机, 地址=:地址, "
                           "欠空桶=:欠空桶, 未付货款=:未付货款"),
                     s("供货商"), ref, values);
    });
}

Status deleteSupplier(QSqlDatabase db, const RowRef& ref)
{
    return inTransaction(db, [&] { runOnRow(db, s("delete from 供货商列表"), s("供货商"), ref, {}); });
}

}  // namespace wd::staff
