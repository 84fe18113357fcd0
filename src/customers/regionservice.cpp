#include "customers/regionservice.h"

#include "customers/customerservice.h"

namespace wd::customers {

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

bool exists(QSqlDatabase db, const QString& sql, Params params)
{
    Sql q(db, sql, params);
    q.run();
    const bool found = q.next();
    q.finish();
    return found;
}

}  // namespace

Status addRegion(QSqlDatabase db, const QString& region)
{
    if (region.trimmed().isEmpty())
        return Status::failure(s("请输入添加的区域信息"));
    return inTransaction(db, s("保存失败："), [&] {
        if (exists(db, s("select * from 区域 where 区域=:区域"), {{s("区域"), region}}))
            throw Refusal(s("已有重复的区域设置！！"));
        sqlRun(db, s("insert into 区域 (区域) values (:区域)"), {{s("区域"), region}});
    });
}

Status removeRegion(QSqlDatabase db, const QString& region)
{
    return inTransaction(db, s("保存失败："), [&] { sqlRun(db, s("delete from 区域 where 区域=:区域"), {{s("区域"), region}}); });
}

QStringList regionNames(QSqlDatabase db)
{
    Sql q(db, s("select 区域 from 区域"));
    QStringList out;
    for (const QSqlRecord& r : q.all())
        out << r.value(0).toString();
    return out;
}

Status addSubRegion(QSqlDatabase db, const QString& region, const QString& subRegion)
{
    if (subRegion.trimmed().isEmpty())
        return Status::failure(s("请输入添加的小区域信息"));
    if (region.isEmpty())
        return Status::failure(s("请选择大区域信息"));
    return inTransaction(db, s("保存失败："), [&] {
        if (exists(db, s("select * from 小区域 where 区域=:区域 and 小区域=:小区域"),
                   {{s("区域"), region}, {s("小区域"), subRegion}}))
            throw Refusal(s("已有重复的小区域设置！！"));
        sqlRun(db, s("insert into 小区域 (区域,小区域) values (:区域,:小区域)"), {{s("区域"), region}, {s("小区域"), subRegion}});
    });
}

Status removeSubRegion(QSqlDatabase db, const QString& region, const QString& subRegion)
{
    return inTransaction(db, s("保存失败："), [&] {
        sqlRun(db, s("delete from 小区域 where 区域=:区域 and 小区域=:小区域"), {{s("区域"), region}, {s("小区域"), subRegion}});
    });
}

QList<QSqlRecord> subRegionRows(QSqlDatabase db)
{
    Sql q(db, s("select 区域,小区域 from 小区域"));
    return q.all();
}

void repairTypeCommissions(QSqlDatabase db)
{
    // An empty commission of older files is text, not NULL; both mean 0.
    sqlRun(db, s("update 客户类型 set 提成=0 where 提成 is null or 提成=''"));
}

Status addCustomerType(QSqlDatabase db, const QString& type, const QString& commissionText)
{
    if (type.trimmed().isEmpty())
        return Status::failure(s("请输入添加的客户类型"));
    bool bad = false;
    const auto commission = typedMoney(commissionText, &bad);
    if (bad)
        return Status::failure(s("提成必须是数字！！"));
    if (commission && commission->isNegative())
        return Status::failure(s("提成不能小于0！！"));
    return inTransaction(db, s("保存失败："), [&] {
        if (exists(db, s("select * from 客户类型 where 客户类型=:客户类型"), {{s("客户类型"), type}}))
            throw Refusal(s("已有重复的客户类型！！"));
        sqlRun(db, s("insert into 客户类型 (客户类型,提成) values (:客户类型,:提成)"),
               {{s("客户类型"), type}, {s("提成"), commission.value_or(Money())}});
    });
}

Status removeCustomerType(QSqlDatabase db, const QString& type)
{
    return inTransaction(db, s("保存失败："), [&] { sqlRun(db, s("delete from 客户类型 where 客户类型=:客户类型"), {{s("客户类型"), type}}); });
}

QList<QSqlRecord> customerTypeRows(QSqlDatabase db)
{
    Sql q(db, s("select 客户类型,提成 from 客户类型"));
    return q.all();
}

Status applyTypeCommissions(QSqlDatabase db)
{
    return inTransaction(db, s("保存失败："), [&] {
        // Every rate is read and checked before the first customer changes.
        QList<std::pair<QString, Money>> rates;
        for (const QSqlRecord& r : customerTypeRows(db)) {
            const auto rate = storedMoney(r.value(1));
            if (!rate)
                throw Refusal(s("客户类型[") + r.value(0).toString() + s("]的提成不是数字，没有修改任何客户！！"));
            rates.append({r.value(0).toString(), *rate});
        }
        for (const auto& [type, rate] : rates)
            sqlRun(db, s("update 客户资料 set 提成=:提成 where 客户类型=:客户类型"), {{s("提成"), rate}, {s("客户类型"), type}});
    });
}

}  // namespace wd::customers
