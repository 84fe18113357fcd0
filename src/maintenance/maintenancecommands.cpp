/*
 * Registers the maintenance commands with the Navigator, each of which opens its form modally, and
 * installs the main window's exit and start hooks. Most commands are wrapped in withRight with a
 * pair of numbers; work mode and automatic backup are registered without it. Forms that need the
 * database use the one belonging to the nearest MainWindow ancestor of the parent.
 */
#include "maintenance/maintenancecommands.h"

#include "data/session.h"
#include "data/station.h"
#include "maintenance/auditwindow.h"
#include "maintenance/backup.h"
#include "maintenance/backupforms.h"
#include "maintenance/initforms.h"
#include "maintenance/settingsforms.h"
#include "shell/mainwindow.h"
#include "ui/captions.h"
#include "ui/navigator.h"
#include "ui/prompter.h"

#include <QSqlDatabase>

using namespace Qt::StringLiterals;

namespace wd {

namespace {

QSqlDatabase databaseFor(QWidget* parent)
{
    // Walks up the parent chain to the first MainWindow. With a null parent or no such ancestor,
    // Qt's default connection is used.
    for (QWidget* w = parent; w; w = w->parentWidget())
        if (auto* m = qobject_cast<shell::MainWindow*>(w))
            return m->database();
    return QSqlDatabase::database();
}

void openDataManagement(QWidget* parent, maintenance::DataManagementForm::Mode mode)
{
    maintenance::DataManagementForm form(databaseFor(parent), mode, parent);
    form.exec();
}

}  // namespace

void registerMaintenanceCommands()
{
    using maintenance::DataManagementForm;
    Navigator& nav = Navigator::instance();
    nav.registerCommand(captions::kStationSettings, withRight(1, 6, [](QWidget* parent, const NavContext&) {
        maintenance::StationSettingsForm form(databaseFor(parent), parent);
        form.exec();
    }));
    nav.registerCommand(captions::kWorkMode, [](QWidget* parent, const NavContext&) {
        // Work mode takes the station folder instead of a database because its settings are read
        // and saved by folder.
        maintenance::WorkModeForm form(Session::current().stationFolder, parent);
        form.exec();
    });
    nav.registerCommand(captions::kBackup, withRight(8, 3, [](QWidget* parent, const NavContext&) {
        openDataManagement(parent, DataManagementForm::Mode::BackupOnly);
    }));
    nav.registerCommand(captions::kRestore, withRight(8, 4, [](QWidget* parent, const NavContext&) {
        openDataManagement(parent, DataManagementForm::Mode::RestoreOnly);
    }));
    nav.registerCommand(captions::kDataInitialisation, withRight(8, 5, [](QWidget* parent, const NavContext&) {
        maintenance::DataInitialisationForm form(databaseFor(parent), parent);
        form.exec();
    }));
    nav.registerCommand(captions::kBooksAudit, withRight(8, 8, [](QWidget* parent, const NavContext&) {
        maintenance::BooksAuditWindow form(databaseFor(parent), parent);
        form.exec();
    }));
    nav.registerCommand(captions::kAutoBackup, [](QWidget* parent, const NavContext&) {
        maintenance::AutoBackupForm form(parent);
        form.exec();
    });

    shell::MainWindow::exitHooks().automaticBackup = [](QWidget* w) { maintenance::runAutomaticBackup(w); };
    shell::MainWindow::startHooks().startRestoreWatch = [](shell::MainWindow* w) {
        // The restore mark of the live database is read once at start and acknowledged. The
        // restoreWatch ticker then reads it again, and any difference from the acknowledged mark
        // puts up the notice to close and reopen.
        const QString live = station::databasePath(Session::current().stationFolder);
        w->acknowledgeRestore(maintenance::readRestoreMark(live));
        // live is captured by value so the ticker keeps the path after this hook returns.
        w->startTicking(u"restoreWatch"_s, 5000, 5000, [w, live] {
            if (maintenance::readRestoreMark(live) != w->restoreMark())
                w->setNotice(u"数据已由其他工作站恢复，请关闭本程序后重新打开！！"_s);
        });
    };
}

}  // namespace wd
