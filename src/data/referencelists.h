#pragma once
// The small reference lists that drop-downs and filters offer: regions, sub-regions and delivery
// workers, each read one way for every form, in the order the rows were entered.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace wd {

// A worker whose 一级区域 is this serves every region.
inline constexpr const char* kAllRegions = "全部";

QStringList regionNames(QSqlDatabase db);                            // 区域
QStringList subRegionNames(QSqlDatabase db, const QString& region);  // 小区域 of one region
QStringList productNames(QSqlDatabase db);                           // 产品列表.产品名称
QStringList ticketProductNames(QSqlDatabase db);                     // 水票库存表.商品名称
QStringList warehouseNames(QSqlDatabase db);                         // 库房名称; the first is the default
QStringList workerNames(QSqlDatabase db);                            // 员工列表.姓名
// The workers of a region: those of the region itself and those serving every region.
QStringList regionWorkerNames(QSqlDatabase db, const QString& region);

}  // namespace wd
