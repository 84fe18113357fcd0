/*
 * Formats dates as fixed ISO text and reads the written forms back through one parser; normalize
 * joins the two.
 */
#include "data/dates.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace wd::dates {

QString isoDate(const QDate& d) { return d.isValid() ? d.toString(QLatin1String(kDateFormat)) : QString(); }

QString isoDateTime(const QDateTime& dt)
{
    return dt.isValid() ? dt.toString(QLatin1String(kDateTimeFormat)) : QString();
}

QString timeOfDay(const QTime& t) { return t.toString(u"hh:mm:ss"_s); }

QString compactDate(const QDate& d) { return d.toString(u"yyyyMMdd"_s); }

namespace {

struct Parsed {
    QDateTime value;
    bool hasTime = false;
};

Parsed parse(const QString& raw)
{
    // Separators may be -, / or . or 年 and 月; the time follows spaces or T, and a fraction of a
    // second is dropped. The compact eight-digit form is tried only when this one fails.
    static const QRegularExpression re(uR"(^\s*(\d{4})[-/.年](\d{1,2})[-/.月](\d{1,2})日?(?:[ T]+(\d{1,2}):(\d{1,2})(?::(\d{1,2})(?:\.\d+)?)?)?\s*$)"_s);
    static const QRegularExpression compact(uR"(^\s*(\d{4})(\d{2})(\d{2})\s*$)"_s);
    Parsed out;
    auto m = re.match(raw);
    if (!m.hasMatch())
        m = compact.match(raw);
    if (!m.hasMatch())
        return out;
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // An impossible day such as February 30 gives an invalid result instead of rolling over.
    if (!d.isValid())
        return out;
    QTime t(0, 0, 0);
    // The compact pattern has only three groups, so lastCapturedIndex guards reading group 4.
    if (m.lastCapturedIndex() >= 4 && !m.captured(4).isEmpty()) {
        t = QTime(m.captured(4).toInt(), m.captured(5).toInt(),
                  m.captured(6).isEmpty() ? 0 : m.captured(6).toInt());
        if (!t.isValid())
            return out;
        // hasTime is what lets normalize tell a bare date from one written with 00:00:00.
        out.hasTime = true;
    }
    out.value = QDateTime(d, t);
    return out;
}

}  // namespace

QDateTime parseDateTime(const QString& text) { return parse(text).value; }

QDate parseDate(const QString& text) { return parse(text).value.date(); }

QString normalize(const QString& text)
{
    const Parsed p = parse(text);
    if (!p.value.isValid())
        return text;
    return p.hasTime ? isoDateTime(p.value) : isoDate(p.value.date());
}

DayRange dayRange(const QDate& day) { return {isoDate(day), isoDate(day.addDays(1))}; }

DayRange dayRange(const QDate& first, const QDate& last)
{
    const QDate a = std::min(first, last);
    const QDate b = std::max(first, last);
    // The end is the day after the later date: days 3 and 1 of a month give from day 1 to day 4,
    // excluded.
    return {isoDate(a), isoDate(b.addDays(1))};
}

qint64 daysBetween(const QDate& a, const QDate& b) { return a.daysTo(b); }

}  // namespace wd::dates
