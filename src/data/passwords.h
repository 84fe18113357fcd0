#pragma once
// Operator passwords are stored as salted PBKDF2-SHA256 hashes, never as text.

#include <QByteArray>
#include <QString>

namespace wd::passwords {

// "pbkdf2-sha256$<iterations>$<salt base64>$<hash base64>"
QString hash(const QString& password);
bool verify(const QString& password, const QString& stored);
bool isHashed(const QString& stored);
// PBKDF2-HMAC-SHA256 with a 32-byte result.
QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations);

}  // namespace wd::passwords
