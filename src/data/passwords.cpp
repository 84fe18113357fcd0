/*
 * Hashes and checks operator passwords with PBKDF2-HMAC-SHA256 built on its own SHA-256
 * compression routine. hash draws a 16-byte random salt, derives a 32-byte key and joins prefix,
 * iteration count, salt and key with '$'. verify splits such a string, derives the key again from
 * the stored salt and count, and compares the bytes. pbkdf2Sha256 compresses the two padded HMAC
 * keys once and copies those states for every round.
 */
#include "data/passwords.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QStringList>

namespace wd::passwords {

namespace {

constexpr int kIterations = 30000;
constexpr int kKeyLength = 32;
const QLatin1String kPrefix("pbkdf2-sha256");

// SHA-256 with the HMAC pads' states computed once, so that each PBKDF2 round costs two block
// compressions instead of the four a fresh HMAC needs; logging in stays quick at many rounds.
struct Sha256 {
    quint32 h[8];

    static quint32 rotr(quint32 x, int n) { return (x >> n) | (x << (32 - n)); }

    void init()
    {
        static const quint32 iv[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                      0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
        std::copy(iv, iv + 8, h);
    }

    void compress(const unsigned char* block)
    {
        static const quint32 k[64] = {
            0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
            0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
            0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
            0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
            0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
            0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
            0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
            0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
        quint32 w[64];
        // The block's 16 words are read big-endian and then extended to 64 by the message
        // schedule.
        for (int i = 0; i < 16; ++i)
            w[i] = quint32(block[4 * i]) << 24 | quint32(block[4 * i + 1]) << 16 | quint32(block[4 * i + 2]) << 8 |
                   quint32(block[4 * i + 3]);
        for (int i = 16; i < 64; ++i) {
            const quint32 s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const quint32 s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        quint32 a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
        for (int i = 0; i < 64; ++i) {
            const quint32 t1 = hh + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
            const quint32 t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            hh = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        // The round result is added to the state rather than replacing it, which chains this block
        // onto the ones before it.
        h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += hh;
    }

    // Finishes a message of `total` bytes whose last `n` (< 64) bytes are in tail.
    void finish(const unsigned char* tail, int n, quint64 total, unsigned char out[32])
    {
        unsigned char block[128] = {};
        std::copy(tail, tail + n, block);
        block[n] = 0x80;
        // Padding needs one 0x80 byte plus an 8-byte length after the tail: n=32 fits in one block
        // (41 ≤ 64), while n=56 needs two (65).
        const int blocks = n + 9 > 64 ? 2 : 1;
        const quint64 bits = total * 8;
        for (int i = 0; i < 8; ++i)
            block[blocks * 64 - 1 - i] = static_cast<unsigned char>(bits >> (8 * i));
        for (int b = 0; b < blocks; ++b)
            compress(block + 64 * b);
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 4; ++j)
                out[4 * i + j] = static_cast<unsigned char>(h[i] >> (24 - 8 * j));
    }
};

}  // namespace

QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations)
{
    unsigned char key[64] = {};
    // A key longer than the 64-byte block is replaced by its SHA-256 digest; shorter keys are
    // zero-padded because the array starts zeroed.
    if (password.size() > 64) {
        const QByteArray d = QCryptographicHash::hash(password, QCryptographicHash::Sha256);
        std::copy(d.begin(), d.end(), key);
    } else {
        std::copy(password.begin(), password.end(), key);
    }
    unsigned char ipad[64], opad[64];
    for (int i = 0; i < 64; ++i) {
        ipad[i] = key[i] ^ 0x36;
        opad[i] = key[i] ^ 0x5c;
    }
    Sha256 inner, outer;
    inner.init();
    // From here inner and outer each hold one compressed block, so every later message length
    // counts those 64 bytes.
    inner.compress(ipad);
    outer.init();
    outer.compress(opad);

    auto hmac = [&](const unsigned char* msg, qsizetype len, unsigned char out[32]) {
        Sha256 in = inner;
        qsizetype off = 0;
        for (; len - off >= 64; off += 64)
            in.compress(msg + off);
        unsigned char mid[32];
        // The length includes the 64 bytes of ipad already compressed into inner: for a 20-byte
        // message it is 84.
        in.finish(msg + off, int(len - off), quint64(64 + len), mid);
        Sha256 o = outer;
        // The outer message is opad plus the 32-byte inner digest, 96 bytes in all, which finish
        // handles in one block.
        o.finish(mid, 32, 64 + 32, out);
    };

    // One block is enough for a 32-byte key.
    QByteArray first = salt;
    // The block index 1 follows the salt as four big-endian bytes, giving U1 = HMAC(salt || 1).
    first.append(QByteArray("\x00\x00\x00\x01", 4));
    unsigned char u[32], t[32];
    hmac(reinterpret_cast<const unsigned char*>(first.constData()), first.size(), u);
    std::copy(u, u + 32, t);
    for (int i = 1; i < iterations; ++i) {
        unsigned char next[32];
        // Each U is the HMAC of the previous U, and t gathers their XOR; with iterations=1 the
        // loop does not run and U1 is returned.
        hmac(u, 32, next);
        std::copy(next, next + 32, u);
        for (int j = 0; j < 32; ++j)
            t[j] ^= u[j];
    }
    return QByteArray(reinterpret_cast<const char*>(t), kKeyLength);
}

namespace {

bool constantTimeEquals(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char d = 0;
    // Every byte pair is visited wherever the first difference lies; only a size mismatch returns
    // early.
    for (qsizetype i = 0; i < a.size(); ++i)
        d |= static_cast<unsigned char>(a[i] ^ b[i]);
    return d == 0;
}

}  // namespace

QString hash(const QString& password)
{
    QByteArray salt(16, Qt::Uninitialized);
    // Fills the 16 bytes as four 32-bit words taken directly from the system generator.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), salt.size() / 4);
    const QByteArray key = pbkdf2Sha256(password.toUtf8(), salt, kIterations);
    return QStringList{kPrefix, QString::number(kIterations), QString::fromLatin1(salt.toBase64()),
                       QString::fromLatin1(key.toBase64())}
        .join(QLatin1Char('$'));
}

bool isHashed(const QString& stored) { return stored.startsWith(kPrefix + QLatin1Char('$')); }

bool verify(const QString& password, const QString& stored)
{
    const QStringList parts = stored.split(QLatin1Char('$'));
    // A stored value that does not have exactly four '$'-separated parts starting with the prefix
    // is refused.
    if (parts.size() != 4 || parts[0] != kPrefix)
        return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    // The count is read from the stored string and accepted only from 1 to 10,000,000.
    if (!ok || iterations < 1 || iterations > 10000000)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts[3].toLatin1());
    // A decoded key of the wrong length fails the size check inside constantTimeEquals.
    return constantTimeEquals(pbkdf2Sha256(password.toUtf8(), salt, iterations), expected);
}

}  // namespace wd::passwords
