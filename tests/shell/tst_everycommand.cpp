// Every command the main window offers, with every form of the program registered, opens a window
// or says something: no enabled entry leads nowhere.

#include "app/commands.h"
#include "data/session.h"
#include "data/settings.h"
#include "shell/mainwindow.h"
#include "shell/rights.h"
#include "shell/shellcommands.h"
#include "support/recordingprompter.h"
#include "support/tempstation.h"

#include <QAction>
#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace Qt::StringLiterals;
using namespace wd;
using namespace wd::shell;

// Opens a MainWindow over a temporary station, with every right granted and every command
// registered, and runs each entry of commandTable as its own data row. A row passes when the
// command leaves a new visible top-level window or a message recorded by the prompter. Hidden and
// disabled entries are skipped, as are stopping playback and the board buttons that act in place.
// initTestCase must come first, because the window and the commands use the default connection
// cloned from the station. cleanupTestCase destroys the window before it closes and removes that
// connection, and only then drops the station.
class TestEveryCommand : public QObject {
    Q_OBJECT
    std::unique_ptr<test::TempStation> station_;
    std::unique_ptr<MainWindow> window_;
private slots:
    void initTestCase();
    void enabledCommandOpensOrSays_data();
    void enabledCommandOpensOrSays();
    void cleanupTestCase();
};

void TestEveryCommand::initTestCase()
{
    station_ = std::make_unique<test::TempStation>();
    Session::current() = Session{};
    Session& s = Session::current();
    s.stationFolder = station_->folder();
    s.programDir = station_->folder();
    s.operatorName = u"管理员"_s;
    // Nine strings of forty '1' characters, so every right is granted.
    s.rights = QStringList(9, QString(40, QLatin1Char('1')));
    s.station = settings::StationSettings::load(station_->folder());
    registerAllCommands();
    registerShellCommands();
    // The commands open their forms on the program's default connection.
    QSqlDatabase::cloneDatabase(station_->db(), QLatin1String(QSqlDatabase::defaultConnection)).open();
    window_ = std::make_unique<MainWindow>(QSqlDatabase::database());
}

void TestEveryCommand::cleanupTestCase()
{
    window_.reset();
    QSqlDatabase::database().close();
    QSqlDatabase::removeDatabase(QLatin1String(QSqlDatabase::defaultConnection));
    station_.reset();
}

void TestEveryCommand::enabledCommandOpensOrSays_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < commandTable().size(); ++i)
        QTest::newRow(qPrintable(commandObjectName(commandTable().at(i)))) << i;
}

void TestEveryCommand::enabledCommandOpensOrSays()
{
    QFETCH(int, index);
    const CommandEntry& e = commandTable().at(index);
    QObject* object = window_->commandObject(e);
    QVERIFY(object);
    // A command object is either an action or a button, and visibility is read from whichever it
    // is.
    const bool visible = qobject_cast<QAction*>(object) ? qobject_cast<QAction*>(object)->isVisible()
                                                         : !qobject_cast<QAbstractButton*>(object)->isHidden();
    if (!visible)
        QSKIP("not offered with this brand and caller-ID choice");
    // Every right is granted: an entry is disabled only while no window of the program answers it.
    if (!window_->isCommandEnabled(e))
        QSKIP("disabled: no window registered for it yet");
    if (e.caption == u"停止播放录音"_s)
        QSKIP("stopping when nothing plays has nothing to show");
    static const QStringList boardButtons{u"查询"_s, u"查询未发货"_s, u"查询未收款"_s, u"显示查询条件"_s};
    if (e.place == Place::Button && boardButtons.contains(e.caption))
        QSKIP("acts on the board in place");

    test::RecordingPrompter prompter;
    prompter.answer(false);  // the exit question is answered with Cancel
    // Windows already visible before the command runs are remembered, so only new ones count as
    // opened.
    QSet<QWidget*> before;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            before.insert(w);
    QStringList opened;
    // Whatever the command opens is noted and closed, modal or not.
    QTimer closer;
    closer.setInterval(20);
    connect(&closer, &QTimer::timeout, this, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible() || before.contains(w) || w == window_.get())
                continue;
            opened << (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName());
            w->close();
        }
    });
    closer.start();
    window_->runCommand(e);
    // About three timer ticks give non-modal windows time to appear and be closed.
    QTest::qWait(60);
    closer.stop();
    // A final sweep catches windows shown after the timer stopped.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !before.contains(w) && w != window_.get()) {
            opened << w->objectName();
            w->close();
        }
    // Either a new window or a recorded message is enough to pass.
    QVERIFY2(!opened.isEmpty() || !prompter.messages().isEmpty(), "the command opened nothing and said nothing");
}

QTEST_MAIN(TestEveryCommand)
#include "tst_everycommand.moc"
