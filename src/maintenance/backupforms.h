#pragma once
// "数据管理" (backing up and restoring by hand) and "数据自动备份" (the backup taken each time the
// program closes), with the file choosers behind one hook so that tests can answer them.

#include <QDialog>
#include <QSqlDatabase>
#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace wd::maintenance {

// How the forms ask for a file or a folder; tests replace the dialogs. Empty means cancelled.
struct FileChooser {
    std::function<QString(QWidget* parent, const QString& title, const QString& start)> saveFile;
    std::function<QString(QWidget* parent, const QString& title, const QString& start)> openFile;
    std::function<QString(QWidget* parent, const QString& title, const QString& start)> folder;
    static FileChooser& instance();
};

// Runs long work with a progress dialog that appears when the work takes a moment.
void withProgress(QWidget* parent, const QString& label,
                  const std::function<void(const std::function<void(qint64, qint64)>&)>& work);

class DataManagementForm : public QDialog {
    Q_OBJECT
public:
    enum class Mode { Both, BackupOnly, RestoreOnly };
    DataManagementForm(QSqlDatabase db, Mode mode, QWidget* parent = nullptr);

    void backup();
    void restore();

private:
    QSqlDatabase db_;
    QPushButton* backup_;
    QPushButton* restore_;
};

class AutoBackupForm : public QDialog {
    Q_OBJECT
public:
    explicit AutoBackupForm(QWidget* parent = nullptr);
    void load();
    void confirm();

protected:
    void showEvent(QShowEvent* e) override;

private:
    QCheckBox* enabled_;
    QLineEdit* path_;
    QSpinBox* keepDays_;
};

// The exit step: the automatic backup of a station that has it switched on; a failure is shown.
void runAutomaticBackup(QWidget* mainWindow);

// The files note shared by both forms.
inline constexpr const char* kTemplatesNote =
    "说明：该数据备份不包括小票设计备份，请备份数据目录下的所有小票模板（.html、.fodt）文件来实现小票备份";

}  // namespace wd::maintenance
