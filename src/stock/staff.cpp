/*
 * Reads and writes the delivery worker, salesman and supplier tables for the forms above them.
 * Every load goes through rowOf, and every update and delete goes through runOnRow. Both match a
 * row by rowid and by its key column as it was read, so a row changed since the list was read is
 * reported gone or refused rather than overwritten. Saves check their fields first and then write
 * inside inTransaction. Each delete is one matched delete in a transaction.
 */
#include "stock/staff.h"

#include "data/money.h"

using namespace Qt::StringLiterals;

namespace wd::staff {

namespace {

// True for empty text and for text of only whitespace, so a name of three blanks counts as
// missing.
bool blank(const QString& t) { return t.trimmed().isEmpty(); }

QString goneText() { return u"该记录已不存在，请重新打开列表！！"_s; }

// Runs an update or delete of the row a reference names; refuses when nothing matched (the
// row was deleted, renamed or renumbered since the list was read).
void runOnRow(QSqlDatabase db, const QString& text, const QString& keyColumn, const RowRef& ref, Params values)
{
    // The key is wrapped in coalesce so a row whose name is null still matches a reference read
    // with an empty name, since refOf turns a null value into an empty string.
    Sql q(db, text + u" where rowid=:rowid and coalesce("_s + keyColumn + u",'')=:原名称"_s, values);
    q.bind(u"rowid"_s, ref.rowid);
    q.bind(u"原名称"_s, ref.name);
    q.run();
    // Anything but exactly one matched row means the reference is stale, and the Refusal is thrown
    // from inside the caller's transaction body.
    if (q.rowsAffected() != 1)
        throw Refusal(goneText());
}

// Loads the whole row a reference names with the same rowid-and-key match as runOnRow; an empty
// record means no row matched.
QSqlRecord rowOf(QSqlDatabase db, const QString& table, const QString& keyColumn, const RowRef& ref)
{
    const auto rows = Sql(db,
                          u"select * from "_s + table + u" where rowid=:rowid and coalesce("_s + keyColumn +
                              u",'')=:原名称"_s,
                          {{u"rowid"_s, ref.rowid}, {u"原名称"_s, ref.name}})
                          .all();
    return rows.isEmpty() ? QSqlRecord() : rows.first();
}

}  // namespace

RowRef refOf(const QSqlRecord& record, const QString& keyColumn)
{
    // Works only on records whose query selected rowid; each list query in this file selects it.
    return {record.value(u"rowid"_s).toLongLong(), record.value(keyColumn).toString()};
}

// ---- Delivery workers

QList<QSqlRecord> workerRows(QSqlDatabase db)
{
    // rowid is selected so refOf can build a reference from any row of the list.
    return Sql(db, u"select rowid, 姓名, 电话, 所用车辆, 配送提成, 一级区域 from 员工列表 order by rowid"_s).all();
}

bool loadWorker(QSqlDatabase db, const RowRef& ref, WorkerFields* out)
{
    const QSqlRecord r = rowOf(db, u"员工列表"_s, u"姓名"_s, ref);
    if (r.isEmpty())
        return false;
    out->name = r.value(u"姓名"_s).toString();
    out->phone = r.value(u"电话"_s).toString();
    out->vehicle = r.value(u"所用车辆"_s).toString();
    out->commission = r.value(u"配送提成"_s).toString();
    out->region = r.value(u"一级区域"_s).toString();
    return true;
}

QStringList workerRegionChoices(QSqlDatabase db)
{
    // The all-regions entry always comes first, ahead of the region names.
    return QStringList{QString::fromUtf8(kAllRegions)} + regionNames(db);
}

Status saveWorker(QSqlDatabase db, const RowRef& ref, const WorkerFields& f)
{
    // The region is checked before the name, so a form missing both reports the region.
    if (blank(f.region))
        return Status::failure(u"请选择配送区域"_s);
    // Orders, collections and commission name a worker by name: a worker without one is lost.
    if (blank(f.name))
        return Status::failure(u"请填写员工姓名！！"_s);
    return inTransaction(db, [&] {
        const Params values = {{u"姓名"_s, f.name},
                               {u"电话"_s, f.phone},
                               {u"所用车辆"_s, f.vehicle},
                               {u"配送提成"_s, f.commission},
                               {u"一级区域"_s, f.region}};
        if (ref.isNew())
            Sql(db, u"insert into 员工列表 (姓名, 电话, 所用车辆, 配送提成, 一级区域) "
                      "values (:姓名, :电话, :所用车辆, :配送提成, :一级区域)"_s,
                values)
                .run();
        else
            runOnRow(db, u"update 员工列表 set 姓名=:姓名, 电话=:电话, 所用车辆=:所用车辆, 配送提成=:配送提成, "
                           "一级区域=:一级区域"_s,
                     u"姓名"_s, ref, values);
    });
}

Status deleteWorker(QSqlDatabase db, const RowRef& ref)
{
    return inTransaction(db, [&] { runOnRow(db, u"delete from 员工列表"_s, u"姓名"_s, ref, {}); });
}

// ---- Salesmen

QList<QSqlRecord> salesmanRows(QSqlDatabase db)
{
    return Sql(db, u"select rowid, 姓名 from 业务员表 order by rowid"_s).all();
}

Status saveSalesman(QSqlDatabase db, const RowRef& ref, const QString& name)
{
    // Customers name their salesman by name: a salesman without one cannot be chosen.
    if (blank(name))
        return Status::failure(u"请填写业务员姓名！！"_s);
    return inTransaction(db, [&] {
        if (ref.isNew())
            sqlRun(db, u"insert into 业务员表 (姓名) values (:姓名)"_s, {{u"姓名"_s, name}});
        else
            runOnRow(db, u"update 业务员表 set 姓名=:姓名"_s, u"姓名"_s, ref, {{u"姓名"_s, name}});
    });
}

Status deleteSalesman(QSqlDatabase db, const RowRef& ref)
{
    return inTransaction(db, [&] { runOnRow(db, u"delete from 业务员表"_s, u"姓名"_s, ref, {}); });
}

// ---- Suppliers

QList<QSqlRecord> supplierRows(QSqlDatabase db)
{
    return Sql(db, u"select rowid, * from 供货商列表 order by rowid"_s).all();
}

bool loadSupplier(QSqlDatabase db, const RowRef& ref, SupplierFields* out)
{
    const QSqlRecord r = rowOf(db, u"供货商列表"_s, u"供货商"_s, ref);
    if (r.isEmpty())
        return false;
    out->name = r.value(u"供货商"_s).toString();
    out->contact = r.value(u"联系人"_s).toString();
    out->phone = r.value(u"电话"_s).toString();
    out->mobile = r.value(u"手机"_s).toString();
    out->address = r.value(u"地址"_s).toString();
    out->owedBuckets = Money::fromDb(r.value(u"欠空桶"_s)).toString();
    out->unpaid = Money::fromDb(r.value(u"未付货款"_s)).toString();
    return true;
}

QString supplierRefusal(const SupplierFields& f)
{
    if (blank(f.name))
        return u"请填写供货商名称！！"_s;
    if (!blank(f.owedBuckets)) {
        // The owed count is typed as a number and parsed as Money. A units() value that is not a
        // multiple of kScale means a fractional part, so 2.5 is refused while 3 passes.
        const auto n = Money::parse(f.owedBuckets);
        if (!n)
            return u"欠空桶必须是数字！！"_s;
        if (n->units() % Money::kScale != 0)
            return u"欠空桶必须是整数！！"_s;
    }
    // Unpaid money may carry a fraction, so only its parse is checked.
    if (!blank(f.unpaid) && !Money::parse(f.unpaid))
        return u"未付货款必须是数字！！"_s;
    return {};
}

Status saveSupplier(QSqlDatabase db, const RowRef& ref, const SupplierFields& f)
{
    // The checks are rerun here so a caller that skipped supplierRefusal still cannot store bad
    // numbers. The dereferences below rely on this check having proved that every non-blank amount
    // parses.
    const QString refusal = supplierRefusal(f);
    if (!refusal.isEmpty())
        return Status::failure(refusal);
    // Empty counts as nothing owed, as "0" does.
    const Money owed = blank(f.owedBuckets) ? Money() : *Money::parse(f.owedBuckets);
    const Money unpaid = blank(f.unpaid) ? Money() : *Money::parse(f.unpaid);
    return inTransaction(db, [&] {
        const Params values = {{u"供货商"_s, f.name},         {u"联系人"_s, f.contact}, {u"电话"_s, f.phone},
                               {u"手机"_s, f.mobile},         {u"地址"_s, f.address},
                               {u"欠空桶"_s, qint64(owed.units() / Money::kScale)}, {u"未付货款"_s, unpaid}};
        if (ref.isNew())
            Sql(db, u"insert into 供货商列表 (供货商, 联系人, 电话, 手机, 地址, 欠空桶, 未付货款) "
                      "values (:供货商, :联系人, :电话, :手机, :地址, :欠空桶, :未付货款)"_s,
                values)
                .run();
        else
            runOnRow(db, u"update 供货商列表 set 供货商=:供货商, 联系人=:联系人, 电话=:电话, 手机=:手机, 地址=:地址, "
                           "欠空桶=:欠空桶, 未付货款=:未付货款"_s,
                     u"供货商"_s, ref, values);
    });
}

Status deleteSupplier(QSqlDatabase db, const RowRef& ref)
{
    return inTransaction(db, [&] { runOnRow(db, u"delete from 供货商列表"_s, u"供货商"_s, ref, {}); });
}

}  // namespace wd::staff
