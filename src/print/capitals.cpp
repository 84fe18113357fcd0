/*
 * Renders an amount in Chinese capital numerals for receipts. capitalMoney rounds the amount to
 * whole fen, splits it into yuan, jiao and fen, and reads the yuan with whole, which joins
 * four-digit groups read by four under 万 and 亿. capitalQuantity reuses that reading and drops the
 * closing 圆整.
 */
#include "print/capitals.h"

using namespace Qt::StringLiterals;

namespace wd::print {

namespace {

const QString kDigits = u"零壹贰叁肆伍陆柒捌玖"_s;

QString digit(quint64 d) { return kDigits.at(int(d)); }

// 1..9999; zeros between digits read as one "零", trailing zeros are not read.
QString four(quint64 n)
{
    // Indexed by digit position: position 0, the ones, has no unit.
    static const QString units[] = {QString(), u"拾"_s, u"佰"_s, u"仟"_s};
    QString out;
    bool zero = false;
    bool started = false;
    for (int pos = 3; pos >= 0; --pos) {
        quint64 p = 1;
        for (int i = 0; i < pos; ++i)
            p *= 10;
        const quint64 d = (n / p) % 10;
        if (d == 0) {
            // A zero before the first non-zero digit is never read; one after it is read only when
            // a later digit follows, so 1005 gives 壹仟零伍 and 1000 gives 壹仟.
            zero = started;
            continue;
        }
        if (zero)
            out += digit(0);
        zero = false;
        started = true;
        out += digit(d) + units[pos];
    }
    return out;
}

// n > 0, in groups of 万 and 亿; a gap inside the number reads as one "零".
QString whole(quint64 n)
{
    constexpr quint64 yi = 100000000ULL;
    constexpr quint64 wan = 10000ULL;
    if (n >= yi) {
        const quint64 lo = n % yi;
        QString s = whole(n / yi) + u"亿"_s;
        if (lo)
            s += (lo < yi / 10 ? digit(0) : QString()) + whole(lo);
        return s;
    }
    if (n >= wan) {
        const quint64 lo = n % wan;
        QString s = four(n / wan) + u"万"_s;
        if (lo)
            s += (lo < wan / 10 ? digit(0) : QString()) + four(lo);
        return s;
    }
    return four(n);
}

}  // namespace

QString capitalMoney(Money amount)
{
    std::int64_t units = amount.units();
    const bool negative = units < 0;
    // Negating units + 1 and adding 1 back keeps the smallest int64 from overflowing.
    const quint64 u = negative ? quint64(-(units + 1)) + 1 : quint64(units);
    // The divisions treat units as hundredths of a fen: 123450 units give 1235 fen, that is 12
    // yuan, 3 jiao and 5 fen.
    const quint64 fen = (u + 50) / 100;  // half away from zero
    const quint64 yuan = fen / 100;
    const quint64 jiao = (fen / 10) % 10;
    const quint64 cents = fen % 10;

    QString out;
    if (yuan)
        out = whole(yuan) + u"圆"_s;
    if (jiao == 0 && cents == 0) {
        out += yuan ? u"整"_s : u"零圆整"_s;
    } else {
        if (jiao)
            out += digit(jiao) + u"角"_s;
        else if (yuan)
            out += digit(0);
        if (cents)
            out += digit(cents) + u"分"_s;
    }
    // A negative amount that rounds to 0 fen gets no 负.
    if (negative && fen)
        out.prepend(u"负"_s);
    return out;
}

QString capitalQuantity(Money quantity)
{
    QString s = capitalMoney(quantity);
    // Only whole amounts end in 圆整; 2.5 keeps 贰圆伍角.
    if (s.endsWith(u"圆整"_s))
        s.chop(2);
    return s;
}

}  // namespace wd::print
