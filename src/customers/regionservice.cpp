/*
 * Reads and writes the region, sub-region and customer-type tables. Each change runs through
 * inTransaction with the 保存失败： prefix, and a duplicate found inside it is thrown as a Refusal.
 * Input checks that need no database return a failure Status before any transaction starts.
 */
#include "customers/regionservice.h"

#include "customers/customerservice.h"

using namespace Qt::StringLiterals;

namespace wd::customers {

namespace {

bool exists(QSqlDatabase db, const QString& sql, Params params)
{
    Sql q(db, sql, params);
    q.run();
    const bool found = q.next();
    // Finishing ends the read before the caller's insert in the same transaction, instead of
    // leaving the statement active.
    q.finish();
    return found;
}

}  // namespace

Status addRegion(QSqlDatabase db, const QString& region)
{
    if (region.trimmed().isEmpty())
        return Status::failure(u"请输入添加的区域信息"_s);
    return inTransaction(db, u"保存失败："_s, [&] {
        if (exists(db, u"select * from 区域 where 区域=:区域"_s, {{u"区域"_s, region}}))
            throw Refusal(u"已有重复的区域设置！！"_s);
        sqlRun(db, u"insert into 区域 (区域) values (:区域)"_s, {{u"区域"_s, region}});
    });
}

Status removeRegion(QSqlDatabase db, const QString& region)
{
    // Only the 区域 row is deleted; sub-regions under that name stay in 小区域.
    return inTransaction(db, u"保存失败："_s, [&] { sqlRun(db, u"delete from 区域 where 区域=:区域"_s, {{u"区域"_s, region}}); });
}

Status addSubRegion(QSqlDatabase db, const QString& region, const QString& subRegion)
{
    if (subRegion.trimmed().isEmpty())
        return Status::failure(u"请输入添加的小区域信息"_s);
    // region is only tested for empty, not trimmed as subRegion is.
    if (region.isEmpty())
        return Status::failure(u"请选择大区域信息"_s);
    return inTransaction(db, u"保存失败："_s, [&] {
        if (exists(db, u"select * from 小区域 where 区域=:区域 and 小区域=:小区域"_s,
                   {{u"区域"_s, region}, {u"小区域"_s, subRegion}}))
            throw Refusal(u"已有重复的小区域设置！！"_s);
        sqlRun(db, u"insert into 小区域 (区域,小区域) values (:区域,:小区域)"_s, {{u"区域"_s, region}, {u"小区域"_s, subRegion}});
    });
}

Status removeSubRegion(QSqlDatabase db, const QString& region, const QString& subRegion)
{
    return inTransaction(db, u"保存失败："_s, [&] {
        sqlRun(db, u"delete from 小区域 where 区域=:区域 and 小区域=:小区域"_s, {{u"区域"_s, region}, {u"小区域"_s, subRegion}});
    });
}

QList<QSqlRecord> subRegionRows(QSqlDatabase db)
{
    Sql q(db, u"select 区域,小区域 from 小区域"_s);
    return q.all();
}

// Runs as a single update outside any transaction.
void repairTypeCommissions(QSqlDatabase db)
{
    // An empty commission of older files is text, not NULL; both mean 0.
    sqlRun(db, u"update 客户类型 set 提成=0 where 提成 is null or cast(提成 as text)=''"_s);
}

Status addCustomerType(QSqlDatabase db, const QString& type, const QString& commissionText)
{
    if (type.trimmed().isEmpty())
        return Status::failure(u"请输入添加的客户类型"_s);
    bool bad = false;
    // For example, "abc" sets bad and is refused, and a text that converts to a negative amount
    // such as "-1" is refused below. Empty text gives no value without bad and is stored as 0.
    const auto commission = typedMoney(commissionText, &bad);
    if (bad)
        return Status::failure(u"提成必须是数字！！"_s);
    if (commission && commission->isNegative())
        return Status::failure(u"提成不能小于0！！"_s);
    return inTransaction(db, u"保存失败："_s, [&] {
        if (exists(db, u"select * from 客户类型 where 客户类型=:客户类型"_s, {{u"客户类型"_s, type}}))
            throw Refusal(u"已有重复的客户类型！！"_s);
        sqlRun(db, u"insert into 客户类型 (客户类型,提成) values (:客户类型,:提成)"_s,
               {{u"客户类型"_s, type}, {u"提成"_s, commission.value_or(Money())}});
    });
}

Status removeCustomerType(QSqlDatabase db, const QString& type)
{
    return inTransaction(db, u"保存失败："_s, [&] { sqlRun(db, u"delete from 客户类型 where 客户类型=:客户类型"_s, {{u"客户类型"_s, type}}); });
}

QList<QSqlRecord> customerTypeRows(QSqlDatabase db)
{
    Sql q(db, u"select 客户类型,提成 from 客户类型"_s);
    return q.all();
}

Status applyTypeCommissions(QSqlDatabase db)
{
    return inTransaction(db, u"保存失败："_s, [&] {
        // Every rate is read and checked before the first customer changes.
        QList<std::pair<QString, Money>> rates;
        for (const QSqlRecord& r : customerTypeRows(db)) {
            // Fields are read by position, so this depends on customerTypeRows selecting 客户类型 then
            // 提成.
            const auto rate = storedMoney(r.value(1));
            if (!rate)
                throw Refusal(u"客户类型["_s + r.value(0).toString() + u"]的提成不是数字，没有修改任何客户！！"_s);
            rates.append({r.value(0).toString(), *rate});
        }
        // Reached only when every rate converted. With types A (5) and B ("x"), B throws in the
        // loop above, so no customer of A is updated either.
        for (const auto& [type, rate] : rates)
            sqlRun(db, u"update 客户资料 set 提成=:提成 where 客户类型=:客户类型"_s, {{u"提成"_s, rate}, {u"客户类型"_s, type}});
    });
}

}  // namespace wd::customers
