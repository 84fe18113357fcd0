// Renders the login form and the main window offscreen; with WD_SCREENSHOT_DIR set, the
// pictures are saved there for a person to look at.

#include "boardfixture.h"
#include "data/schema.h"
#include "data/session.h"
#include "shell/login.h"
#include "shell/mainwindow.h"
#include "shell/operatorforms.h"
#include "shell/shellcommands.h"
#include "shell/welcome.h"
#include "support/recordingprompter.h"
#include "support/tempstation.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QImage>
#include <QTest>

using namespace wd;
using namespace wd::shell;

class TestShellScreens : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void forms();

private:
    void save(QWidget& w, const QString& name);
};

void TestShellScreens::initTestCase()
{
    const QString face = QStringLiteral("WenQuanYi Micro Hei");
    if (QFontDatabase::families().contains(face)) {
        QFont f = QApplication::font();
        f.setFamily(face);
        QApplication::setFont(f);
    }
    registerShellCommands();
}

void TestShellScreens::save(QWidget& w, const QString& name)
{
    w.show();
    QApplication::processEvents();
    const QImage image = w.grab().toImage();
    QVERIFY(!image.isNull());
    QVERIFY(image.width() > 100 && image.height() > 100);
    const QString dir = qEnvironmentVariable("WD_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        QVERIFY(image.save(QDir(dir).filePath(name + QStringLiteral(".png"))));
    }
}

void TestShellScreens::forms()
{
    test::TempStation ts;
    Session::current() = Session{};
    Session::current().stationFolder = ts.folder();
    test::RecordingPrompter prompter;

    Twelcome splash(ts.folder(), QStringLiteral("禾沐"), QStringLiteral("禾沐纯净水配送管理系统"));
    save(splash, QStringLiteral("welcome"));

    Tlogin login(ts.db());
    save(login, QStringLiteral("login"));

    Session& s = Session::current();
    s.operatorName = QString::fromUtf8(schema::kInitialOperator);
    s.rights = QStringList(9, QString(31, QLatin1Char('1')));
    s.station.programName = QStringLiteral("revodezov");
    s.backupAgeText = QStringLiteral("您从未进行过数据备份，请及时进行数据备份");
    // The main window with a day of orders on its board.
    test::seedBoardDay(ts);
    Tmain w(ts.db());
    w.setDiskWarning(QStringLiteral("软件装到了/盘，/盘为系统盘，数据安全性非常低"));
    w.resize(1280, 760);
    save(w, QStringLiteral("main"));

    Tcaozuoyuan_list rights(ts.db());
    save(rights, QStringLiteral("rights"));
}

QTEST_MAIN(TestShellScreens)
#include "tst_shellscreens.moc"
