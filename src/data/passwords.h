#pragma once
// Operator passwords are stored as salted PBKDF2-SHA256 hashes, never as text.

#include <QString>

namespace wd::passwords {

// "pbkdf2-sha256$<iterations>$<salt base64>$<hash base64>"
QString hash(const QString& password);
bool verify(const QString& password, const QString& stored);
bool isHashed(const QString& stored);

}  // namespace wd::passwords
