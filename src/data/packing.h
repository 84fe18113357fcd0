#pragma once
// The 6-bit text packing of passwords kept in kf.ini and in the SMS account: three bytes
// become four characters with codes 60 + v ("<" to "{"), high bits first, no padding.

#include <QByteArray>
#include <QString>

namespace wd {

// Input longer than this many characters is cut before packing.
inline constexpr int kPackLimit = 10000;

QByteArray packBytes(const QByteArray& bytes);
QByteArray unpackBytes(const QByteArray& packed);
QString packText(const QString& text);      // UTF-8 bytes of the text, packed
QString unpackText(const QString& packed);  // never fails; unreadable input gives what it can
}  // namespace wd
