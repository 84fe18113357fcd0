// waterdesk: the front desk of the water station.

#include "app/commands.h"
#include "data/session.h"
#include "data/settings.h"
#include "data/station.h"
#include "shell/login.h"
#include "shell/mainwindow.h"
#include "shell/shellcommands.h"
#include "shell/welcome.h"
#include "ui/prompter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QTimer>
#include <QTranslator>

namespace {

// Chinese text needs a CJK face; the desktop's default may have none.
void useScreenFont()
{
    const QString face = QStringLiteral("WenQuanYi Micro Hei");
    if (!QFontDatabase::families().contains(face))
        return;
    QFont font = QApplication::font();
    font.setFamily(face);
    QApplication::setFont(font);
}

// The toolkit's own texts (standard buttons, file dialogs) in Chinese when the translations
// are installed.
void useChineseToolkitTexts(QApplication& app)
{
    auto* translator = new QTranslator(&app);
    if (translator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);
}

// Lets the splash screen be seen for a moment while the login form is prepared.
void holdAtLeast(const QElapsedTimer& shown, int msecs)
{
    const qint64 left = msecs - shown.elapsed();
    if (left <= 0)
        return;
    QEventLoop wait;
    QTimer::singleShot(int(left), &wait, &QEventLoop::quit);
    wait.exec();
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("waterdesk"));
    QApplication::setApplicationDisplayName(QStringLiteral("vavidor"));
    useScreenFont();
    useChineseToolkitTexts(app);

    const QString programDir = QCoreApplication::applicationDirPath();
    const QString folder = wd::station::resolveFolder(programDir);
    const wd::station::Started started = wd::station::startDataModule(folder, programDir);
    if (!started.ok) {
        wd::Prompter::instance().warn(started.message);
        return 1;
    }
    wd::registerAllCommands();
    wd::shell::registerShellCommands();

    wd::Session& session = wd::Session::current();
    session.stationFolder = folder;
    session.programDir = programDir;
    session.brandWord = wd::shell::brandWordOf(folder);
    QSqlDatabase db = QSqlDatabase::database();

    auto* splash = new wd::shell::Twelcome(folder, session.brandWord,
                                           wd::settings::get(folder, wd::settings::CompanyName));
    splash->show();
    QElapsedTimer shown;
    shown.start();
    QApplication::processEvents();

    wd::shell::Tlogin login(db);
    holdAtLeast(shown, 1200);
    splash->hide();
    delete splash;
    if (login.exec() != QDialog::Accepted)
        return 0;

    wd::shell::Tmain window(db);
    window.setDiskWarning(login.diskStatusText());
    QObject::connect(&window, &wd::shell::Tmain::exited, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    window.show();
    return app.exec();
}
