/*
 * Exercises the data layer's value helpers: Money parsing, exact fixed-point arithmetic and
 * overflow refusal, date text normalization and day ranges, text packing and its inverse, and
 * PBKDF2-SHA256 password hashing. Each data-driven slot pairs a _data method that fills a QTest
 * table with a slot that QFETCHes one row, so QtTest runs the slot once per row. Money amounts are
 * compared as integer units, and the rows show that one yuan is 10000 units. The random slots use
 * fixed seeds, so every run draws the same inputs and a failure repeats.
 */
#include "data/dates.h"
#include "data/money.h"
#include "data/packing.h"
#include "data/passwords.h"

#include <QRandomGenerator>
#include <QTest>
#include <limits>

using namespace Qt::StringLiterals;

using wd::Money;
using wd::MoneyOverflow;

class TestMoneyDatesPacking : public QObject {
    Q_OBJECT
private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qlonglong>("units");
        // Units are ten-thousandths of a yuan: "12" gives 12 × 10000 = 120000, and " 8.20 " on the
        // next row shows that surrounding spaces are trimmed before 8.2 becomes 82000.
        QTest::newRow("whole") << "12" << true << 120000LL;
        QTest::newRow("decimals") << " 8.20 " << true << 82000LL;
        // One unit (0.0001) is the smallest step.
        QTest::newRow("four decimals") << "0.0001" << true << 1LL;
        QTest::newRow("leading dot") << ".5" << true << 5000LL;
        QTest::newRow("negative") << "-3.5" << true << -35000LL;
        // A fifth decimal place is refused, not rounded away.
        QTest::newRow("five decimals") << "1.00001" << false << 0LL;
        QTest::newRow("letters") << "12a" << false << 0LL;
        QTest::newRow("empty") << "" << false << 0LL;
        // A dot with no digit on either side is refused, while ".5" above shows that digits on one
        // side are enough.
        QTest::newRow("lone dot") << "." << false << 0LL;
        // Refused although 99999999999 × 10000 units would still fit in 64 bits, so parse keeps a
        // narrower limit of its own.
        QTest::newRow("too large") << "99999999999" << false << 0LL;
        // An input method's full-width digits are the digits; other scripts' digits are refused,
        // never read as 0.
        QTest::newRow("full-width") << u"－１２．５"_s << true << -125000LL;
        QTest::newRow("other digits") << u"\u0661\u0662"_s << false << 0LL;
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(qlonglong, units);
        // parse returns an optional that is empty for every refused row; units are compared only
        // when a value came back.
        const auto m = Money::parse(text);
        QCOMPARE(m.has_value(), ok);
        if (ok)
            QCOMPARE(m->units(), units);
    }

    void arithmeticIsExact()
    {
        // 0.1 added ten times is exactly 1 (it is not with doubles)
        Money sum;
        // Each step adds 1000 units, so ten steps land exactly on 10000 units, the same as
        // fromYuan(1).
        for (int i = 0; i < 10; ++i)
            sum += *Money::parse(u"0.1"_s);
        QCOMPARE(sum, Money::fromYuan(1));
        // toString drops trailing zeros: 2.35 × 3 prints "7.05", and 3000 units print "0.3"
        // further down.
        QCOMPARE(Money::parse(u"2.35"_s)->times(*Money::parse(u"3"_s)).toString(), u"7.05"_s);
        // 0.3333 × 0.5 is 0.16665 yuan; the fifth place is a tie and the product rounds up to
        // 0.1667 at four places.
        QCOMPARE(Money::parse(u"0.3333"_s)->times(*Money::parse(u"0.5"_s)).toString(), u"0.1667"_s);
        // toString(2) rounds to two places, and the tie in -1.005 goes away from zero to -1.01.
        QCOMPARE(Money::parse(u"-1.005"_s)->toString(2), u"-1.01"_s);
        // The double 0.1 + 0.2 is not exactly 0.3, but fromDb reads yuan and rounds to whole
        // units, giving 3000 units.
        QCOMPARE(Money::fromDb(QVariant(0.1 + 0.2)).toString(), u"0.3"_s);
        // A null variant and non-numeric text both read as zero instead of failing.
        QCOMPARE(Money::fromDb(QVariant()).units(), 0LL);
        QCOMPARE(Money::fromDb(QVariant(u"abc"_s)).units(), 0LL);
    }

    void overflowIsRefusedNotWrapped()
    {
        // 999999999 × 999999 once came out as a large negative amount.
        const Money price = *Money::parse(u"999999999"_s);
        // 999999999 × 999999 is about 1e15 yuan, about 1e19 units, which is above the int64 limit
        // of about 9.22e18.
        const Money quantity = *Money::parse(u"999999"_s);
        // timesChecked reports overflow as an empty optional, while times throws MoneyOverflow.
        QVERIFY(!price.timesChecked(quantity));
        QVERIFY_THROWS_EXCEPTION(MoneyOverflow, price.times(quantity));
        const Money top = Money::fromUnits(std::numeric_limits<std::int64_t>::max());
        // One unit past the top throws instead of wrapping to a negative amount.
        QVERIFY_THROWS_EXCEPTION(MoneyOverflow, top + Money::fromUnits(1));
        // -top is the minimum plus one, so subtracting 2 would land one below the minimum.
        QVERIFY_THROWS_EXCEPTION(MoneyOverflow, -top - Money::fromUnits(2));
        QVERIFY_THROWS_EXCEPTION(MoneyOverflow, top.times(2));
        // max/1000 yuan at 10000 units each would be about ten times the int64 limit.
        QVERIFY_THROWS_EXCEPTION(MoneyOverflow, Money::fromYuan(std::numeric_limits<std::int64_t>::max() / 1000));
        // 999999999 × 9000 = 8999999991000 yuan, about 9e16 units, well inside the range.
        QCOMPARE(price.timesChecked(Money::fromYuan(9000))->toString(), u"8999999991000"_s);
        // A stored value beyond the range reads as unusable, like unreadable text.
        QCOMPARE(Money::fromDb(QVariant(1e300)), Money());
        // qlonglong's maximum read as yuan overflows once it is scaled to units, so it also comes
        // back as zero.
        QCOMPARE(Money::fromDb(QVariant(std::numeric_limits<qlonglong>::max())), Money());
    }

    void normalizeDates_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("iso") << "2026-12-12" << "2026-12-12";
        // Slashes and dots accept one-digit months and days and pad them to two digits.
        QTest::newRow("slashes") << "2026/1/5" << "2026-01-05";
        QTest::newRow("dots") << "2026.1.5" << "2026-01-05";
        // Eight digits with no separators are read as year, month and day.
        QTest::newRow("compact") << "20261205" << "2026-12-05";
        QTest::newRow("with time") << "2026/1/5 8:05:09" << "2026-01-05 08:05:09";
        // The "T" separator becomes a space and the milliseconds are dropped.
        QTest::newRow("qt iso") << "2026-01-05T08:05:09.123" << "2026-01-05 08:05:09";
        // Missing seconds are filled in as ":00".
        QTest::newRow("no seconds") << "2026-01-05 08:05" << "2026-01-05 08:05:00";
        // Text that is not a valid date, such as month 13, comes back unchanged.
        QTest::newRow("bad month stays") << "2026-13-01" << "2026-13-01";
        QTest::newRow("text stays") << "昨天" << "昨天";
    }
    void normalizeDates()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(wd::dates::normalize(in), out);
    }

    void dayRangesAreHalfOpenAndOrdered()
    {
        // The days are passed later first; dayRange orders them, sets from to the earlier day and
        // to to the day after the later one, so a half-open comparison covers all of Dec 31 and
        // crosses into the new year.
        const auto r = wd::dates::dayRange(QDate(2026, 12, 31), QDate(2026, 12, 1));
        QCOMPARE(r.from, u"2026-12-01"_s);
        QCOMPARE(r.to, u"2027-01-01"_s);
    }

    void packExamples_data()
    {
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("packed");
        // Packed lengths are 4, 3 and 2 for three, two and one characters, and empty text stays
        // empty.
        QTest::newRow("abc") << "abc" << "TRE_";
        QTest::newRow("ab") << "ab" << "TRD";
        QTest::newRow("a") << "a" << "TL";
        QTest::newRow("empty") << "" << "";
    }
    void packExamples()
    {
        QFETCH(QString, plain);
        QFETCH(QString, packed);
        QCOMPARE(wd::packText(plain), packed);
        QCOMPARE(wd::unpackText(packed), plain);
    }

    void packRoundTripsRandomTexts()
    {
        // A fixed seed makes the 300 random texts the same on every run.
        QRandomGenerator rng(20261212);
        for (int round = 0; round < 300; ++round) {
            // Round 0 packs a text of exactly kPackLimit characters; every other round packs fewer
            // than 200.
            const int len = round == 0 ? wd::kPackLimit : int(rng.bounded(200));
            QString s;
            for (int i = 0; i < len; ++i) {
                // Each character is printable ASCII, a CJK code point from 0x4e00 to 0x9dff, or a
                // code point from 1 to 0x7f that includes control characters.
                const int kind = int(rng.bounded(3));
                if (kind == 0)
                    s += QChar(char16_t(0x20 + rng.bounded(0x5f)));
                else if (kind == 1)
                    s += QChar(char16_t(0x4e00 + rng.bounded(0x5000)));
                else
                    s += QChar(char16_t(1 + rng.bounded(0x7f)));
            }
            const QString packed = wd::packText(s);
            // Every packed character must fall in the code range 60 to 123, whatever the input
            // held.
            for (QChar c : packed)
                QVERIFY(c.unicode() >= 60 && c.unicode() <= 123);
            QCOMPARE(wd::unpackText(packed), s);
        }
    }

    void pbkdf2Vectors_data()
    {
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QByteArray>("salt");
        QTest::addColumn<int>("iterations");
        QTest::addColumn<QByteArray>("hex");
        // Expected keys are written in lowercase hex, which is what QByteArray::toHex produces.
        QTest::newRow("1") << QByteArray("password") << QByteArray("salt") << 1
                           << QByteArray("120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b");
        QTest::newRow("4096") << QByteArray("password") << QByteArray("salt") << 4096
                              << QByteArray("c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a");
        QTest::newRow("long key and salt") << QByteArray("passwordPASSWORDpassword") << QByteArray("saltSALTsaltSALTsaltSALTsaltSALTsalt")
                                           << 4096 << QByteArray("348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1");
    }
    void pbkdf2Vectors()
    {
        QFETCH(QByteArray, password);
        QFETCH(QByteArray, salt);
        QFETCH(int, iterations);
        QFETCH(QByteArray, hex);
        QCOMPARE(wd::passwords::pbkdf2Sha256(password, salt, iterations).toHex(), hex);
    }

    void passwordHashes()
    {
        // A password mixing CJK characters and digits is hashed, recognized as a hash, and
        // verified.
        const QString stored = wd::passwords::hash(u"水站888"_s);
        QVERIFY(wd::passwords::isHashed(stored));
        QVERIFY(wd::passwords::verify(u"水站888"_s, stored));
        QVERIFY(!wd::passwords::verify(u"水站889"_s, stored));
        // Two hashes of the same password differ because each one gets its own salt.
        QVERIFY(stored != wd::passwords::hash(u"水站888"_s));  // salted
        // A stored value that is not in hashed form never verifies, even when it equals the typed
        // text.
        QVERIFY(!wd::passwords::verify(u"x"_s, u"x"_s));
    }

    void unpackNeverCrashes()
    {
        QRandomGenerator rng(7);
        // 2000 rounds of random bytes, 0 to 63 of them per round, from the fixed seed 7.
        for (int round = 0; round < 2000; ++round) {
            QByteArray junk;
            const int len = int(rng.bounded(64));
            for (int i = 0; i < len; ++i)
                junk += char(rng.bounded(256));
            const QByteArray out = wd::unpackBytes(junk);
            // Unpacking never yields more bytes than it was given, whatever the input.
            QVERIFY(out.size() <= junk.size());
        }
        // Characters outside the packed range still give at most as many characters back as went
        // in.
        QVERIFY(wd::unpackText(u"水站<{<"_s).size() <= 5);
    }
};

QTEST_GUILESS_MAIN(TestMoneyDatesPacking)
#include "tst_money.moc"
