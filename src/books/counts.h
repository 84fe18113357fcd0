#pragma once
// Counts the clerk types (buckets, tickets, returned buckets): one reading for all of them.

#include <QString>
#include <optional>

namespace wd::books {

// More than any station moves at once, and small enough that no total or price product overflows.
inline constexpr qint64 kMaxCount = 99999;

// A whole count of 0 to kMaxCount: digits only, the full-width digits of a Chinese input method
// read as their half-width ones ("１２" is 12), surrounding blanks ignored. None otherwise.
std::optional<qint64> parseCount(const QString& typed);

// Why typed is no count: "数量不能大于99999！！" for digits beyond the limit, otherwise notACount.
QString countRefusal(const QString& typed, const QString& notACount);

}  // namespace wd::books
