/*
 * Tests how station start and close manage the stocklift uploader process. The binary's folder
 * comes from WATERDESK_TEST_BIN. init and cleanup stop every process of that exact name, so each
 * case starts with none running. waitForCount polls for the expected number of running copies.
 */
#include "data/processes.h"
#include "data/settings.h"
#include "data/station.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace Qt::StringLiterals;

using namespace wd;

namespace {

const QString kUploader = u"stocklift"_s;

QString binDir() { return qEnvironmentVariable("WATERDESK_TEST_BIN"); }

// Polls every 20 ms for up to about 5 s until exactly n processes of that executable name run. It
// returns the last list found either way, so the caller checks its size.
QList<qint64> waitForCount(int n)
{
    QElapsedTimer t;
    t.start();
    QList<qint64> pids;
    do {
        pids = processes::findByExecutableName(kUploader);
        if (pids.size() == n)
            break;
        QThread::msleep(20);
    } while (t.elapsed() < 5000);
    return pids;
}

}  // namespace

class TestStation : public QObject {
    Q_OBJECT
private slots:
    void init() { processes::stopAll(kUploader); }
    void cleanup() { processes::stopAll(kUploader); }

    void uploaderIsStoppedWhenUploadingIsOff()
    {
        QVERIFY2(QFile::exists(binDir() + u"/stocklift"_s), qPrintable(binDir()));
        QTemporaryDir running;
        QVERIFY(processes::startDetached(binDir() + u"/stocklift"_s, running.path()));
        QCOMPARE(waitForCount(1).size(), 1);

        QTemporaryDir station;  // no moshi.ini: mode 服务器, uploading off
        const auto started = station::startDataModule(station.path(), binDir(), u"off"_s);
        QVERIFY2(started.ok, qPrintable(started.message));
        QCOMPARE(started.workMode, u"服务器"_s);
        QCOMPARE(QFileInfo(started.databasePath).dir().absolutePath(), QDir(station.path()).absolutePath());
        // With uploading off, closing the database must leave no uploader running.
        station::closeDatabase(u"off"_s);
        QCOMPARE(waitForCount(0).size(), 0);
    }

    void runningUploaderIsReplacedWhenUploadingIsOn()
    {
        QTemporaryDir running;
        QVERIFY(processes::startDetached(binDir() + u"/stocklift"_s, running.path()));
        const QList<qint64> before = waitForCount(1);
        QCOMPARE(before.size(), 1);

        QTemporaryDir station;
        // Storing "是" under UploadEnabled turns uploading on for this station folder.
        QVERIFY(settings::set(station.path(), settings::UploadEnabled, u"是"_s));
        const auto started = station::startDataModule(station.path(), binDir(), u"on"_s);
        QVERIFY(started.ok);
        station::closeDatabase(u"on"_s);
        const QList<qint64> after = waitForCount(1);
        QCOMPARE(after.size(), 1);
        // A different pid shows the running copy was replaced, not kept.
        QVERIFY(after.first() != before.first());
        // the new copy runs in the station folder: it holds that folder's uploader lock
        QTRY_VERIFY(QFile::exists(QDir(station.path()).filePath(u"stocklift.lock"_s)));
    }

    // A copy named stocklift2 must not count as stocklift. stopAll reports 0 stopped for the
    // shorter name and 1 for the exact one.
    void onlyTheExactNameIsStopped()
    {
        QTemporaryDir dir;
        const QString other = dir.filePath(u"stocklift2"_s);
        QVERIFY(QFile::copy(binDir() + u"/stocklift"_s, other));
        QVERIFY(processes::startDetached(other, dir.path()));
        QTRY_COMPARE(processes::findByExecutableName(u"stocklift2"_s).size(), 1);
        QCOMPARE(processes::stopAll(kUploader), 0);
        QCOMPARE(processes::findByExecutableName(u"stocklift2"_s).size(), 1);
        QCOMPARE(processes::stopAll(u"stocklift2"_s), 1);
    }
};

QTEST_GUILESS_MAIN(TestStation)
#include "tst_station.moc"
