// waterdesk: the front desk of the water station.

#include "app/commands.h"
#include "data/session.h"
#include "data/settings.h"
#include "data/station.h"
#include "maintenance/auditwindow.h"
#include "orders/deskbaskets.h"
#include "shell/login.h"
#include "shell/mainwindow.h"
#include "shell/shellcommands.h"
#include "shell/welcome.h"
#include "ui/deskkeys.h"
#include "ui/prompter.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTextStream>
#include <cstdio>
#include <cstdlib>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// Chinese text needs a CJK face; the desktop's default may have none.
void useScreenFont()
{
    // The face is applied only when the font database lists it; otherwise the application keeps
    // its default font.
    const QString face = u"WenQuanYi Micro Hei"_s;
    if (!QFontDatabase::families().contains(face))
        return;
    QFont font = QApplication::font();
    font.setFamily(face);
    QApplication::setFont(font);
}

// The benchmark starts the program with WATERDESK_BENCH_EXIT set: "login" prints a line when
// the login form is on screen and ends; "main" logs in with WATERDESK_BENCH_LOGIN
// ("user<TAB>password"), prints how long the main window took and the peak memory, and ends.
QString benchExit() { return qEnvironmentVariable("WATERDESK_BENCH_EXIT"); }

// Reads the VmHWM line of /proc/self/status, the peak resident set in kB: "VmHWM:   52340 kB"
// gives 52340. When the file cannot be opened or has no such line, the result is 0.
qint64 peakRssKb()
{
    QFile f(u"/proc/self/status"_s);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

void benchLine(const QString& text)
{
    std::printf("%s\n", qPrintable(text));
    // Flushed at once because every benchmark run ends with std::_Exit, which does not flush stdio
    // buffers.
    std::fflush(stdout);
}

// Under measurement no box may wait for a click: messages go to the error stream.
class BenchPrompter final : public wd::Prompter {
public:
    void inform(const QString& text, const QString&) override { std::fprintf(stderr, "%s\n", qPrintable(text)); }
    void warn(const QString& text, const QString&) override { std::fprintf(stderr, "%s\n", qPrintable(text)); }
    // Every question is answered yes, so flows that ask go on without anyone clicking.
    bool confirm(const QString& text, const QString&) override
    {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        return true;
    }
};

void benchLogin(wd::shell::LoginDialog& login, QElapsedTimer& clicked)
{
    // Text without a tab leaves the password empty, since value() gives an empty string for a
    // missing part.
    const QStringList parts = qEnvironmentVariable("WATERDESK_BENCH_LOGIN").split(QLatin1Char('\t'));
    // Deferred to the first turn of login.exec(), when the dialog is running; each widget is found
    // by object name and skipped when absent. The timer starts just before the click, so
    // main-shown measures from the click to the main window.
    QTimer::singleShot(0, &login, [&login, &clicked, parts] {
        if (auto* user = login.findChild<QComboBox*>(u"userCombo"_s))
            user->setCurrentText(parts.value(0));
        if (auto* password = login.findChild<QLineEdit*>(u"passwordEdit"_s))
            password->setText(parts.value(1));
        clicked.start();
        if (auto* button = login.findChild<QPushButton*>(u"loginButton"_s))
            button->click();
    });
}

// `waterdesk --audit STATION`: the books audit for scripts, without a screen or a login.
int auditCommand(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    // Exactly three arguments are expected: program, --audit and the station folder; anything else
    // prints the usage line and ends with 2.
    if (argc != 3) {
        err << u"用法：waterdesk --audit 水站目录"_s << Qt::endl;
        return 2;
    }
    return wd::maintenance::auditStation(QString::fromLocal8Bit(argv[2]), out, err);
}

}  // namespace

int main(int argc, char** argv)
{
    // Checked before any QApplication exists, so the audit runs under a QCoreApplication and needs
    // no display.
    if (argc >= 2 && qstrcmp(argv[1], "--audit") == 0)
        return auditCommand(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"waterdesk"_s);
    QApplication::setApplicationDisplayName(u"vavidor"_s);
    useScreenFont();
    wd::setUpDesk(app);

    // benchPrompter lives on main's stack for the whole run, so the pointer handed to install
    // stays valid until main returns.
    BenchPrompter benchPrompter;
    if (!benchExit().isEmpty())
        wd::Prompter::install(&benchPrompter);

    const QString programDir = QCoreApplication::applicationDirPath();
    const QString folder = wd::station::resolveFolder(programDir);
    const wd::station::Started started = wd::station::startDataModule(folder, programDir);
    // Without the data module the warning is shown and the program ends with 1, before any command
    // is registered or the session is filled.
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
    // The default connection; the desk baskets, the login dialog and the main window all get this
    // same handle.
    QSqlDatabase db = QSqlDatabase::database();
    // The station's first desk clears the baskets of desks that died.
    if (const wd::Status s = wd::orders::joinStationDesks(db); !s)
        wd::Prompter::instance().warn(s.message);

    auto* splash = new wd::shell::WelcomeWindow(folder, session.brandWord,
                                           wd::settings::get(folder, wd::settings::CompanyName));
    splash->show();
    // Lets the splash paint before the login dialog is built, since no event loop runs until exec.
    QApplication::processEvents();

    wd::shell::LoginDialog login(db);
    splash->hide();
    delete splash;
    QElapsedTimer clicked;
    // The "login" benchmark prints once the dialog's own loop is running and ends through _Exit,
    // skipping every destructor.
    if (benchExit() == QLatin1String("login"))
        QTimer::singleShot(0, &login, [] {
            benchLine(u"login-shown"_s);
            std::_Exit(0);
        });
    else if (benchExit() == QLatin1String("main"))
        benchLogin(login, clicked);
    // Anything but an accepted login ends the program with 0.
    if (login.exec() != QDialog::Accepted)
        return 0;

    wd::shell::MainWindow window(db);
    window.setDiskWarning(login.diskStatusText());
    // Queued, so quit runs only after the handlers of exited have returned.
    QObject::connect(&window, &wd::shell::MainWindow::exited, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    window.show();
    if (benchExit() == QLatin1String("main"))
        QTimer::singleShot(0, &window, [&clicked] {
            // nsecsElapsed divided by 1e6 gives milliseconds, printed with one decimal: 123456789
            // ns prints "main-shown 123.5".
            benchLine(u"main-shown %1"_s.arg(clicked.nsecsElapsed() / 1e6, 0, 'f', 1));
            benchLine(u"peak-rss-kb %1"_s.arg(peakRssKb()));
            std::_Exit(0);
        });
    return app.exec();
}
