#pragma once
// The delivery-commission query: per worker the quantity, amount and commission of the paid
// order lines of a period, and every line of one worker in that period.

#include "data/money.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>

namespace wd::commission {

struct WorkerTotal {
    QString worker;   // 配送工
    Money quantity;   // sum(数量)
    Money amount;     // sum(应付货款)
    Money commission; // sum(提成)
};

// Paid lines from the first day to the last, both whole days; workers whose commission sums to
// nothing are left out; largest quantity first. Throws SqlError.
QList<WorkerTotal> workerTotals(QSqlDatabase db, const QDate& first, const QDate& last);

// Every line (paid or not) of one worker in the period, as stored. Throws SqlError.
QList<QSqlRecord> workerLines(QSqlDatabase db, const QDate& first, const QDate& last, const QString& worker);

}  // namespace wd::commission
