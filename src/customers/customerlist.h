#pragma once
// The customer list "客户资料": searching the customers, the commands on the current customer,
// import and export, and the customer picker other forms open. In normal mode one list stays
// beside the main window; a form that asks for a customer gets a list of its own (mode text and
// hand-back in its NavContext) that hands the double-clicked customer back and closes.
//
// Controls (objectName): search fields regionBox (一级区域), subRegionBox (二级区域), nameEdit,
// phoneEdit, codeEdit, typeBox, addressEdit, companyEdit, productBox (商品名称), dateRangeCheck,
// dateFrom, dateTo, noCommissionCheck, overdueCheck, orderByLastCheck, resultLabel; the grid
// DBGridEh1 with ticketGrid beside it, regionGrid for "各区域汇总"; buttons named in
// customerlist.cpp (searchButton, exportButton, importButton, ...).

#include "customers/customersearch.h"
#include "ui/navigator.h"

#include <QPointer>
#include <QSqlDatabase>
#include <QWidget>

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QStackedWidget;
class QTableView;

namespace wd {
class RecordModel;
}

namespace wd::customers {

class CustomerListModel;

class CustomerListWindow : public QWidget {
    Q_OBJECT
public:
    explicit CustomerListWindow(QSqlDatabase db = QSqlDatabase::database(), QWidget* parent = nullptr);
    ~CustomerListWindow() override;

    // Opens the list as a command asks: its mode (empty: normal), the search to fill in, and for
    // a picker the hand-back and the window that asked (nothing is handed back once it has gone).
    // Runs the opening search.
    void open(const NavContext& context = {}, QWidget* asker = nullptr);

    QString mode() const { return mode_; }
    QSqlDatabase database() const { return db_; }
    CustomerListModel* model() const { return model_; }
    QTableView* grid() const { return grid_; }
    // The current customer's number, 0 when the list is empty.
    qint64 currentCustomerId() const;
    void selectCustomer(qint64 customerId);

    // "查询" as the fields stand; false when the database refused (the error was shown).
    bool search();
    // What a double-click (or a picking key) does.
    void pick();

    // The dialog that chooses the file to import; tests give a fixed path. Empty restores it.
    static void setImportFileChooser(std::function<QString(QWidget* parent)> chooser);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildSearchGroup(QWidget* box);
    void buildBottomPanel(QWidget* panel);
    void buildMenus();
    QPushButton* addButton(const char* caption, const char* objectName, QWidget* parent);

    void applySpecialMode();
    void applyRights();
    void refreshCommands();
    void fillLists();
    void refillSubRegions();
    CustomerFilter currentFilter() const;
    void showResultCount();
    void currentChanged();
    void titleClicked(int column);
    void showRegionSummary();

    void newCustomer();
    void editCustomer();
    void deleteCustomer();
    void runCustomerCommand(const QString& target, bool searchAfter = false);
    void openTracking();
    void exportList();
    void importFile();
    void importHelp();
    void downloadTemplate();
    void openTutorial();
    void clearFilters();

    QSqlDatabase db_;
    QString mode_;
    std::function<void(qint64)> onPick_;
    QPointer<QWidget> asker_;
    bool hadAsker_ = false;

    CustomerListModel* model_ = nullptr;
    RecordModel* ticketModel_ = nullptr;
    RecordModel* regionModel_ = nullptr;

    QComboBox* region_ = nullptr;
    QComboBox* subRegion_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLineEdit* phone_ = nullptr;
    QLineEdit* code_ = nullptr;
    QComboBox* type_ = nullptr;
    QLineEdit* address_ = nullptr;
    QLineEdit* company_ = nullptr;
    QComboBox* product_ = nullptr;
    QCheckBox* dateRange_ = nullptr;
    QDateEdit* from_ = nullptr;
    QDateEdit* to_ = nullptr;
    QCheckBox* noCommission_ = nullptr;
    QCheckBox* overdue_ = nullptr;
    QCheckBox* orderByLast_ = nullptr;
    QLabel* result_ = nullptr;

    QStackedWidget* pages_ = nullptr;
    QTableView* grid_ = nullptr;  // DBGridEh1
    QTableView* ticketGrid_ = nullptr;
    QTableView* regionGrid_ = nullptr;
    QMenu* popup_ = nullptr;
    QMenuBar* menuBar_ = nullptr;

    // Buttons that open another form, with the command each asks the Navigator for.
    QList<QPair<QWidget*, QString>> commandButtons_;
    QList<QPair<QAction*, QString>> commandActions_;
    QPushButton* editButton_ = nullptr;
    QPushButton* importButton_ = nullptr;
    QPushButton* exportButton_ = nullptr;
    QPushButton* templateButton_ = nullptr;
    QPushButton* videoButton_ = nullptr;
    QList<QPair<QAction*, QPushButton*>> menuActions_;
};

// The list for a Navigator command: a picker of its own when the context carries a mode or a
// hand-back, else the one list beside the main window, brought forward.
CustomerListWindow* openCustomerList(QWidget* parent, const NavContext& context, QSqlDatabase db = QSqlDatabase::database());

// The modes in which any key pressed in the grid picks the current customer.
bool keyPicksInMode(const QString& mode);

inline constexpr const char* kImportNotice =
    "注意数据量过大时，请等待长一点时间，程序遇到地址为空的记录会自动停止，请务必保证地址不能为空";
inline constexpr const char* kImportHelp =
    "导入的excel文件格式如以下的例子，注意您的excel文件的第一行的标题要和示例excel文件的第一行相同，excel表里联系地址不可"
    "为空，否则数据会自动中断导入";
inline constexpr const char* kNoCustomerChosen = "没有选择任何客户！！";

}  // namespace wd::customers
