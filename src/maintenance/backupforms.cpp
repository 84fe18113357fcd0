/*
 * Backs up and restores the station by hand, stores the automatic-backup settings and runs the
 * backup taken when the program closes. Each form asks for a file or folder through FileChooser,
 * runs the slow copy or restore inside withProgress, then reports through Prompter. A successful
 * backup is recorded in the settings and the main window's status is refreshed. A successful
 * restore makes this desk reload its business switches, hands the main window the new restore mark
 * and tells the navigator that the orders changed. The main window is found by walking up the
 * parents, so a form opened without one skips those updates.
 */
#include "maintenance/backupforms.h"

#include "data/clock.h"
#include "data/session.h"
#include "data/station.h"
#include "maintenance/backup.h"
#include "maintenance/stationsettings.h"
#include "shell/loginservice.h"
#include "shell/mainwindow.h"
#include "ui/deskkeys.h"
#include "ui/formkit.h"
#include "ui/navigator.h"
#include "ui/prompter.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace wd::maintenance {

namespace {

// Every chooser uses this filter. The open dialog adds an all-files entry after it, so a backup
// with another ending can still be picked.
const QString kFilter = u"数据库文件 (*.db)"_s;

// Returns the first widget, starting at w itself, that is a MainWindow. It returns null when there
// is none, and callers then have nothing to refresh.
shell::MainWindow* mainWindowOf(QWidget* w)
{
    for (QWidget* p = w; p; p = p->parentWidget())
        if (auto* m = qobject_cast<shell::MainWindow*>(p))
            return m;
    return nullptr;
}

// Choosers start in the automatic backup folder while it is set and still exists as a folder,
// otherwise in the home folder.
QString startFolder()
{
    const QString last = Session::current().station.autoBackupPath;
    return !last.isEmpty() && QFileInfo(last).isDir() ? last : QDir::homePath();
}

// Each call makes a new label owned by parent, so each form holds its own copy of the note.
QLabel* note(QWidget* parent)
{
    auto* l = new QLabel(QString::fromUtf8(kTemplatesNote), parent);
    l->setObjectName(u"templatesNote"_s);
    l->setWordWrap(true);
    return l;
}

// After a backup: the date in shezhi.ini and the main window's status bar.
void recorded(QWidget* from, const QDateTime& at)
{
    QString error;
    // A failure to write the date is only warned about; the backup file already written stays
    // where it is.
    if (!recordBackup(Session::current().stationFolder, at, &error))
        Prompter::instance().warn(u"设置保存失败："_s + error);
    if (shell::MainWindow* w = mainWindowOf(from))
        w->refreshStatus();
}

}  // namespace

// The three dialogs are built once, on first use. Every caller gets the same object, so a function
// assigned to one of its members replaces that dialog for all later callers.
FileChooser& FileChooser::instance()
{
    static FileChooser chooser{
        [](QWidget* parent, const QString& title, const QString& start) {
            return QFileDialog::getSaveFileName(parent, title, start, kFilter);
        },
        [](QWidget* parent, const QString& title, const QString& start) {
            return QFileDialog::getOpenFileName(parent, title, start, kFilter + u";;所有文件 (*)"_s);
        },
        [](QWidget* parent, const QString& title, const QString& start) {
            return QFileDialog::getExistingDirectory(parent, title, start);
        },
    };
    return chooser;
}

void withProgress(QWidget* parent, const QString& label,
                  const std::function<void(const std::function<void(qint64, qint64)>&)>& work)
{
    // Passing QString() as the cancel text shows no cancel button, so the work cannot be stopped
    // halfway. The bar runs from 0 to 100, and done and total are turned into a percentage.
    QProgressDialog dialog(label, QString(), 0, 100, parent);
    dialog.setObjectName(u"progressDialog"_s);
    dialog.setWindowModality(Qt::WindowModal);
    // The dialog appears only when the work looks like it will take more than half a second, so
    // quick copies show nothing.
    dialog.setMinimumDuration(500);
    // Without this, reaching 100 would reset and hide the dialog before the work has returned.
    dialog.setAutoClose(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    work([&dialog](qint64 done, qint64 total) {
        // A total of 0 would divide by zero, so the bar then stays where it is; events are still
        // processed. Example: 250 pages done of 1000 sets the bar to 25.
        if (total > 0)
            dialog.setValue(int(done * 100 / total));
        // Paint and timer events run so the dialog updates while the work blocks this thread. User
        // input is held back, so nothing can be clicked meanwhile.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    QApplication::restoreOverrideCursor();
}

// ---- 数据管理

DataManagementForm::DataManagementForm(QSqlDatabase db, Mode mode, QWidget* parent) : QDialog(parent), db_(std::move(db))
{
    setObjectName(u"Tshujv_guanli"_s);
    setWindowTitle(u"数据管理"_s);
    backup_ = makeButton(u"备份"_s, "backupButton", this);
    restore_ = makeButton(u"恢复"_s, "restoreButton", this);
    auto* close = makeButton(u"退出"_s, "closeButton", this);
    // The mode only disables one of the buttons; both are always shown.
    backup_->setEnabled(mode != Mode::RestoreOnly);
    restore_->setEnabled(mode != Mode::BackupOnly);
    connect(backup_, &QPushButton::clicked, this, &DataManagementForm::backup);
    connect(restore_, &QPushButton::clicked, this, &DataManagementForm::restore);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* text = new QPlainTextEdit(this);
    text->setObjectName(u"warningText"_s);
    text->setReadOnly(true);
    text->setPlainText(u"该操作是将数据库进行备份和恢复\n执行前一定要确认，以避免造成不必要的损失\n"
                       u"恢复前，当前的数据会另存一份在备份目录中；恢复只在其他工作站都退出程序后进行。"_s);
    text->setMaximumHeight(90);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(backup_);
    buttons->addWidget(restore_);
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(note(this));
    layout->addLayout(buttons);
    resize(480, 220);
}

void DataManagementForm::backup()
{
    // One moment is used for the suggested file name and for the backup time recorded afterwards,
    // so the two agree.
    const QDateTime now = Clock::instance().now();
    const QString chosen = FileChooser::instance().saveFile(this, u"选择备份路径和文件名"_s,
                                                            QDir(startFolder()).filePath(datedBackupName(now)));
    // An empty answer means the chooser was cancelled, and nothing is written.
    if (chosen.isEmpty())
        return;
    Copied copy;
    withProgress(this, u"正在备份数据……"_s, [&](const auto& progress) {
        // backupFileName adds ".db" when it is missing. backupStation may still write under a free
        // name beside it, and copy.path holds the name it used.
        copy = backupStation(Session::current().stationFolder, backupFileName(chosen), progress);
    });
    // A Status that tests false is a failure; its message is shown under the fixed failure text.
    if (!copy.status) {
        Prompter::instance().warn(QString::fromUtf8(kBackupFailed) + u"\n"_s + copy.status.message, u"错误"_s);
        return;
    }
    recorded(this, now);
    Prompter::instance().inform(QString::fromUtf8(kBackupDone), u"成功"_s);
}

void DataManagementForm::restore()
{
    // The button stays disabled for the whole run. The scope guard turns it back on at every
    // return, whether the restore was cancelled, failed or succeeded.
    restore_->setEnabled(false);
    auto enable = qScopeGuard([this] { restore_->setEnabled(true); });
    const QString chosen = FileChooser::instance().openFile(this, u"选择备份文件"_s, startFolder());
    if (chosen.isEmpty())
        return;
    const QString folder = Session::current().stationFolder;
    // The live database path is kept to read, after the restore, the mark that restoreStation
    // changed.
    const QString live = station::databasePath(folder);
    Restored r;
    withProgress(this, u"正在恢复数据……"_s, [&](const auto& progress) {
        // The current desk is passed so that restoreStation can refuse while other desks are
        // signed in.
        r = restoreStation(db_, folder, chosen, safetyFolder(folder), station::currentDesk(), progress);
    });
    if (!r.status) {
        Prompter::instance().warn(r.status.message, u"错误"_s);
        return;
    }
    // This desk goes on with the restored station: its switches and the board are read again.
    try {
        shell::loadBusinessSwitches(db_, Session::current());
    } catch (const SqlError& e) {
        Prompter::instance().warn(e.text());
    }
    if (shell::MainWindow* w = mainWindowOf(this))
        w->acknowledgeRestore(readRestoreMark(live));
    Navigator::instance().notifyOrdersChanged();
    Prompter::instance().inform(QString::fromUtf8(kRestoreDone), u"成功"_s);
}

// ---- 数据自动备份

AutoBackupForm::AutoBackupForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(u"TFzidong_beifen"_s);
    setWindowTitle(u"数据自动备份"_s);
    enabled_ = new QCheckBox(u"关闭程序时自动备份"_s, this);
    enabled_->setObjectName(u"autoBackupCheck"_s);
    path_ = new QLineEdit(this);
    path_->setObjectName(u"backupPathEdit"_s);
    auto* choose = makeButton(u"选择"_s, "chooseButton", this);
    connect(choose, &QPushButton::clicked, this, [this] {
        const QString folder = FileChooser::instance().folder(this, u"请选择自动备份路径"_s, path_->text());
        // An empty answer is a cancelled chooser, and the typed path is kept. A chosen folder is
        // shown with the platform's separators.
        if (!folder.isEmpty())
            path_->setText(QDir::toNativeSeparators(folder));
    });
    keepDays_ = new QSpinBox(this);
    keepDays_->setObjectName(u"keepDays"_s);
    // The range is 1 to 3650 days; a stored value outside it is clamped when load sets it.
    keepDays_->setRange(1, 3650);
    keepDays_->setSuffix(u" 天"_s);
    auto* ok = makeButton(u"确定"_s, "okButton", this);
    auto* cancel = makeButton(u"取消"_s, "cancelButton", this);
    connect(ok, &QPushButton::clicked, this, &AutoBackupForm::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(path_, 1);
    pathRow->addWidget(choose);
    auto* form = new QFormLayout;
    form->addRow(enabled_);
    form->addRow(u"备份路径"_s, pathRow);
    form->addRow(u"备份保留"_s, keepDays_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(note(this));
    layout->addLayout(buttons);
    resize(480, 200);
    askBeforeDiscarding(this);
}

void AutoBackupForm::showEvent(QShowEvent* e)
{
    // Stored settings are read again only when the program shows the form. A show sent by the
    // window system, such as un-minimising, keeps what was typed.
    if (!e->spontaneous())
        load();
    QDialog::showEvent(e);
}

void AutoBackupForm::load()
{
    const settings::StationSettings& s = Session::current().station;
    enabled_->setChecked(s.autoBackup == u"是"_s);
    path_->setText(s.autoBackupPath);
    keepDays_->setValue(settings::get(Session::current().stationFolder, AutoBackupKeepDays).toInt());
    // The freshly loaded values are marked as the saved state of the form.
    markSaved(this);
}

void AutoBackupForm::confirm()
{
    const QString folder = Session::current().stationFolder;
    // The path is stored with forward slashes and trimmed. It must be an existing folder only when
    // automatic backup is being switched on.
    const QString path = QDir::fromNativeSeparators(path_->text().trimmed());
    const bool exists = !path.isEmpty() && QFileInfo(path).isDir();
    Status s = Status::success();
    QString done;
    // Switching on writes the flag, the path and the days together. Switching off writes only 否,
    // so the path and the days stay as they were.
    if (enabled_->isChecked()) {
        if (!exists) {
            Prompter::instance().warn(u"目录不存在"_s);
            return;
        }
        s = saveSettings(folder, {{settings::AutoBackup, u"是"_s},
                                  {settings::AutoBackupPath, path},
                                  {AutoBackupKeepDays, QString::number(keepDays_->value())}});
        done = u"已经设置为自动备份"_s;
    } else {
        // Switched off for the very next close too, not only from the next start.
        s = saveSetting(folder, settings::AutoBackup, u"否"_s);
        done = u"取消自动备份"_s;
    }
    if (!s) {
        Prompter::instance().warn(s.message);
        return;
    }
    if (shell::MainWindow* w = mainWindowOf(this))
        w->setDiskWarning(shell::diskWarningStatus(folder, Session::current().station));
    Prompter::instance().inform(done);
    accept();
}

void runAutomaticBackup(QWidget* mainWindow)
{
    const Session& s = Session::current();
    const QDateTime now = Clock::instance().now();
    // The days to keep are read from the settings on every run, not from the session.
    const int keep = settings::get(s.stationFolder, AutoBackupKeepDays).toInt();
    Copied copy;
    withProgress(mainWindow, u"正在自动备份数据……"_s, [&](const auto& progress) {
        copy = automaticBackup(s.stationFolder, s.station.autoBackupPath, keep, now, progress);
    });
    if (!copy.status) {
        Prompter::instance().warn(QString::fromUtf8(kBackupFailed) + u"\n"_s + copy.status.message, u"错误"_s);
        return;
    }
    QString error;
    if (!recordBackup(s.stationFolder, now, &error))
        Prompter::instance().warn(u"设置保存失败："_s + error);
}

}  // namespace wd::maintenance
