/*
 * Registers with the Navigator the rights, password, about, help and exit commands, whose forms
 * the shell holds itself. Each handler receives the widget it was started from. mainWindowOf
 * climbs to that widget's top-level window and accepts it only if it is a MainWindow. When it is
 * not, databaseFor falls back to Qt's default connection.
 */
#include "shell/shellcommands.h"

#include "data/session.h"
#include "shell/about.h"
#include "shell/mainwindow.h"
#include "shell/operatorforms.h"
#include "ui/captions.h"
#include "ui/navigator.h"
#include "ui/prompter.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace wd::shell {

namespace {

MainWindow* mainWindowOf(QWidget* parent) { return parent ? qobject_cast<MainWindow*>(parent->window()) : nullptr; }

QSqlDatabase databaseFor(QWidget* parent)
{
    if (MainWindow* w = mainWindowOf(parent))
        return w->database();
    return QSqlDatabase::database();
}

void openHelp()
{
    const Session& s = Session::current();
    // The brand "禾沐" opens a manual file from the station folder. Every other brand opens the
    // station's company site instead.
    if (s.brandWord == u"禾沐"_s) {
        const QString manual = QDir(s.stationFolder).filePath(u"纯净水配送系统使用说明书.doc"_s);
        if (!QFileInfo::exists(manual)) {
            Prompter::instance().warn(u"找不到使用说明书："_s + QDir::toNativeSeparators(manual));
            return;
        }
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(manual)))
            Prompter::instance().warn(u"无法打开使用说明书："_s + QDir::toNativeSeparators(manual));
        return;
    }
    // fromUserInput turns a bare host name into an http URL. An empty or unusable site shows the
    // warning, with the stored text as typed.
    const QUrl site = QUrl::fromUserInput(s.station.companySite);
    if (!site.isValid() || !QDesktopServices::openUrl(site))
        Prompter::instance().warn(u"无法打开网址："_s + s.station.companySite);
}

}  // namespace

void registerShellCommands()
{
    Navigator& nav = Navigator::instance();
    nav.registerCommand(captions::kRights, [](QWidget* parent, const NavContext&) {
        OperatorListWindow form(databaseFor(parent), parent);
        form.exec();
        // The logged-in operator's own changes apply when the rights form closes.
        if (MainWindow* w = mainWindowOf(parent))
            w->reloadOperator();
    });
    nav.registerCommand(captions::kPassword, [](QWidget* parent, const NavContext&) {
        // The dialog edits the password of the operator in the current Session, not one picked
        // from a list.
        PasswordChangeDialog form(databaseFor(parent), Session::current().operatorId, parent);
        form.exec();
    });
    nav.registerCommand(captions::kAbout, [](QWidget* parent, const NavContext&) {
        AboutDialog box(parent);
        box.exec();
    });
    nav.registerCommand(captions::kHelp, [](QWidget*, const NavContext&) { openHelp(); });
    // Closes the whole top-level window the command came from. A null parent does nothing.
    nav.registerCommand(captions::kExit, [](QWidget* parent, const NavContext&) {
        if (parent)
            parent->window()->close();
    });
}

}  // namespace wd::shell
