/*
 * Packs bytes six bits at a time into characters from 60 upward and unpacks them again. The text
 * wrappers pack the UTF-8 bytes and unpack through Latin-1, so each packed character stands for
 * exactly one byte.
 */
#include "data/packing.h"

#include <QStringDecoder>

namespace wd {

QByteArray packBytes(const QByteArray& bytes)
{
    QByteArray out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (qsizetype i = 0; i < bytes.size(); i += 3) {
        const qsizetype n = std::min<qsizetype>(3, bytes.size() - i);
        quint32 bits = quint32(quint8(bytes[i])) << 16;
        if (n > 1)
            bits |= quint32(quint8(bytes[i + 1])) << 8;
        if (n > 2)
            bits |= quint32(quint8(bytes[i + 2]));
        // n bytes need n+1 characters: the single byte 0x41 gives bits 0x410000, which holds two
        // 6-bit groups of 16, and these pack as "LL".
        for (int g = 0; g < n + 1; ++g)
            out += char(60 + ((bits >> (18 - 6 * g)) & 0x3f));
    }
    return out;
}

QByteArray unpackBytes(const QByteArray& packed)
{
    QByteArray out;
    const qsizetype limit = packed.size();
    out.reserve(limit);
    quint32 bits = 0;
    int count = 0;
    auto flush = [&] {
        // two characters carry one byte, three carry two, four carry three
        const int bytes = count - 1;
        // Left-aligns a short group as if it had four characters: "LL" gives 16<<6|16, which
        // shifted by 12 is 0x410000 again, and its top byte is 0x41.
        bits <<= 6 * (4 - count);
        for (int b = 0; b < bytes && out.size() < limit; ++b)
            out += char((bits >> (16 - 8 * b)) & 0xff);
        bits = 0;
        count = 0;
    };
    for (qsizetype i = 0; i < packed.size() && out.size() < limit; ++i) {
        const quint8 c = quint8(packed[i]);
        // packBytes never produces a character below 60; such a character ends the current group
        // and is copied through unchanged.
        if (c < 60) {
            if (count > 0)
                flush();
            out += char(c);
            continue;
        }
        bits = (bits << 6) | ((c - 60) & 0x3f);
        if (++count == 4)
            flush();
    }
    if (count > 0)
        flush();
    out.truncate(std::min(out.size(), limit));
    return out;
}

QString packText(const QString& text)
{
    return QString::fromLatin1(packBytes(text.left(kPackLimit).toUtf8()));
}

QString unpackText(const QString& packed)
{
    // A password may start with U+FEFF like any other character: it is not a byte-order mark here.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return utf8.decode(unpackBytes(packed.toLatin1()));
}

}  // namespace wd
