/*
 * Declares the region dialog, which has one tab per region level, and the customer-type dialog.
 * Each keeps the database connection it was built with and builds its widgets and models in the
 * constructor.
 */
#pragma once
// The two small master forms: regions ("客户区域设置") and customer types ("客户类型设置").

#include <QDialog>
#include <QSqlDatabase>

class QComboBox;
class QLineEdit;
class QTabWidget;
class QTableView;

namespace wd {
class RecordModel;
}

namespace wd::customers {

class RegionSettingsDialog : public QDialog {
    Q_OBJECT
public:
    // The default argument takes the application's default connection at construction time.
    explicit RegionSettingsDialog(QWidget* parent = nullptr, QSqlDatabase db = QSqlDatabase::database());

private:
    void reloadRegions();
    void reloadSubRegions();
    void addRegion();
    void removeRegion();
    void addSubRegion();
    void removeSubRegion();
    // Connected to the tab widget; it acts only when the sub-region tab becomes current.
    void pageChanged(int index);

    QSqlDatabase db_;
    QTabWidget* pages_ = nullptr;
    QTableView* regionGrid_ = nullptr;
    RecordModel* regionModel_ = nullptr;
    QLineEdit* regionName_ = nullptr;
    QTableView* subRegionGrid_ = nullptr;
    RecordModel* subRegionModel_ = nullptr;
    // Lists the first-level regions to choose a parent from; pageChanged refills it.
    QComboBox* parentRegion_ = nullptr;
    QLineEdit* subRegionName_ = nullptr;
};

class CustomerTypeSettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit CustomerTypeSettingsDialog(QWidget* parent = nullptr, QSqlDatabase db = QSqlDatabase::database());

private:
    void reload();
    void addType();
    void removeType();
    void applyCommissions();

    QSqlDatabase db_;
    QTableView* grid_ = nullptr;
    RecordModel* model_ = nullptr;
    QLineEdit* typeName_ = nullptr;
    QLineEdit* commission_ = nullptr;
};

// Caption of the delete confirmations of these two forms.
QString masterDataCaption();

}  // namespace wd::customers
