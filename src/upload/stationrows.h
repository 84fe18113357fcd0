#pragma once
// What the uploaders read from and write to the station database.

#include "upload/headoffice.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>

namespace wd::upload {

struct StockSnapshot {
    QList<StockRow> stock;    // 库存总表
    QList<StockRow> buckets;  // 空桶库存表
};
// Both stock tables as one consistent read. Throws SqlError.
StockSnapshot readStock(QSqlDatabase station);

// A settled day older than this many days is not uploaded by itself any more: a station that
// turns uploading on does not send its whole history.
inline constexpr int kCatchUpDays = 31;

// The days whose lines still go to head office, oldest first: the settled days (结帐总表) of the
// last kCatchUpDays up to today that hold lines not yet uploaded, and the day kf.ini names
// (the settlement's hand-over) when it holds such lines. Throws SqlError.
QList<QDate> pendingDays(QSqlDatabase station, const QDate& today, const QDate& handedOver = {});

// Lines of the day not uploaded yet. Throws SqlError.
int countPending(QSqlDatabase station, const QDate& day);
// Up to limit of them, in id order. Throws SqlError.
QList<OrderLine> pendingLines(QSqlDatabase station, const QDate& day, int limit);
// Marks the lines uploaded, in one transaction. Throws SqlError.
void markUploaded(QSqlDatabase station, const QList<qint64>& ids);

// One step of a day's upload: up to limit of its pending lines into head office, then marked
// here; returns how many were sent, 0 when none is left. Throws SqlError.
int sendLines(QSqlDatabase station, HeadOffice& office, const QString& branch, const QDate& day, int limit);
// The station's current stock in place of the branch's rows at head office. Throws SqlError.
void sendStock(QSqlDatabase station, HeadOffice& office, const QString& branch);

}  // namespace wd::upload
