// Clearing old recordings: only files older than the days given go, and a count of days below one is refused.

#include "maintenance/stationsettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace wd;

class TestRecordings : public QObject {
    Q_OBJECT
private slots:
    void clearsOnlyOlderThanTheDays_data();
    void clearsOnlyOlderThanTheDays();
};

// Each row gives a day count, the files expected to be left and the expected message. The files
// are 0, 6, 8 and 30 days old. Seven days removes the 8 and 30 day files, one day leaves only
// today's file, and 365 days removes none. Zero or negative days is refused, and every file stays.
void TestRecordings::clearsOnlyOlderThanTheDays_data()
{
    QTest::addColumn<int>("days");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<QString>("message");

    const QStringList all{u"今天.wav"_s, u"六天前.wav"_s, u"八天前.wav"_s, u"三十天前.wav"_s};
    QTest::newRow("a week") << 7 << QStringList{u"今天.wav"_s, u"六天前.wav"_s} << QString();
    QTest::newRow("one day") << 1 << QStringList{u"今天.wav"_s} << QString();
    QTest::newRow("a year") << 365 << all << QString();
    QTest::newRow("zero days refused") << 0 << all << u"天数必须是大于0的整数！！"_s;
    QTest::newRow("negative refused") << -3 << all << u"天数必须是大于0的整数！！"_s;
}

void TestRecordings::clearsOnlyOlderThanTheDays()
{
    QFETCH(int, days);
    QFETCH(QStringList, left);
    QFETCH(QString, message);

    QTemporaryDir station;
    QVERIFY(station.isValid());
    // The recordings folder is derived from the station path and created before the files are
    // written.
    const QString folder = maintenance::recordingsFolder(station.path());
    QVERIFY(QDir().mkpath(folder));
    // A fixed time is passed to cleanRecordings, so the file ages do not depend on the real clock.
    const QDateTime now(QDate(2026, 12, 13), QTime(10, 0));
    const QList<QPair<QString, int>> ages{
        {u"今天.wav"_s, 0}, {u"六天前.wav"_s, 6}, {u"八天前.wav"_s, 8}, {u"三十天前.wav"_s, 30}};
    for (const auto& [name, age] : ages) {
        QFile f(QDir(folder).filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("RIFF");
        QVERIFY(f.flush());  // written before the time is set, so closing does not touch it again
        // Each file is one minute older than its whole-day age. The 6-day file is then older than
        // 6 days but younger than 7, so a count of 7 keeps it.
        QVERIFY(f.setFileTime(now.addDays(-age).addSecs(-60), QFileDevice::FileModificationTime));
    }
    // A file outside the recordings folder is never touched.
    QFile other(QDir(station.path()).filePath(u"旧.wav"_s));
    QVERIFY(other.open(QIODevice::WriteOnly));
    QVERIFY(other.setFileTime(now.addDays(-400), QFileDevice::FileModificationTime));
    other.close();

    const maintenance::Cleaned c = maintenance::cleanRecordings(station.path(), days, now);
    if (message.isEmpty())
        QVERIFY(c.status);
    else
        QCOMPARE(c.status.message, message);
    QStringList found = QDir(folder).entryList(QDir::Files);
    found.sort();
    left.sort();
    QCOMPARE(found, left);
    // The count must equal the files removed. For seven days that is 4 - 2 = 2, and for refused
    // counts it is 0.
    QCOMPARE(c.count, ages.size() - left.size());
    // The 400-day-old file beside the recordings folder must still exist.
    QVERIFY(QFileInfo::exists(other.fileName()));
}

QTEST_GUILESS_MAIN(TestRecordings)
#include "tst_recordings.moc"
