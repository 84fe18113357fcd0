/*
 * Reads and writes the product table 产品列表 and the type table 商品类型. Form input arrives as text in
 * ProductFields. productRefusal validates it, and saveProduct returns the first failing rule
 * before touching the database; only then are the prices converted with amount(). Each write runs
 * inside inTransaction, and throwing Refusal stops the work there with a message for the user.
 */
#include "stock/products.h"

#include "data/money.h"

using namespace Qt::StringLiterals;

namespace wd::products {

namespace {

bool blank(const QString& t) { return t.trimmed().isEmpty(); }

// An empty optional price is stored as 0, so that sums and profits never meet a NULL.
Money amount(const QString& text) { return blank(text) ? Money() : *Money::parse(text); }

QString numberRefusal(const QString& text, const char* label)
{
    // Blank is accepted here; productRefusal decides which fields are required.
    if (blank(text))
        return {};
    const auto m = Money::parse(text);
    if (!m)
        return QString::fromUtf8(label) + u"必须是数字！！"_s;
    if (m->isNegative())
        return QString::fromUtf8(label) + u"不能小于0！！"_s;
    return {};
}

}  // namespace

QList<QSqlRecord> productRows(QSqlDatabase db)
{
    // id is selected for ProductListWindow::currentId even though no grid column shows it.
    return Sql(db, u"select id, 产品编号, 产品类型, 产品名称, 产品单位, 单价, 进货价, 水票优惠单价, 业务员提成, "
                     "空桶名称 from 产品列表 order by id"_s)
        .all();
}

bool loadProduct(QSqlDatabase db, qint64 id, ProductFields* out)
{
    const auto rows = Sql(db, u"select * from 产品列表 where id=:id"_s, {{u"id"_s, id}}).all();
    // With no row the result is false and out is left untouched.
    if (rows.isEmpty())
        return false;
    const QSqlRecord& r = rows.first();
    auto money = [&](const char* column) {
        const QVariant v = r.value(QString::fromUtf8(column));
        // A NULL price loads as empty text, which saveProduct later stores as 0.
        return v.isNull() ? QString() : Money::fromDb(v).toString();
    };
    out->name = r.value(u"产品名称"_s).toString();
    out->unit = r.value(u"产品单位"_s).toString();
    out->price = money("单价");
    out->commission = money("业务员提成");
    out->purchasePrice = money("进货价");
    out->ticketPrice = money("水票优惠单价");
    out->type = r.value(u"产品类型"_s).toString();
    out->code = r.value(u"产品编号"_s).toString();
    out->bucketName = r.value(u"空桶名称"_s).toString();
    return true;
}

QStringList bucketNames(QSqlDatabase db)
{
    QStringList names;
    // group by yields each name once. Empty and NULL names both become empty strings and are
    // skipped.
    Sql q(db, u"select 空桶名称 from 产品列表 group by 空桶名称"_s);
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
    // The rules are checked in this order and only the first failure is returned. For example, a
    // form missing both the code and the name reports the code.
    if (blank(f.code))
        return u"请填写产品自编码，方便订水时快速查询！！"_s;
    // Commission is required even though blank would convert to 0. The sale, purchase and ticket
    // prices may stay blank.
    if (blank(f.commission))
        return u"请填写送水员提成！！"_s;
    if (blank(f.type))
        return u"请填写产品类型！！"_s;
    // Stock, special prices and tickets find a product by its name: it must have one.
    if (blank(f.name))
        return u"请填写产品名称！！"_s;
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
            const QVariant v = sqlScalar(db, u"select 产品名称 from 产品列表 where id=:id"_s, {{u"id"_s, id}});
            // An invalid variant means there is no row, because the product was deleted after the
            // form loaded. Throwing here stops before any write.
            if (!v.isValid())
                throw Refusal(u"该商品已不存在！！"_s);
            oldName = v.toString();
        }
        if (id == 0 || oldName != f.name) {
            // For a new product id is 0, so id<>:id excludes no row with a nonzero id. Renaming
            // product 7 to a name that product 3 holds gives a count of 1, and the save is
            // refused.
            const QVariant other = sqlScalar(db, u"select count(*) from 产品列表 where 产品名称=:产品名称 and id<>:id"_s,
                                             {{u"产品名称"_s, f.name}, {u"id"_s, id}});
            if (other.toLongLong() > 0)
                throw Refusal(u"已有同名的商品！！"_s);
        }
        const Params values = {{u"产品编号"_s, f.code},
                               {u"产品类型"_s, f.type},
                               {u"产品名称"_s, f.name},
                               {u"产品单位"_s, f.unit},
                               {u"单价"_s, amount(f.price)},
                               {u"进货价"_s, amount(f.purchasePrice)},
                               {u"水票优惠单价"_s, amount(f.ticketPrice)},
                               {u"业务员提成"_s, amount(f.commission)},
                               {u"空桶名称"_s, f.bucketName}};
        if (id == 0) {
            Sql q(db, u"insert into 产品列表 (产品编号, 产品类型, 产品名称, 产品单位, 单价, 进货价, 水票优惠单价, "
                        "业务员提成, 空桶名称) values (:产品编号, :产品类型, :产品名称, :产品单位, :单价, :进货价, "
                        ":水票优惠单价, :业务员提成, :空桶名称)"_s,
                  values);
            q.run();
            if (savedId)
                *savedId = q.lastInsertId().toLongLong();
        } else {
            Sql q(db, u"update 产品列表 set 产品编号=:产品编号, 产品类型=:产品类型, 产品名称=:产品名称, "
                        "产品单位=:产品单位, 单价=:单价, 进货价=:进货价, 水票优惠单价=:水票优惠单价, "
                        "业务员提成=:业务员提成, 空桶名称=:空桶名称 where id=:id"_s,
                  values);
            // id is bound separately because values holds only the columns shared with the insert.
            q.bind(u"id"_s, id);
            q.run();
            if (savedId)
                *savedId = id;
        }
    });
}

Status deleteProduct(QSqlDatabase db, qint64 id)
{
    return inTransaction(db, [&] {
        const QVariant name = sqlScalar(db, u"select 产品名称 from 产品列表 where id=:id"_s, {{u"id"_s, id}});
        if (!name.isValid())
            throw Refusal(u"该商品已不存在！！"_s);
        // Stock rows are keyed by product name, so they are deleted first, in the same transaction
        // as the product row. A NULL name skips that delete.
        if (!name.isNull())
            sqlRun(db, u"delete from 库存总表 where 产品名称=:产品名称"_s, {{u"产品名称"_s, name.toString()}});
        sqlRun(db, u"delete from 产品列表 where id=:id"_s, {{u"id"_s, id}});
    });
}

QStringList productTypes(QSqlDatabase db)
{
    QStringList types;
    // order by rowid lists the types in the order they were added.
    Sql q(db, u"select 类型 from 商品类型 order by rowid"_s);
    q.run();
    while (q.next())
        types << q.value(0).toString();
    return types;
}

Status addProductType(QSqlDatabase db, const QString& type)
{
    if (blank(type))
        return Status::failure(u"请输入添加的商品类型"_s);
    // These refusals need no database, so they come before the transaction.
    if (type == u"水"_s)
        return Status::failure(u"[水]类型为老版本使用，不允许创建"_s);
    return inTransaction(db, [&] {
        // The duplicate check and the insert share one transaction.
        Sql dup(db, u"select * from 商品类型 where 类型=:类型"_s, {{u"类型"_s, type}});
        if (!dup.all().isEmpty())
            throw Refusal(u"已有重复的类型！！"_s);
        sqlRun(db, u"insert into 商品类型 (类型) values (:类型)"_s, {{u"类型"_s, type}});
    });
}

QString typeDeleteRefusal(const QString& type)
{
    if (type == QString::fromUtf8(kBucketWater) || type == QString::fromUtf8(kDispenser))
        return type + u"为保留关键字，不能删除"_s;
    return {};
}

Status deleteProductType(QSqlDatabase db, const QString& type)
{
    // The check is repeated here, so a caller that skips typeDeleteRefusal still cannot delete
    // kBucketWater or kDispenser.
    const QString refusal = typeDeleteRefusal(type);
    if (!refusal.isEmpty())
        return Status::failure(refusal);
    return inTransaction(db, [&] { sqlRun(db, u"delete from 商品类型 where 类型=:类型"_s, {{u"类型"_s, type}}); });
}

}  // namespace wd::products
