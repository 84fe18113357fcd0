#include "data/referencelists.h"

#include "data/sql.h"

using namespace Qt::StringLiterals;

namespace wd {

// "order by rowid" throughout: without it a covering index (员工列表 by 姓名) would hand the
// names back sorted by their bytes instead of as entered.

QStringList regionNames(QSqlDatabase db) { return sqlColumn(db, u"select 区域 from 区域 order by rowid"_s); }

QStringList subRegionNames(QSqlDatabase db, const QString& region)
{
    return sqlColumn(db, u"select 小区域 from 小区域 where 区域=:区域 order by rowid"_s, {{u"区域"_s, region}});
}

QStringList productNames(QSqlDatabase db) { return sqlColumn(db, u"select 产品名称 from 产品列表 order by id"_s); }

QStringList ticketProductNames(QSqlDatabase db) { return sqlColumn(db, u"select 商品名称 from 水票库存表 order by rowid"_s); }

QStringList warehouseNames(QSqlDatabase db) { return sqlColumn(db, u"select 库房名称 from 库房名称 order by id"_s); }

QStringList workerNames(QSqlDatabase db) { return sqlColumn(db, u"select 姓名 from 员工列表 order by rowid"_s); }

QStringList regionWorkerNames(QSqlDatabase db, const QString& region)
{
    return sqlColumn(db, u"select 姓名 from 员工列表 where 一级区域=:一级区域 or 一级区域=:全部 order by rowid"_s,
                     {{u"一级区域"_s, region}, {u"全部"_s, QString::fromUtf8(kAllRegions)}});
}

}  // namespace wd
