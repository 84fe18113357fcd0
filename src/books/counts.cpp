/*
 * Reads a typed bucket count as a whole number within kMaxCount and, when that fails, picks the
 * refusal text to show.
 */
#include "books/counts.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace wd::books {

namespace {

QString normalized(const QString& typed) { return typed.normalized(QString::NormalizationForm_KC).trimmed(); }

bool allDigits(const QString& t)
{
    static const QRegularExpression digits(u"^[0-9]+$"_s);
    return digits.match(t).hasMatch();
}

}  // namespace

std::optional<qint64> parseCount(const QString& typed)
{
    QString t = normalized(typed);
    if (!allDigits(t))
        return std::nullopt;
    // Leading zeros go, keeping one digit, so "00012" counts as five digits no longer.
    while (t.size() > 1 && t.startsWith(u'0'))
        t.remove(0, 1);
    // More than five digits is refused before toLongLong.
    if (t.size() > 5)
        return std::nullopt;
    const qint64 n = t.toLongLong();
    if (n > kMaxCount)
        return std::nullopt;
    return n;
}

QString countRefusal(const QString& typed, const QString& notACount)
{
    // All digits means the number was too large.
    return allDigits(normalized(typed)) ? u"数量不能大于%1！！"_s.arg(kMaxCount) : notACount;
}

}  // namespace wd::books
