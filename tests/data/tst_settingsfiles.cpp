/*
 * Checks the station's ini-backed settings: what settings::set writes, the values read for missing
 * keys, reading older GB18030 files, a refused write that leaves the file alone, passwords kept in
 * packed form, reading each file only once per change, and refusing files larger than
 * IniFile::kMaxBytes. Each slot works in its own QTemporaryDir, which is passed as the station
 * folder to every settings call, so slots share no files. The files opened here show WorkMode,
 * WorkFolder and UploadEnabled living in moshi.ini and ShopName in shezhi.ini.
 */
#include "data/ini.h"
#include "data/packing.h"
#include "data/settings.h"
#include "data/station.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <sys/inotify.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

using namespace wd;

class TestSettingsFiles : public QObject {
    Q_OBJECT
private slots:
    void writesReadableChineseText()
    {
        QTemporaryDir dir;
        QVERIFY(settings::set(dir.path(), settings::WorkMode, u"工作站"_s));
        QVERIFY(settings::set(dir.path(), settings::WorkFolder, u"\\\\server\\禾沐纯净水配送管理系统$"_s));
        QVERIFY(settings::set(dir.path(), settings::UploadEnabled, u"是"_s));
        // Setting WorkMode again replaces its value where it stands, so the file keeps one such
        // section and keeps it first.
        QVERIFY(settings::set(dir.path(), settings::WorkMode, u"服务器"_s));  // replaces, no second entry

        QFile f(dir.filePath(u"moshi.ini"_s));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        // Sections appear in the order they were first set, each followed by a blank line, written
        // as UTF-8 under the key "值", with backslashes and "$" kept as typed.
        QCOMPARE(text, u"[工作模式]\n值=服务器\n\n[目录]\n值=\\\\server\\禾沐纯净水配送管理系统$\n\n[启用上传功能]\n值=是\n\n"_s);
        QCOMPARE(settings::get(dir.path(), settings::WorkFolder), u"\\\\server\\禾沐纯净水配送管理系统$"_s);
    }

    void missingKeysAndDefaults_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("expected");
        // Each value is read through StationSettings::load from a folder that has no settings
        // file.
        QTest::newRow("named default") << "程序名称" << "revodezov";
        QTest::newRow("preview") << "打印预览" << "预览";
        QTest::newRow("print on save") << "开单打印" << "是";
        QTest::newRow("brand word") << "公司简称" << "禾沐";
        // The shop name has no fallback of its own, so it keeps the word IniFile::read returns for
        // a missing key.
        QTest::newRow("no default keeps the word") << "水店名称" << "default";
    }
    void missingKeysAndDefaults()
    {
        QFETCH(QString, section);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const settings::StationSettings s = settings::StationSettings::load(dir.path());
        const QMap<QString, QString> values{{u"程序名称"_s, s.programName},
                                            {u"打印预览"_s, s.printPreview},
                                            {u"开单打印"_s, s.printOnSave},
                                            {u"公司简称"_s, s.brandWord},
                                            {u"水店名称"_s, s.shopName}};
        QCOMPARE(values.value(section), expected);
        // With no file present, IniFile::read returns the literal "default" for any missing key.
        QCOMPARE(IniFile::read(dir.filePath(u"shezhi.ini"_s), section, u"值"_s), u"default"_s);
        // moshi.ini keys have their own defaults when the file is absent.
        QCOMPARE(settings::get(dir.path(), settings::WorkMode), u"服务器"_s);
        QCOMPARE(settings::get(dir.path(), settings::UploadEnabled), u"否"_s);
        QCOMPARE(settings::get(dir.path(), settings::SpecialMode), u"0"_s);
    }

    void readsOlderGbFiles()
    {
        QTemporaryDir dir;
        // An older file in GB18030 with CRLF line ends must still decode to the same text.
        QStringEncoder gb("GB18030");
        QFile f(dir.filePath(u"shezhi.ini"_s));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(gb.encode(u"[水店名称]\r\n值=清泉水站\r\n"_s));
        f.close();
        QCOMPARE(settings::get(dir.path(), settings::ShopName), u"清泉水站"_s);
    }

    void failedWriteIsReportedAndKeepsTheFile()
    {
        QTemporaryDir dir;
        QVERIFY(settings::set(dir.path(), settings::ShopName, u"清泉水站"_s));
        // a station folder that is a file cannot take a settings file
        QFile blocker(dir.filePath(u"blocked"_s));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QString error;
        // The path is a regular file, so no settings file can be made inside it; set returns false
        // and fills in the error.
        QVERIFY(!settings::set(dir.filePath(u"blocked"_s), settings::ShopName, u"x"_s, &error));
        QVERIFY(!error.isEmpty());
        // The refused write left the earlier folder's value untouched.
        QCOMPARE(settings::get(dir.path(), settings::ShopName), u"清泉水站"_s);
    }

    void packedPasswordsInKf()
    {
        QTemporaryDir dir;
        QVERIFY(settings::setPacked(dir.path(), settings::HqPassword, u"abc"_s));
        // raw returns the stored text unchanged, the same "TRE_" that packText("abc") gives.
        QCOMPARE(settings::raw(dir.path(), settings::HqPassword), u"TRE_"_s);
        QCOMPARE(settings::getPacked(dir.path(), settings::HqPassword), u"abc"_s);
        // A packed key that was never set reads as empty, not as "default".
        QCOMPARE(settings::getPacked(dir.path(), settings::BranchPassword), QString());
    }

    // Every password comes back as it was typed, a leading U+FEFF included.
    void packedPasswordsReadBackExactly_data()
    {
        QTest::addColumn<QString>("password");
        // A leading U+FEFF must not be taken for a byte-order mark and stripped on reading.
        QTest::newRow("byte-order mark first") << u"\uFEFFabc"_s;
        QTest::newRow("only a byte-order mark") << u"\uFEFF"_s;
        QTest::newRow("Chinese and symbols") << u"密码=;[x]"_s;
    }
    void packedPasswordsReadBackExactly()
    {
        QFETCH(QString, password);
        QTemporaryDir dir;
        QVERIFY(settings::setPacked(dir.path(), settings::BranchPassword, password));
        QCOMPARE(settings::getPacked(dir.path(), settings::BranchPassword), password);
        QCOMPARE(unpackText(packText(password)), password);
    }

    // A settings file is read once, however often a setting is asked for, and again after any
    // change, also one another program makes in place.
    void readOncePerChange()
    {
        QTemporaryDir dir;
        QVERIFY(settings::set(dir.path(), settings::ShopName, u"清泉A"_s));
        const QString path = dir.filePath(u"shezhi.ini"_s);
        // An inotify watch for IN_OPEN counts every open of the settings file; being nonblocking,
        // read returns -1 once the queue is drained, which ends the loop.
        const int watch = inotify_init1(IN_NONBLOCK);
        QVERIFY(watch >= 0);
        QVERIFY(inotify_add_watch(watch, QFile::encodeName(path).constData(), IN_OPEN) >= 0);
        auto opens = [&] {
            int n = 0;
            char buf[4096];
            ssize_t got;
            // A watch on a single file reports events without a name, so each event is exactly
            // sizeof(inotify_event).
            while ((got = ::read(watch, buf, sizeof buf)) > 0)
                n += int(got / sizeof(inotify_event));
            return n;
        };
        for (int i = 0; i < 200; ++i) {
            QCOMPARE(settings::get(dir.path(), settings::ShopName), u"清泉A"_s);
            QCOMPARE(settings::get(dir.path(), settings::PrintPreview), u"预览"_s);
        }
        settings::StationSettings::load(dir.path());
        // Since the watch started, 400 gets and a full load opened the file at most once.
        QVERIFY2(opens() <= 1, "the file is read again for every setting");

        QFile inPlace(path);
        QVERIFY(inPlace.open(QIODevice::ReadWrite));
        // The replacement has the same byte length and is written in place through the same file,
        // yet the next get must still see the new name.
        const QByteArray changed = inPlace.readAll().replace("清泉A", "清泉B");
        QVERIFY(inPlace.seek(0) && inPlace.write(changed) == changed.size());
        inPlace.close();
        QCOMPARE(settings::get(dir.path(), settings::ShopName), u"清泉B"_s);
        ::close(watch);
    }

    // A settings file over 1 MB is not read: its keys read as missing, a write to it is refused
    // and leaves it as it was, and the desk does not start on it but says why.
    void oversizedFileIsRefused()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"moshi.ini"_s);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(u"[工作模式]\n值=工作站\n"_s.toUtf8());
        // The file is grown by whole sections until it is larger than kMaxBytes.
        for (int i = 0; f.size() <= IniFile::kMaxBytes; ++i)
            f.write(QByteArray("[s") + QByteArray::number(i) + "]\n值=1\n");
        f.close();
        const qint64 size = QFileInfo(path).size();
        const QString message = u"设置文件 moshi.ini 太大（超过1 MB），没有读取，请检查或删除该文件"_s;

        // The oversized file reads as absent, so WorkMode is its default rather than the
        // workstation mode written at its top.
        QCOMPARE(settings::get(dir.path(), settings::WorkMode), u"服务器"_s);
        QCOMPARE(settings::fileProblem(dir.path()), message);
        QString error;
        QVERIFY(!settings::set(dir.path(), settings::UploadEnabled, u"是"_s, &error));
        QCOMPARE(error, message);
        // The refused write left the file's size as it was.
        QCOMPARE(QFileInfo(path).size(), size);
        const station::Started started = station::startDataModule(dir.path(), dir.path(), u"oversized"_s);
        QVERIFY(!started.ok);
        QCOMPARE(started.message, message);
        // startDataModule stops with the same message before any database is created.
        QVERIFY(!QFile::exists(dir.filePath(u"cjs.db"_s)));

        // Just under the limit, many sections still read (each found through the index).
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The file is rewritten to stay 100 bytes under the limit, with the work-mode section
        // last, after thousands of others.
        for (int i = 0; f.size() < IniFile::kMaxBytes - 100; ++i)
            f.write(QByteArray("[s") + QByteArray::number(i) + "]\n值=" + QByteArray::number(i) + "\n");
        f.write(u"[工作模式]\n值=工作站\n"_s.toUtf8());
        f.close();
        QCOMPARE(settings::fileProblem(dir.path()), QString());
        QCOMPARE(settings::get(dir.path(), settings::WorkMode), u"工作站"_s);
        // A section deep inside the large file, s5000, still reads its own value.
        QCOMPARE(IniFile::read(path, u"s5000"_s, u"值"_s), u"5000"_s);
    }
};

QTEST_GUILESS_MAIN(TestSettingsFiles)
#include "tst_settingsfiles.moc"
