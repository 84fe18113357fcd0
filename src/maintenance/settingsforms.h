/*
 * Declares two maintenance dialogs. StationSettingsForm keeps a database handle and pointers to
 * the controls on the five pages its private builders make, and gives each group of controls its
 * own save slot. WorkModeForm chooses between server and workstation mode with a database folder,
 * and between a database file and a PostgreSQL server for the station database. Both dialogs
 * override showEvent and offer a public load() that fills their controls.
 */
#pragma once

#include "data/station.h"
// "系统信息设置" (the station's settings, five pages, each group saved by its own button) and
// "工作模式" (where this desk finds the database).

#include "maintenance/headofficecheck.h"

#include <QDialog>
#include <QSqlDatabase>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QTabWidget;

namespace wd::maintenance {

class StationSettingsForm : public QDialog {
    Q_OBJECT
public:
    // Keeps its own copy of the database handle in db_, which the save slots use for settings
    // stored in tables.
    explicit StationSettingsForm(QSqlDatabase db, QWidget* parent = nullptr);

    // Fills every control from the running values and kf.ini; the first page comes to the front.
    void load();

protected:
    void showEvent(QShowEvent* e) override;

private:
    QWidget* basicPage();
    QWidget* printPage();
    QWidget* designPage();
    QWidget* uploadPage();
    QWidget* otherPage();

    void saveBasics();
    void savePreview();
    void saveSinglePrint();
    void savePrintWhen();
    void saveCompany();
    void chooseSettlementPaper();
    void saveStyle();
    void designNoteStyle();
    void saveServer();
    // Reads the server and credential fields on the upload page into one HeadOfficeFields value;
    // it is const, so building the value changes no dialog state.
    HeadOfficeFields typedServer() const;
    void testServer();
    void branchLogin();
    void uploadToggled(bool on);
    void cleanRecordings();
    void saveGain();
    void saveOthers();

    // QSqlDatabase is a handle, so db_ refers to the same connection the caller passed in.
    QSqlDatabase db_;
    QTabWidget* pages_;
    // 基础息设置
    QRadioButton* byProduct_;
    QRadioButton* byRegion_;
    QRadioButton* byType_;
    QLineEdit* salesmanRate_;
    QRadioButton* recycleYes_;
    QRadioButton* recycleNo_;
    QRadioButton* extraNo_;
    QRadioButton* extraYes_;
    // 打印设置一
    QRadioButton* preview_;
    QRadioButton* noPreview_;
    QComboBox* singleMethod_;
    QCheckBox* printOnSave_;
    QCheckBox* printOnShip_;
    QLineEdit* shopName_;
    QLineEdit* shopPhone_;
    QLineEdit* servicePhrase_;
    QLineEdit* programTitle_;
    // 打印设置二
    QRadioButton* paperA4_;
    QRadioButton* paper58_;
    QComboBox* style_;
    // 上传设置
    QLineEdit* server_;
    QLineEdit* serverUser_;
    QLineEdit* serverPassword_;
    QLineEdit* database_;
    QLineEdit* branchUser_;
    QLineEdit* branchPassword_;
    QLabel* branch_;
    QCheckBox* upload_;
    // 其他功能
    QSpinBox* days_;
    QComboBox* gain_;
    QRadioButton* warn_;
    QRadioButton* noWarn_;
    QRadioButton* loadLast_;
    QRadioButton* noLoadLast_;
    QRadioButton* shipStep_;
    QRadioButton* noShipStep_;
    // Starts false for each new form.
    bool loading_ = false;
};

class WorkModeForm : public QDialog {
    Q_OBJECT
public:
    // The folder is kept in folder_ for the save step.
    explicit WorkModeForm(const QString& stationFolder, QWidget* parent = nullptr);
    void load();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void save();

    // Returns the same station::ServerSettings type that saveStationDatabase and
    // testStationDatabase take, built from the dbHost_ through dbPassword_ fields.
    station::ServerSettings typedServer() const;

    // The station folder whose settings this form reads and writes.
    QString folder_;
    QRadioButton* server_;
    QRadioButton* workstation_;
    QLineEdit* path_;
    // The station database: the file, or a PostgreSQL server
    QRadioButton* dbFile_;
    QRadioButton* dbServer_;
    QLineEdit* dbHost_;
    QLineEdit* dbPort_;
    QLineEdit* dbName_;
    QLineEdit* dbUser_;
    QLineEdit* dbPassword_;
};

}  // namespace wd::maintenance
