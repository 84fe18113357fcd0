#include "data/ini.h"
#include "data/settings.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

using namespace wd;

class TestSettingsFiles : public QObject {
    Q_OBJECT
private slots:
    void writesReadableChineseText()
    {
        QTemporaryDir dir;
        QVERIFY(settings::set(dir.path(), settings::WorkMode, QStringLiteral("工作站")));
        QVERIFY(settings::set(dir.path(), settings::WorkFolder, QStringLiteral("\\\\server\\禾沐纯净水配送管理系统$")));
        QVERIFY(settings::set(dir.path(), settings::UploadEnabled, QStringLiteral("是")));
        QVERIFY(settings::set(dir.path(), settings::WorkMode, QStringLiteral("服务器")));  // replaces, no second entry

        QFile f(dir.filePath(QStringLiteral("moshi.ini")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        QCOMPARE(text, QStringLiteral("[工作模式]\n值=服务器\n\n[目录]\n值=\\\\server\\禾沐纯净水配送管理系统$\n\n[启用上传功能]\n值=是\n\n"));
        QCOMPARE(settings::get(dir.path(), settings::WorkFolder), QStringLiteral("\\\\server\\禾沐纯净水配送管理系统$"));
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
        const QMap<QString, QString> values{{QStringLiteral("程序名称"), s.programName},
                                            {QStringLiteral("打印预览"), s.printPreview},
                                            {QStringLiteral("开单打印"), s.printOnSave},
                                            {QStringLiteral("公司简称"), s.brandWord},
                                            {QStringLiteral("水店名称"), s.shopName}};
        QCOMPARE(values.value(section), expected);
        QCOMPARE(IniFile::read(dir.filePath(QStringLiteral("shezhi.ini")), section, QStringLiteral("值")), QStringLiteral("default"));
        QCOMPARE(settings::get(dir.path(), settings::WorkMode), QStringLiteral("服务器"));
        QCOMPARE(settings::get(dir.path(), settings::UploadEnabled), QStringLiteral("否"));
        QCOMPARE(settings::get(dir.path(), settings::SpecialMode), QStringLiteral("0"));
    }

    void readsOlderGbFiles()
    {
        QTemporaryDir dir;
        QStringEncoder gb("GB18030");
        QFile f(dir.filePath(QStringLiteral("shezhi.ini")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(gb.encode(QStringLiteral("[水店名称]\r\n值=清泉水站\r\n")));
        f.close();
        QCOMPARE(settings::get(dir.path(), settings::ShopName), QStringLiteral("清泉水站"));
    }

    void failedWriteIsReportedAndKeepsTheFile()
    {
        QTemporaryDir dir;
        QVERIFY(settings::set(dir.path(), settings::ShopName, QStringLiteral("清泉水站")));
        // a station folder that is a file cannot take a settings file
        QFile blocker(dir.filePath(QStringLiteral("blocked")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QString error;
        QVERIFY(!settings::set(dir.filePath(QStringLiteral("blocked")), settings::ShopName, QStringLiteral("x"), &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(settings::get(dir.path(), settings::ShopName), QStringLiteral("清泉水站"));
    }

    void packedPasswordsInKf()
    {
        QTemporaryDir dir;
        QVERIFY(settings::setPacked(dir.path(), settings::HqPassword, QStringLiteral("abc")));
        QCOMPARE(settings::raw(dir.path(), settings::HqPassword), QStringLiteral("TRE_"));
        QCOMPARE(settings::getPacked(dir.path(), settings::HqPassword), QStringLiteral("abc"));
        QCOMPARE(settings::getPacked(dir.path(), settings::BranchPassword), QString());
    }
};

QTEST_GUILESS_MAIN(TestSettingsFiles)
#include "tst_settingsfiles.moc"
