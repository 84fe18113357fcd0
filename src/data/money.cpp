/*
 * Converts Money to and from doubles, database values and typed text, renders it as decimal text,
 * and multiplies two amounts; every path ends in fromUnits on a count of ten-thousandths. fromDb
 * tries exact parsing before falling back to a double, and times wraps timesChecked, turning its
 * empty result into MoneyOverflow.
 */
#include "data/money.h"

#include "data/halfwidth.h"

#include <QRegularExpression>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace wd {

// 9.2e14 yuan times 10000 is 9.2e18 units, just under the int64 maximum of about 9.22e18, so
// llround cannot overflow; NaN and infinities give zero as well.
Money Money::fromDouble(double value)
{
    // Beyond the range of the units the value is unusable, not a wrapped number.
    if (!std::isfinite(value) || std::fabs(value) >= 9.2e14)
        return {};
    return fromUnits(std::llround(value * double(kScale)));
}

Money Money::fromDb(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return {};
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: {
        const qlonglong yuan = value.toLongLong();
        // Checked before fromYuan so that an oversized integer gives 0, as fromDb promises,
        // instead of fromYuan throwing MoneyOverflow.
        if (yuan > std::numeric_limits<std::int64_t>::max() / kScale || yuan < std::numeric_limits<std::int64_t>::min() / kScale)
            return {};
        return fromYuan(yuan);
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return fromDouble(value.toDouble());
    default:
        break;
    }
    // Text and other types are parsed exactly first, so "8.20" never passes through a double; text
    // that parse refuses, such as "1e3", still gets a chance as a double.
    const QString text = value.toString().trimmed();
    if (auto m = parse(text))
        return *m;
    bool ok = false;
    const double d = text.toDouble(&ok);
    return ok ? fromDouble(d) : Money();
}

std::optional<Money> Money::parse(const QString& text)
{
    static const QRegularExpression re(uR"(^\s*([+-]?)([0-9]{0,10})(?:\.([0-9]{0,4}))?\s*$)"_s);
    const auto m = re.match(halfWidth(text));
    if (!m.hasMatch())
        return std::nullopt;
    const QString whole = m.captured(2);
    QString frac = m.captured(3);
    if (whole.isEmpty() && frac.isEmpty())
        return std::nullopt;
    // Pads the fraction to four digits: "-3.5" gives 5000 units of fraction, so the result is
    // -(3*10000 + 5000) = -35000.
    frac = frac.leftJustified(4, QLatin1Char('0'));
    std::int64_t units = whole.isEmpty() ? 0 : whole.toLongLong() * kScale;
    units += frac.toLongLong();
    // The regex lets ten digits through up to 9999999999; of those, only values up to 1000000000
    // are kept.
    if (whole.size() == 10 && whole.toLongLong() > 1000000000LL)
        return std::nullopt;
    if (m.captured(1) == QLatin1String("-"))
        units = -units;
    return fromUnits(units);
}

QString Money::toString() const
{
    QString s = toString(4);
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    return s;
}

QString Money::toString(int decimals) const
{
    decimals = std::clamp(decimals, 0, 4);
    std::int64_t div = 1;
    for (int i = decimals; i < 4; ++i)
        div *= 10;
    std::int64_t a = units_ < 0 ? -units_ : units_;
    // For example, 125000 units at one decimal has div 1000, and (125000 + 500) / 1000 = 125
    // prints as "12.5".
    a = (a + div / 2) / div;  // half away from zero
    std::int64_t scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    QString s = QString::number(a / scale);
    if (decimals > 0)
        s += QLatin1Char('.') + QString::number(a % scale).rightJustified(decimals, QLatin1Char('0'));
    // A negative amount that rounds to zero, such as -40 units at two decimals, prints "0.00" with
    // no minus sign.
    if (units_ < 0 && a != 0)
        s.prepend(QLatin1Char('-'));
    return s;
}

std::optional<Money> Money::timesChecked(Money quantity) const
{
    // (a/10^4)*(b/10^4) in units of 10^-4 is a*b/10^4; __int128 keeps large products exact.
    const __int128 p = static_cast<__int128>(units_) * quantity.units_;
    const __int128 half = kScale / 2;
    const __int128 r = p >= 0 ? (p + half) / kScale : -((-p + half) / kScale);
    if (r > std::numeric_limits<std::int64_t>::max() || r < std::numeric_limits<std::int64_t>::min())
        return std::nullopt;
    return fromUnits(static_cast<std::int64_t>(r));
}

Money Money::times(Money quantity) const
{
    const auto r = timesChecked(quantity);
    if (!r)
        throw MoneyOverflow();
    return *r;
}

}  // namespace wd
