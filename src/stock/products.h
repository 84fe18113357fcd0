#pragma once
// Products and product types: the checks and writes behind the product list, the product
// form and the product-type form.

#include "data/sql.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QStringList>

namespace wd::products {

inline constexpr const char* kBucketWater = "桶装水";
inline constexpr const char* kDispenser = "饮水机";

// What the product form holds, as the clerk typed it.
struct ProductFields {
    QString name;           // 产品名称
    QString unit;           // 产品单位
    QString price;          // 单价 ("销售单价")
    QString commission;     // 业务员提成 ("送水员提成")
    QString purchasePrice;  // 进货价 ("进货单价")
    QString ticketPrice;    // 水票优惠单价
    QString type;           // 产品类型
    QString code;           // 产品编号 ("自编码")
    QString bucketName;     // 空桶名称
};

// Every product with its id, in the order they were created (for the product list).
QList<QSqlRecord> productRows(QSqlDatabase db);
// The stored fields of one product; false when it no longer exists.
bool loadProduct(QSqlDatabase db, qint64 id, ProductFields* out);
// The bucket names already in use, for the form's drop-down.
QStringList bucketNames(QSqlDatabase db);

// The first refusal of the form's checks, in the order the clerk meets them; empty when the
// fields may be saved.
QString productRefusal(const ProductFields& f);

// Inserts (id 0) or updates one product in one transaction; a new id is returned in *savedId.
Status saveProduct(QSqlDatabase db, qint64 id, const ProductFields& f, qint64* savedId = nullptr);

// Removes the product and its stock rows in every warehouse, together. Order lines and other
// books that name the product keep it.
Status deleteProduct(QSqlDatabase db, qint64 id);

// Product types, compared exactly as typed (a trailing blank makes another type).
QStringList productTypes(QSqlDatabase db);
Status addProductType(QSqlDatabase db, const QString& type);
// The refusal for deleting a reserved type, else empty.
QString typeDeleteRefusal(const QString& type);
Status deleteProductType(QSqlDatabase db, const QString& type);

}  // namespace wd::products
