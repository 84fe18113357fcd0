#pragma once
// Numbers of a day (order numbers, shipping numbers), each given once.

#include <QDate>
#include <QSqlDatabase>
#include <QString>

namespace wd::orders {

// "yyyymmdd" of day and a running number from 0001, one above the highest number of that day ever
// given for column (the day's counter) or found in column of 产品销售开票 (a column name of the
// program, never typed text). Call it inside the
// write transaction that stores the number, so that no other desk takes it meanwhile. Throws
// Refusal when the day's 9999 numbers are used up ("…无法<action>！！") or the highest number
// cannot be read, SqlError on a database failure.
QString nextDayNumber(QSqlDatabase db, const QString& column, const QDate& day, const QString& action);

}  // namespace wd::orders
