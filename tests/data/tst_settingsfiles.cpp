#include "data/ini.h"
#include "data/settings.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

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
        QVERIFY(settings::set(dir.path(), settings::WorkMode, u"服务器"_s));  // replaces, no second entry

        QFile f(dir.filePath(u"moshi.ini"_s));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        QCOMPARE(text, u"[工作模式]\n值=服务器\n\n[目录]\n值=\\\\server\\禾沐纯净水配送管理系统$\n\n[启用上传功能]\n值=是\n\n"_s);
        QCOMPARE(settings::get(dir.path(), settings::WorkFolder), u"\\\\server\\禾沐纯净水配送管理系统$"_s);
    }

    void missingKeysAndDefaults_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("expected");
        QTest::newRow("named default") << "程序名称" << "revodezov";
        QTest::newRow("preview") << "打印预览" << "预览";
        QTest::newRow("print on save") << "开单打印" << "是";
        QTest::newRow("brand word") << "公司简称" << "禾沐";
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
        QCOMPARE(IniFile::read(dir.filePath(u"shezhi.ini"_s), section, u"值"_s), u"default"_s);
        QCOMPARE(settings::get(dir.path(), settings::WorkMode), u"服务器"_s);
        QCOMPARE(settings::get(dir.path(), settings::UploadEnabled), u"否"_s);
        QCOMPARE(settings::get(dir.path(), settings::SpecialMode), u"0"_s);
    }

    void readsOlderGbFiles()
    {
        QTemporaryDir dir;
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
        QVERIFY(!settings::set(dir.filePath(u"blocked"_s), settings::ShopName, u"x"_s, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(settings::get(dir.path(), settings::ShopName), u"清泉水站"_s);
    }

    void packedPasswordsInKf()
    {
        QTemporaryDir dir;
        QVERIFY(settings::setPacked(dir.path(), settings::HqPassword, u"abc"_s));
        QCOMPARE(settings::raw(dir.path(), settings::HqPassword), u"TRE_"_s);
        QCOMPARE(settings::getPacked(dir.path(), settings::HqPassword), u"abc"_s);
        QCOMPARE(settings::getPacked(dir.path(), settings::BranchPassword), QString());
    }
};

QTEST_GUILESS_MAIN(TestSettingsFiles)
#include "tst_settingsfiles.moc"
