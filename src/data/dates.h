#pragma once
// Dates are stored as ISO text whatever the computer's date format, so that text
// comparison, ordering and "between" stay correct.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

namespace wd::dates {

inline constexpr const char* kDateFormat = "yyyy-MM-dd";
inline constexpr const char* kDateTimeFormat = "yyyy-MM-dd hh:mm:ss";

QString isoDate(const QDate& d);                // "2026-12-12"
QString isoDateTime(const QDateTime& dt);       // "2026-12-12 08:05:09"
QString timeOfDay(const QTime& t);              // "08:05:09"
QString compactDate(const QDate& d);            // "20261212", the prefix of order numbers

// Reads a date or date-time written in any of the forms older files and settings hold:
// "2026-12-12", "2026/12/12", "2026-1-5", "2026.1.5", "20261212", with or without a time
// ("08:05", "08:05:09", "T08:05:09.123"). Invalid for anything else.
QDateTime parseDateTime(const QString& text);
QDate parseDate(const QString& text);
// The canonical text for a stored date or date-time value: date-only when there is no time
// of day in the text, else date and time. Unreadable text is returned unchanged.
QString normalize(const QString& text);

// Half-open range of one day: [day, next day).
struct DayRange {
    QString from;  // "yyyy-MM-dd"
    QString to;    // the next day, excluded
};
DayRange dayRange(const QDate& day);
DayRange dayRange(const QDate& first, const QDate& last);  // [first, last+1), bounds ordered

// Whole days from a to b (b - a), fractions dropped.
qint64 daysBetween(const QDate& a, const QDate& b);

}  // namespace wd::dates
