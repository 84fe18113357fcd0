#include "stock/products.h"

#include "data/money.h"

namespace wd::products {

namespace {

QString s(const char* t) { return QString::fromUtf8(t); }

bool blank(const QString& t) { return t.trimmed().isEmpty(); }

// An empty optional price is stored as 0, so that sums and profits never meet a NULL.
Money amount(const QString& text) { return blank(text) ? Money() : *Money::parse(text); }

QString numberRefusal(const QString& text, const char* label)
{
    if (blank(text))
        return {};
    const auto m = Money::parse(text);
    if (!m)
        return s(label) + s("必须是数字！！");
    if (m->isNegative())
        return s(label) + s("不能小于0！！");
    return {};
}

}  // namespace

QList<QSqlRecord> productRows(QSqlDatabase db)
{
    return Sql(db, s("select id, 产品编号, 产品类型, 产品名称, 产品单位, 单价, 进货价, 水票优惠单价, 业务员提成, "
                     "空桶名称 from 产品列表 order by id"))
        .all();
}

bool loadProduct(QSqlDatabase db, qint64 id, ProductFields* out)
{
    const auto rows = Sql(db, s("select * from 产品列表 where id=:id"), {{s("id"), id}}).all();
    if (rows.isEmpty())
        return false;
    const QSqlRecord& r = rows.first();
    auto money = [&](const char* column) {
        const QVariant v = r.value(s(column));
        return v.isNull() ? QString() : Money::fromDb(v).toString();
    };
    out->name = r.value(s("产品名称")).toString();
    out->unit = r.value(s("产品单位")).toString();
    out->price = money("单价");
    out->commission = money("业务员提成");
    out->purchasePrice = money("进货价");
    out->ticketPrice = money("水票优惠单价");
    out->type = r.value(s("产品类型")).toString();
    out->code = r.value(s("产品编号")).toString();
    out->bucketName = r.value(s("空桶名称")).toString();
    return true;
}

QStringList bucketNames(QSqlDatabase db)
{
    QStringList names;
    Sql q(db, s("select 空桶名称 from 产品列表 group by 空桶名称"));
    q.run();
    while (q.next()) {
        const QString n = q.value(0).toString();
        if (!n.isEmpty())
            names << n;
    }
    return names;
}

QString productRefusal(const ProductFields& f)
{
    if (blank(f.code))
        return s("请填写产品自编码，方便订水时快速查询！！");
    if (blank(f.commission))
        return s("请填写送水员提成！！");
    if (blank(f.type))
        return s("请填写产品类型！！");
    // Stock, special prices and tickets find a product by its name: it must have one.
    if (blank(f.name))
        return s("请填写产品名称！！");
    for (const auto& [text, label] : {std::pair{f.price, "销售单价"}, std::pair{f.commission, "送水员提成"},
                                      std::pair{f.purchasePrice, "进货单价"}, std::pair{f.ticketPrice, "水票优惠单价"}}) {
        const QString r = numberRefusal(text, label);
        if (!r.isEmpty())
            return r;
    }
    return {};
}

Status saveProduct(QSqlDatabase db, qint64 id, const ProductFields& f, qint64* savedId)
{
    const QString refusal = productRefusal(f);
    if (!refusal.isEmpty())
        return Status::failure(refusal);
    return inTransaction(db, [&] {
        // Two products of one name would share their stock, special prices and tickets; a name
        // that older data already holds twice may still be kept while the product is edited.
        QString oldName;
        if (id != 0) {
            const QVariant v = sqlScalar(db, s("select 产品名称 from 产品列表 where id=:id"), {{s("id"), id}});
            if (!v.isValid())
                throw Refusal(s("该商品已不存在！！"));
            oldName = v.toString();
        }
        if (id == 0 || oldName != f.name) {
            const QVariant other = sqlScalar(db, s("select count(*) from 产品列表 where 产品名称=:产品名称 and id<>:id"),
                                             {{s("产品名称"), f.name}, {s("id"), id}});
            if (other.toLongLong() > 0)
                throw Refusal(s("已有同名的商品！！"));
        }
        const Params values = {{s("产品编号"), f.code},
                               {s("产品类型"), f.type},
                               {s("产品名称"), f.name},
                               {s("产品单位"), f.unit},
                               {s("单价"), amount(f.price)},
                               {s("进货价"), amount(f.purchasePrice)},
                               {s("水票优惠单价"), amount(f.ticketPrice)},
                               {s("业务员提成"), amount(f.commission)},
                               {s("空桶名称"), f.bucketName}};
        if (id == 0) {
            Sql q(db, s("insert into 产品列表 (产品编号, 产品类型, 产品名称, 产品单位, 单价, 进货价, 水票优惠单价, "
                        "业务员提成, 空桶名称) values (:产品编号, :产品类型, :产品名称, :产品单位, :单价, :进货价, "
                        ":水票优惠单价, :业务员提成, :空桶名称)"),
                  values);
            q.run();
            if (savedId)
                *savedId = q.lastInsertId().toLongLong();
        } else {
            Sql q(db, s("update 产品列表 set 产品编号=:产品编号, 产品类型=:产品类型, 产品名称=:产品名称, "
                        "产品单位=:产品单位, 单价=:单价, 进货价=:进货价, 水票优惠单价=:水票优惠单价, "
                        "业务员提成=:业务员提成, 空桶名称=:空桶名称 where id=:id"),
                  values);
            q.bind(s("id"), id);
            q.run();
            if (savedId)
                *savedId = id;
        }
    });
}

Status deleteProduct(QSqlDatabase db, qint64 id)
{
    return inTransaction(db, [&] {
        const QVariant name = sqlScalar(db, s("select 产品名称 from 产品列表 where id=:id"), {{s("id"), id}});
        if (!name.isValid())
            throw Refusal(s("该商品已不存在！！"));
        if (!name.isNull())
            sqlRun(db, s("delete from 库存总表 where 产品名称=:产品名称"), {{s("产品名称"), name.toString()}});
        sqlRun(db, s("delete from 产品列表 where id=:id"), {{s("id"), id}});
    });
}

QStringList productTypes(QSqlDatabase db)
{
    QStringList types;
    Sql q(db, s("select 类型 from 商品类型 order by rowid"));
    q.run();
    while (q.next())
        types << q.value(0).toString();
    return types;
}

Status addProductType(QSqlDatabase db, const QString& type)
{
    if (blank(type))
        return Status::failure(s("请输入添加的商品类型"));
    if (type == s("水"))
        return Status::failure(s("[水]类型为老版本使用，不允许创建"));
    return inTransaction(db, [&] {
        Sql dup(db, s("select * from 商品类型 where 类型=:类型"), {{s("类型"), type}});
        if (!dup.all().isEmpty())
            throw Refusal(s("已有重复的类型！！"));
        sqlRun(db, s("insert into 商品类型 (类型) values (:类型)"), {{s("类型"), type}});
    });
}

QString typeDeleteRefusal(const QString& type)
{
    if (type == s(kBucketWater) || type == s(kDispenser))
        return type + s("为保留关键字，不能删除");
    return {};
}

Status deleteProductType(QSqlDatabase db, const QString& type)
{
    const QString refusal = typeDeleteRefusal(type);
    if (!refusal.isEmpty())
        return Status::failure(refusal);
    return inTransaction(db, [&] { sqlRun(db, s("delete from 商品类型 where 类型=:类型"), {{s("类型"), type}}); });
}

}  // namespace wd::products
