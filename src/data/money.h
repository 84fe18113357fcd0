#pragma once
// Money as whole ten-thousandths of a yuan in an int64: sums and products are exact,
// and only the database boundary converts to and from the REAL columns.

#include <QString>
#include <QVariant>
#include <compare>
#include <cstdint>
#include <optional>
#include <stdexcept>

namespace wd {

// An amount that does not fit: arithmetic refuses it rather than wrapping round.
class MoneyOverflow : public std::overflow_error {
public:
    MoneyOverflow() : std::overflow_error("money overflow") {}
};

class Money {
public:
    static constexpr std::int64_t kScale = 10000;

    constexpr Money() = default;
    static constexpr Money fromUnits(std::int64_t units) { Money m; m.units_ = units; return m; }
    static constexpr Money fromYuan(std::int64_t yuan) { return fromUnits(mul(yuan, kScale)); }
    // Rounds half away from zero to four decimals.
    static Money fromDouble(double value);
    // Reads a database value: NULL, empty text and unreadable text give 0 (a SUM over no rows is NULL),
    // and so does a value too large to hold.
    static Money fromDb(const QVariant& value);
    // Parses what a clerk typed ("12", "-3.5", "0.0001", " 8.20 "); nothing for anything else,
    // including more than four decimals and values beyond a billion.
    static std::optional<Money> parse(const QString& text);

    constexpr std::int64_t units() const { return units_; }
    double toDouble() const { return double(units_) / double(kScale); }
    // The value for binding into a REAL column, rounded to four decimals.
    QVariant toDb() const { return QVariant(toDouble()); }
    // Plain decimal text with at most four decimals and no trailing zeros ("12", "12.5").
    QString toString() const;
    // Fixed number of decimals, rounded half away from zero ("12.50" for 2).
    QString toString(int decimals) const;

    constexpr bool isZero() const { return units_ == 0; }
    constexpr bool isNegative() const { return units_ < 0; }

    // Sums and products throw MoneyOverflow when the result does not fit.
    constexpr Money operator+(Money o) const { return fromUnits(add(units_, o.units_)); }
    constexpr Money operator-(Money o) const { return fromUnits(sub(units_, o.units_)); }
    constexpr Money operator-() const { return fromUnits(negate(units_)); }
    Money& operator+=(Money o) { return *this = *this + o; }
    Money& operator-=(Money o) { return *this = *this - o; }
    // Price times a quantity that may itself have decimals; rounded half away from zero.
    Money times(Money quantity) const;
    constexpr Money times(std::int64_t n) const { return fromUnits(mul(units_, n)); }
    // The product, or nothing when it does not fit.
    std::optional<Money> timesChecked(Money quantity) const;

    constexpr auto operator<=>(const Money&) const = default;

private:
    static constexpr std::int64_t add(std::int64_t a, std::int64_t b)
    {
        std::int64_t r = 0;
        if (__builtin_add_overflow(a, b, &r))
            throw MoneyOverflow();
        return r;
    }
    static constexpr std::int64_t sub(std::int64_t a, std::int64_t b)
    {
        std::int64_t r = 0;
        if (__builtin_sub_overflow(a, b, &r))
            throw MoneyOverflow();
        return r;
    }
    static constexpr std::int64_t negate(std::int64_t a) { return sub(0, a); }
    static constexpr std::int64_t mul(std::int64_t a, std::int64_t b)
    {
        std::int64_t r = 0;
        if (__builtin_mul_overflow(a, b, &r))
            throw MoneyOverflow();
        return r;
    }

    std::int64_t units_ = 0;
};

}  // namespace wd
