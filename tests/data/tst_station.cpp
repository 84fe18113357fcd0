#include "data/processes.h"
#include "data/settings.h"
#include "data/station.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace wd;

namespace {

const QString kUploader = QStringLiteral("stocklift");

QString binDir() { return qEnvironmentVariable("WATERDESK_TEST_BIN"); }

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
        QVERIFY2(QFile::exists(binDir() + QStringLiteral("/stocklift")), qPrintable(binDir()));
        QTemporaryDir running;
        QVERIFY(processes::startDetached(binDir() + QStringLiteral("/stocklift"), running.path()));
        QCOMPARE(waitForCount(1).size(), 1);

        QTemporaryDir station;  // no moshi.ini: mode 服务器, uploading off
        const auto started = station::startDataModule(station.path(), binDir(), QStringLiteral("off"));
        QVERIFY2(started.ok, qPrintable(started.message));
        QCOMPARE(started.workMode, QStringLiteral("服务器"));
        QCOMPARE(QFileInfo(started.databasePath).dir().absolutePath(), QDir(station.path()).absolutePath());
        station::closeDatabase(QStringLiteral("off"));
        QCOMPARE(waitForCount(0).size(), 0);
    }

    void runningUploaderIsReplacedWhenUploadingIsOn()
    {
        QTemporaryDir running;
        QVERIFY(processes::startDetached(binDir() + QStringLiteral("/stocklift"), running.path()));
        const QList<qint64> before = waitForCount(1);
        QCOMPARE(before.size(), 1);

        QTemporaryDir station;
        QVERIFY(settings::set(station.path(), settings::UploadEnabled, QStringLiteral("是")));
        const auto started = station::startDataModule(station.path(), binDir(), QStringLiteral("on"));
        QVERIFY(started.ok);
        station::closeDatabase(QStringLiteral("on"));
        const QList<qint64> after = waitForCount(1);
        QCOMPARE(after.size(), 1);
        QVERIFY(after.first() != before.first());
        // the new copy runs in the station folder
        QTRY_VERIFY(QFile::exists(QDir(station.path()).filePath(QStringLiteral("uploader-started.txt"))));
    }

    void onlyTheExactNameIsStopped()
    {
        QTemporaryDir dir;
        const QString other = dir.filePath(QStringLiteral("stocklift2"));
        QVERIFY(QFile::copy(binDir() + QStringLiteral("/stocklift"), other));
        QVERIFY(processes::startDetached(other, dir.path()));
        QTRY_COMPARE(processes::findByExecutableName(QStringLiteral("stocklift2")).size(), 1);
        QCOMPARE(processes::stopAll(kUploader), 0);
        QCOMPARE(processes::findByExecutableName(QStringLiteral("stocklift2")).size(), 1);
        QCOMPARE(processes::stopAll(QStringLiteral("stocklift2")), 1);
    }
};

QTEST_GUILESS_MAIN(TestStation)
#include "tst_station.moc"
