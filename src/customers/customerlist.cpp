/*
 * Shows the station's customers in a window with a search panel, a ticket-balance pane for the
 * current row, a per-region summary page, and buttons and a pop-up that open other registered
 * forms for the chosen customer. It also runs the spreadsheet import: the file is read and checked
 * on a worker thread under a progress dialog, then written on the GUI thread by importCustomers,
 * and refused rows are shown in a report. open() must run before the window is used: it takes the
 * mode and pick callback, applies rights and available commands, fills the combo lists and
 * searches. In a picking mode a key press or double-click closes the list and hands the chosen id
 * back. openCustomerList keeps one shared window for plain use and creates a new, self-deleting
 * window for each picker.
 */
#include "customers/customerlist.h"

#include "customers/customerform.h"
#include "customers/customerimport.h"
#include "customers/customerlistmodel.h"
#include "customers/customerservice.h"
#include "customers/regionservice.h"
#include "data/clock.h"
#include "data/referencelists.h"
#include "data/session.h"
#include "ui/captions.h"
#include "ui/formkit.h"
#include "ui/gridexport.h"
#include "ui/navigator.h"
#include "ui/prompter.h"
#include "sheets/sheets.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QEventLoop>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTableView>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <memory>

using namespace Qt::StringLiterals;

namespace wd::customers {

namespace {

void warn(const QString& text) { Prompter::instance().warn(text); }
void inform(const QString& text) { Prompter::instance().inform(text); }

// Rights this list asks for (group 1).
constexpr int kImportExportRight = 8;  // 导入导出客户资料
constexpr int kEditRight = 9;          // 客户资料修改

// The progress dialog of an import shows itself when the work takes longer than this.
constexpr int kImportProgressAfterMs = 400;

// Empty unless setImportFileChooser has set it; when set, it answers in place of the file dialog.
std::function<QString(QWidget*)>& importChooser()
{
    static std::function<QString(QWidget*)> chooser;
    return chooser;
}

QString chooseImportFile(QWidget* parent)
{
    // The installed chooser's answer is used as is, so an empty string still means nothing was
    // chosen.
    if (importChooser())
        return importChooser()(parent);
    return QFileDialog::getOpenFileName(parent, u"从excel导入"_s, QString(),
                                        u"表格文件 (*.xlsx *.xls *.csv);;所有文件 (*)"_s);
}

// Runs body and turns an SqlError into a warning and false; other exceptions pass through. Callers
// use the result to skip the steps that need the read.
template <class F>
bool reading(F&& body)
{
    try {
        body();
        return true;
    } catch (const SqlError& e) {
        warn(e.text());
        return false;
    }
}

// Keeps the current text selected when it is still among the new items, else falls back to the
// blank first item. Signals are blocked so that refilling the region box does not fire
// currentIndexChanged and refill the sub-regions midway.
void setComboItems(QComboBox* box, const QStringList& items)
{
    const QString current = box->currentText();
    box->blockSignals(true);
    box->clear();
    // The blank entry puts an empty string into the filter.
    box->addItem(QString());
    box->addItems(items);
    const int at = box->findText(current);
    box->setCurrentIndex(at < 0 ? 0 : at);
    box->blockSignals(false);
}

// What reading and checking an import file gave.
struct ImportRead {
    // Cleared of its rows once the check has run; only ok() and error are used afterwards.
    SheetData sheet;
    ImportCheck check;
    // True when the dialog's cancel, the reader or the check stopped the work.
    bool cancelled = false;
};

// Reads and checks the chosen file on a thread of its own, so that a large or hostile file never
// freezes the desk, while the dialog shows how far it has come; 取消 stops the reading. Nothing is
// written to the station here.
ImportRead readInBackground(const QString& path, QProgressDialog& dialog)
{
    ImportRead out;
    // Shared between the worker and the GUI thread: stop is set by the dialog, and done, total and
    // checking are written by the worker and read by the timer.
    std::atomic<bool> stop{false};
    std::atomic<qint64> done{0};
    std::atomic<qint64> total{0};
    std::atomic<bool> checking{false};
    // One callback serves both readSheet and checkImportSheet; it records how far the worker has
    // come and returns false once stop is set, which makes either stage give up.
    auto keepGoing = [&](qint64 d, qint64 t) {
        done = d;
        total = t;
        return !stop;
    };
    // The lambda captures locals by reference, which stay alive because worker->wait() runs before
    // this function returns.
    std::unique_ptr<QThread> worker(QThread::create([&] {
        out.sheet = readSheet(path, keepGoing);
        // A failed read or a cancel during reading skips the check.
        if (!out.sheet.ok() || stop)
            return;
        checking = true;
        out.check = checkImportSheet(out.sheet, keepGoing);
        // Frees the sheet's rows here, on the worker, since nothing after the check reads them.
        out.sheet.rows.clear();  // the check holds what the import needs
    }));
    // A local event loop keeps the dialog and the GUI responsive until the worker finishes; a
    // cancel only sets stop, and the loop ends when the worker notices it and returns.
    QEventLoop loop;
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    QObject::connect(&dialog, &QProgressDialog::canceled, &loop, [&] { stop = true; });
    QTimer tick;
    tick.setInterval(100);
    // Every 100 ms the dialog shows the stage and the fraction; with total still 0 the range 0..0
    // shows a busy bar. The value is scaled to 0..999 of 1000, so it never reaches the maximum;
    // for example, done 250 of 1000 shows 250.
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        // After a cancel the dialog is left as it stands.
        if (stop)
            return;
        dialog.setLabelText(checking ? u"正在检查客户资料……"_s : u"正在读取文件……"_s);
        const qint64 t = total;
        dialog.setMaximum(t > 0 ? 1000 : 0);
        dialog.setValue(t > 0 ? int(std::clamp<qint64>(done * 1000 / t, 0, 999)) : 0);
    });
    worker->start();
    tick.start();
    loop.exec();
    // The thread has finished by now; wait() makes sure it is joined before out and the atomics go
    // away.
    worker->wait();
    out.cancelled = stop || out.sheet.cancelled || out.check.cancelled;
    return out;
}

// "成功导入N个客户", and how many the station holds already.
QString importSummary(const ImportResult& result)
{
    // For example, 12 imported and 3 held gives "成功导入12个客户，3个客户本站已有且资料相同，没有重复导入".
    QString text = u"成功导入%1个客户"_s.arg(result.imported);
    if (result.held > 0)
        text += u"，%1个客户本站已有且资料相同，没有重复导入"_s.arg(result.held);
    return text;
}

// The refused rows of an import, with their row numbers and reasons.
void showImportReport(QWidget* parent, const ImportResult& result)
{
    QDialog dialog(parent);
    dialog.setObjectName(u"importReport"_s);
    dialog.setWindowTitle(u"导入结果"_s);
    auto* layout = new QVBoxLayout(&dialog);
    auto* summary = new QLabel(importSummary(result) + u"，以下%1行没有导入："_s.arg(result.refused.size()), &dialog);
    summary->setObjectName(u"importSummary"_s);
    layout->addWidget(summary);
    // One row per refused row, in the order importCustomers sorted them by sheet row.
    auto* table = new QTableWidget(int(result.refused.size()), 4, &dialog);
    table->setObjectName(u"refusedGrid"_s);
    table->setHorizontalHeaderLabels({u"行号"_s, u"原因"_s, u"客户姓名"_s, u"联系地址"_s});
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->setVisible(false);
    for (int i = 0; i < result.refused.size(); ++i) {
        const RefusedRow& r = result.refused.at(i);
        table->setItem(i, 0, new QTableWidgetItem(QString::number(r.row)));
        table->setItem(i, 1, new QTableWidgetItem(r.reason));
        table->setItem(i, 2, new QTableWidgetItem(r.name));
        table->setItem(i, 3, new QTableWidgetItem(r.address));
    }
    table->resizeColumnsToContents();
    table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(table);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(u"确定"_s);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    layout->addWidget(buttons);
    dialog.resize(720, 420);
    dialog.exec();
}

}  // namespace

// The modes in which a key press in the grid picks the current customer; in other modes keys move
// or edit as usual.
bool keyPicksInMode(const QString& mode)
{
    static const QStringList modes = {u"销售1"_s,        u"销售2"_s,     u"回收水票"_s,  u"水票销售查询"_s,
                                      u"水票剩余查询"_s, u"饮水机销售"_s, u"饮水机借用"_s};
    return modes.contains(mode);
}

// Applies to every list window, since the chooser is a single static.
void CustomerListWindow::setImportFileChooser(std::function<QString(QWidget*)> chooser) { importChooser() = std::move(chooser); }

// The construction order matters: buildMenus creates menuBar_ before buildBottomPanel adds actions
// to it, and buildSearchGroup creates result_ and videoButton_, which later code uses.
CustomerListWindow::CustomerListWindow(QSqlDatabase db, QWidget* parent) : QWidget(parent, Qt::Window), db_(db)
{
    setObjectName(u"Tkehu_list"_s);
    setWindowTitle(u"客户资料"_s);
    // Owns the rows the grid shows; search, sort and export all go through it.
    model_ = new CustomerListModel(db_, this);

    auto* layout = new QVBoxLayout(this);
    buildMenus();
    layout->setMenuBar(menuBar_);

    auto* searchBox = new QGroupBox(u"查询条件"_s, this);
    searchBox->setObjectName(u"searchGroup"_s);
    buildSearchGroup(searchBox);
    layout->addWidget(searchBox);

    pages_ = new QStackedWidget(this);
    pages_->setObjectName(u"pages"_s);
    auto* listPage = new QSplitter(Qt::Horizontal);
    grid_ = new QTableView(listPage);
    grid_->setObjectName(u"DBGridEh1"_s);
    grid_->setModel(model_);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setContextMenuPolicy(Qt::CustomContextMenu);
    grid_->verticalHeader()->setVisible(false);
    // Fixed row heights: the grid never measures rows it does not show.
    grid_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // One text line plus padding.
    grid_->verticalHeader()->setDefaultSectionSize(grid_->fontMetrics().height() + 8);
    grid_->horizontalHeader()->setSectionsClickable(true);
    grid_->horizontalHeader()->setSortIndicatorShown(false);
    // The window filters the grid's keys so that a picking mode can turn key presses into a pick.
    grid_->installEventFilter(this);
    // The grid shows its columns in its own order; the model keeps the query's (which the export writes).
    QHeaderView* header = grid_->horizontalHeader();
    const QStringList& order = gridColumnOrder();
    // Moves each logical column to its place in gridColumnOrder; visualIndex is asked anew each
    // time because every move shifts the columns after it.
    for (int visual = 0; visual < order.size(); ++visual) {
        const int logical = CustomerListModel::columnOf(order.at(visual));
        header->moveSection(header->visualIndex(logical), visual);
    }
    // Widths are set by logical column, so they follow the columns wherever the order put them.
    header->resizeSection(CustomerListModel::columnOf(u"id"_s), 60);
    header->resizeSection(CustomerListModel::columnOf(u"联系地址"_s), 220);
    header->resizeSection(CustomerListModel::columnOf(u"联系电话"_s), 120);
    header->resizeSection(CustomerListModel::columnOf(u"最后订水时间"_s), 140);
    connect(header, &QHeaderView::sectionClicked, this, &CustomerListWindow::titleClicked);
    connect(grid_, &QTableView::doubleClicked, this, [this] { pick(); });
    // A new current row reloads the ticket-balance pane.
    connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &CustomerListWindow::currentChanged);
    connect(grid_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // popup_ is only created further down in this constructor.
        if (popup_)
            popup_->popup(grid_->viewport()->mapToGlobal(at));
    });

    auto* ticketBox = new QGroupBox(u"客户剩余水票情况"_s, listPage);
    auto* ticketLayout = new QVBoxLayout(ticketBox);
    ticketGrid_ = new QTableView(ticketBox);
    ticketGrid_->setObjectName(u"ticketGrid"_s);
    // Product name and remaining count of the current customer's tickets.
    ticketModel_ = new RecordModel({{u"产品名称"_s, u"产品名称"_s}, {u"还剩数量"_s, u"还剩数量"_s, RecordModel::Kind::Number}}, this);
    setUpGrid(ticketGrid_, ticketModel_, false);
    ticketLayout->addWidget(ticketGrid_);
    listPage->addWidget(grid_);
    listPage->addWidget(ticketBox);
    // The list takes five parts of the width, the ticket pane one.
    listPage->setStretchFactor(0, 5);
    listPage->setStretchFactor(1, 1);
    // Page 0 is the list, page 1 the region summary; search() and the search button go back to
    // page 0.
    pages_->addWidget(listPage);

    regionGrid_ = new QTableView;
    regionGrid_->setObjectName(u"regionGrid"_s);
    regionModel_ = new RecordModel({{u"客户地区"_s, u"客户地区"_s}, {u"客户数"_s, u"cc"_s, RecordModel::Kind::Number}}, this);
    setUpGrid(regionGrid_, regionModel_, false);
    pages_->addWidget(regionGrid_);
    layout->addWidget(pages_, 1);

    auto* bottom = new QWidget(this);
    bottom->setObjectName(u"bottomPanel"_s);
    buildBottomPanel(bottom);
    layout->addWidget(bottom);

    // The grid's pop-up.
    popup_ = new QMenu(this);
    popup_->setObjectName(u"gridPopup"_s);
    const QList<QPair<QString, QString>> popupCommands = {
        {u"手工开单"_s, captions::kManualOrder},
        {u"水票销售"_s, captions::kTicketSale},
        {u"水票回收"_s, captions::kTicketReturn},
        {u"空桶出租"_s, captions::kBucketRental},
        {u"空桶回收"_s, captions::kRentalReturn},
        {u"客户追踪"_s, captions::kCustomerTracking},
        {u"饮水机租借"_s, captions::kDispenserRental},
        {u"修改水票剩余数量"_s, captions::kTicketBalanceCorrection},
    };
    for (const auto& [caption, command] : popupCommands) {
        QAction* a = popup_->addAction(caption);
        a->setObjectName(u"popup"_s + caption);
        // Tracking goes through openTracking, which first demands a chosen customer.
        if (command == captions::kCustomerTracking)
            connect(a, &QAction::triggered, this, [this] { openTracking(); });
        else
            connect(a, &QAction::triggered, this, [this, command] { runCustomerCommand(command); });
        // Kept with its command so refreshCommands can enable it by what Navigator offers.
        commandActions_.append({a, command});
    }
    // A form registered while the list is open enables its buttons and entries.
    connect(&Navigator::instance(), &Navigator::commandsChanged, this, &CustomerListWindow::refreshCommands);

    result_->setText(u"查询结果：共有0条数据符合条件"_s);
    resizeWithinScreen(this, 1100, 680);
}

CustomerListWindow::~CustomerListWindow() = default;

// autoDefault is off so that only the search button, which is the default, reacts to Enter.
QPushButton* CustomerListWindow::addButton(const char* caption, const char* objectName, QWidget* parent)
{
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(QString::fromLatin1(objectName));
    b->setAutoDefault(false);
    return b;
}

void CustomerListWindow::buildSearchGroup(QWidget* box)
{
    auto* g = new QGridLayout(box);
    // The helpers parent every widget to box.
    auto label = [box](const char* text) { return new QLabel(QString::fromUtf8(text), box); };
    auto lineEdit = [box](const char* name) {
        auto* e = new QLineEdit(box);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    auto comboBox = [box](const char* name) {
        auto* c = new QComboBox(box);
        c->setObjectName(QString::fromLatin1(name));
        c->setMinimumWidth(110);
        return c;
    };
    region_ = comboBox("regionBox");
    subRegion_ = comboBox("subRegionBox");
    name_ = lineEdit("nameEdit");
    phone_ = lineEdit("phoneEdit");
    code_ = lineEdit("codeEdit");
    type_ = comboBox("typeBox");
    address_ = lineEdit("addressEdit");
    company_ = lineEdit("companyEdit");
    product_ = comboBox("productBox");

    g->addWidget(label("一级区域"), 0, 0);
    g->addWidget(region_, 0, 1);
    g->addWidget(label("二级区域"), 0, 2);
    g->addWidget(subRegion_, 0, 3);
    g->addWidget(label("客户姓名"), 0, 4);
    g->addWidget(name_, 0, 5);
    g->addWidget(label("客户电话"), 0, 6);
    g->addWidget(phone_, 0, 7);
    g->addWidget(label("手工编码"), 0, 8);
    g->addWidget(code_, 0, 9);
    g->addWidget(label("客户类型"), 1, 0);
    g->addWidget(type_, 1, 1);
    g->addWidget(label("联系地址"), 1, 2);
    g->addWidget(address_, 1, 3);
    g->addWidget(label("客户单位"), 1, 4);
    g->addWidget(company_, 1, 5);
    g->addWidget(label("商品名称"), 1, 6);
    g->addWidget(product_, 1, 7);

    dateRange_ = new QCheckBox(u"最后订水时间区间从"_s, box);
    dateRange_->setObjectName(u"dateRangeCheck"_s);
    from_ = new QDateEdit(box);
    from_->setObjectName(u"dateFrom"_s);
    to_ = new QDateEdit(box);
    to_->setObjectName(u"dateTo"_s);
    for (QDateEdit* d : {from_, to_}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(u"yyyy-MM-dd"_s);
    }
    auto* dates = new QHBoxLayout;
    dates->addWidget(dateRange_);
    dates->addWidget(from_);
    dates->addWidget(new QLabel(u"到"_s, box));
    dates->addWidget(to_);
    noCommission_ = new QCheckBox(u"按客户提成无送水提成的客户"_s, box);
    noCommission_->setObjectName(u"noCommissionCheck"_s);
    overdue_ = new QCheckBox(u"超订水周期的客户"_s, box);
    overdue_->setObjectName(u"overdueCheck"_s);
    orderByLast_ = new QCheckBox(u"按最后订水时间排序"_s, box);
    orderByLast_->setObjectName(u"orderByLastCheck"_s);
    dates->addWidget(noCommission_);
    dates->addWidget(overdue_);
    dates->addWidget(orderByLast_);
    dates->addStretch(1);
    // The date and check-box row spans all ten grid columns.
    g->addLayout(dates, 2, 0, 1, 10);

    result_ = new QLabel(box);
    result_->setObjectName(u"resultLabel"_s);
    // The result count sits at the right end of the second row.
    g->addWidget(result_, 1, 8, 1, 2);

    auto* buttons = new QHBoxLayout;
    auto* searchButton = addButton("查询", "searchButton", box);
    searchButton->setDefault(true);
    // Searching always shows the list page first.
    connect(searchButton, &QPushButton::clicked, this, [this] {
        pages_->setCurrentIndex(0);
        search();
    });
    buttons->addWidget(searchButton);
    auto* summary = addButton("各区域汇总", "regionSummaryButton", box);
    connect(summary, &QPushButton::clicked, this, &CustomerListWindow::showRegionSummary);
    buttons->addWidget(summary);
    auto* tracking = addButton("客户追踪", "trackingButton", box);
    connect(tracking, &QPushButton::clicked, this, &CustomerListWindow::openTracking);
    // Listed in commandButtons_ so it is disabled when its form is not registered.
    commandButtons_.append({tracking, captions::kCustomerTracking});
    buttons->addWidget(tracking);
    auto* prepaid = addButton("预交货款", "prepaidButton", box);
    // With searchAfter true, the list is searched again once Navigator::open reports success.
    connect(prepaid, &QPushButton::clicked, this, [this] { runCustomerCommand(captions::kPrepaidPayIn, true); });
    commandButtons_.append({prepaid, captions::kPrepaidPayIn});
    buttons->addWidget(prepaid);
    const QList<std::tuple<const char*, const char*, QString>> commands = {
        {"水票销售", "ticketSaleButton", captions::kTicketSale},
        {"直接开单", "directOrderButton", captions::kManualOrder},
        {"水票回收", "ticketReturnButton", captions::kTicketReturn},
        {"空桶租借", "bucketRentButton", captions::kBucketRental},
        {"空桶回收", "bucketTakeBackButton", captions::kRentalReturn},
        {"空桶归还", "bucketReturnButton", captions::kLoanReturn},
    };
    for (const auto& [caption, name, command] : commands) {
        auto* b = addButton(caption, name, box);
        connect(b, &QPushButton::clicked, this, [this, command] { runCustomerCommand(command); });
        commandButtons_.append({b, command});
        buttons->addWidget(b);
    }
    videoButton_ = addButton("视频教程", "videoButton", box);
    connect(videoButton_, &QPushButton::clicked, this, &CustomerListWindow::openTutorial);
    buttons->addWidget(videoButton_);
    buttons->addStretch(1);
    g->addLayout(buttons, 3, 0, 1, 10);

    // Choosing a region refills the sub-region list for it.
    connect(region_, &QComboBox::currentIndexChanged, this, [this] { refillSubRegions(); });
    // Enter in a search field searches.
    for (QLineEdit* e : {name_, phone_, code_, address_, company_})
        connect(e, &QLineEdit::returnPressed, searchButton, &QPushButton::click);
}

void CustomerListWindow::buildBottomPanel(QWidget* panel)
{
    auto* row = new QHBoxLayout(panel);
    auto* newButton = addButton("新建", "newButton", panel);
    connect(newButton, &QPushButton::clicked, this, &CustomerListWindow::newCustomer);
    editButton_ = addButton("修改", "editButton", panel);
    connect(editButton_, &QPushButton::clicked, this, &CustomerListWindow::editCustomer);
    auto* deleteButton = addButton("删除", "deleteButton", panel);
    connect(deleteButton, &QPushButton::clicked, this, &CustomerListWindow::deleteCustomer);
    auto* exitButton = addButton("退出", "exitButton", panel);
    connect(exitButton, &QPushButton::clicked, this, &QWidget::close);
    importButton_ = addButton("excel文件成批导入", "importButton", panel);
    connect(importButton_, &QPushButton::clicked, this, &CustomerListWindow::importFile);
    auto* helpButton = addButton("excel文件成批导入必看", "importHelpButton", panel);
    connect(helpButton, &QPushButton::clicked, this, &CustomerListWindow::importHelp);
    templateButton_ = addButton("下载导入模板", "templateButton", panel);
    connect(templateButton_, &QPushButton::clicked, this, &CustomerListWindow::downloadTemplate);
    exportButton_ = addButton("导出至excel文件", "exportButton", panel);
    connect(exportButton_, &QPushButton::clicked, this, &CustomerListWindow::exportList);
    // The buttons are laid out in this order, with the remaining space after them.
    for (QPushButton* b : {newButton, editButton_, deleteButton, exitButton, importButton_, helpButton, templateButton_,
                           exportButton_})
        row->addWidget(b);
    row->addStretch(1);

    // The form menu runs the buttons of the same meaning.
    const QList<QPair<const char*, QPushButton*>> items = {
        {"新建客户", newButton},         {"删除客户", deleteButton},     {"修改客户", editButton_},
        {"从excel导入", importButton_},  {"导出到excel文件", exportButton_}, {"导入须知", helpButton},
        {"下载导入模板", templateButton_}, {"退出", exitButton},
    };
    // Each menu entry clicks its button only when the button is enabled, so rights hold for the
    // menu too; menuActions_ lets applyRights mirror the buttons' state onto the entries.
    for (const auto& [caption, button] : items) {
        QAction* a = menuBar_->addAction(QString::fromUtf8(caption));
        a->setObjectName(u"menu"_s + QString::fromUtf8(caption));
        QPushButton* b = button;
        connect(a, &QAction::triggered, b, [b] {
            if (b->isEnabled())
                b->click();
        });
        menuActions_.append({a, b});
    }
}

void CustomerListWindow::buildMenus()
{
    menuBar_ = new QMenuBar(this);
    menuBar_->setObjectName(u"formMenu"_s);
    // Kept inside the window, since the layout places it as its menu bar.
    menuBar_->setNativeMenuBar(false);
}

void CustomerListWindow::open(const NavContext& context, QWidget* asker)
{
    // The mode and callback stay until the next open; pick() reads them.
    mode_ = context.mode;
    onPick_ = context.onPick;
    asker_ = asker;
    // Remembers that an asker was given, so pick() can tell an asker that is gone from one that
    // never was.
    hadAsker_ = asker != nullptr;

    // Both date edits start at today on every open.
    const QDate today = Clock::instance().today();
    from_->setDate(today);
    to_->setDate(today);
    const QString commissionMode = Session::current().business.commissionMode;
    // The no-commission filter is shown only in these two commission modes and starts unchecked;
    // currentFilter ignores it when it is hidden.
    noCommission_->setVisible(commissionMode == u"客户地区"_s || commissionMode == u"客户类型"_s);
    noCommission_->setChecked(false);
    applySpecialMode();
    applyRights();
    refreshCommands();
    fillLists();
    // Runs on every open; a failure is warned about and open goes on.
    reading([&] { fillEmptyCodes(db_); });

    // The search text goes into one field, chosen by searchField, with the phone field as the
    // default; for example, "编码" fills code_. The other three of these fields are cleared.
    if (!context.searchText.isEmpty()) {
        const QString field = context.searchField;
        QLineEdit* target = field == u"姓名"_s ? name_
                            : field == u"编码"_s ? code_
                            : field == u"地址"_s ? address_
                                                 : phone_;
        for (QLineEdit* e : {name_, phone_, code_, address_})
            e->setText(e == target ? context.searchText : QString());
    }
    pages_->setCurrentIndex(0);
    // Searches even without a search text, so the list is filled on opening.
    search();
}

void CustomerListWindow::applySpecialMode()
{
    // In the special display mode the listed columns are hidden; otherwise they are shown again.
    const bool special = Session::current().specialMode == QString::fromUtf8(kSpecialDisplayMode);
    for (const QString& field : specialModeHiddenColumns())
        grid_->setColumnHidden(CustomerListModel::columnOf(field), special);
}

void CustomerListWindow::applyRights()
{
    const Session& session = Session::current();
    // An empty rights list is taken as a failed read: it is warned about, and import, export,
    // template and edit stay disabled.
    const bool readable = !session.rights.isEmpty();
    if (!readable)
        warn(u"权限读取错误"_s);
    const bool importExport = readable && session.hasRight(1, kImportExportRight);
    importButton_->setEnabled(importExport);
    exportButton_->setEnabled(importExport);
    templateButton_->setEnabled(importExport);
    editButton_->setEnabled(readable && session.hasRight(1, kEditRight));
    // Menu entries follow the enabled state of their buttons.
    for (const auto& [action, button] : menuActions_)
        action->setEnabled(button->isEnabled());
}

void CustomerListWindow::refreshCommands()
{
    // A command whose form is not in this program stays disabled.
    const Navigator& nav = Navigator::instance();
    for (const auto& [button, command] : commandButtons_)
        button->setEnabled(nav.has(command));
    for (const auto& [action, command] : commandActions_)
        action->setEnabled(nav.has(command));
    // The tutorial button depends on its own command, like the customer commands.
    videoButton_->setEnabled(nav.has(captions::kVideoTutorials));
}

void CustomerListWindow::fillLists()
{
    reading([&] {
        setComboItems(region_, regionNames(db_));
        setComboItems(type_, customerTypeNames(db_));
        setComboItems(product_, productNames(db_));
    });
    // setComboItems blocks signals, so the sub-regions are refilled here by hand for whatever
    // region is now current.
    refillSubRegions();
}

void CustomerListWindow::refillSubRegions()
{
    const QString region = region_->currentText();
    // An empty region leaves only the blank entry.
    reading([&] { setComboItems(subRegion_, region.isEmpty() ? QStringList() : subRegionNames(db_, region)); });
}

CustomerFilter CustomerListWindow::currentFilter() const
{
    CustomerFilter f;
    f.name = name_->text();
    f.phone = phone_->text();
    f.code = code_->text();
    f.region = region_->currentText();
    f.subRegion = subRegion_->currentText();
    f.type = type_->currentText();
    f.address = address_->text();
    f.company = company_->text();
    f.product = product_->currentText();
    f.lastOrderRange = dateRange_->isChecked();
    f.from = from_->date();
    f.to = to_->date();
    // isVisibleTo(this) asks whether the check box is shown within this window, so the answer
    // holds even while the window itself is still hidden, as it is during the search in open().
    f.withoutCommission = noCommission_->isVisibleTo(const_cast<CustomerListWindow*>(this)) && noCommission_->isChecked();
    f.overdue = overdue_->isChecked();
    f.orderByLastOrder = orderByLast_->isChecked();
    return f;
}

bool CustomerListWindow::search()
{
    // The current customer is kept across the search and selected again when it is still found;
    // otherwise the first row is selected.
    const qint64 keep = currentCustomerId();
    const bool ok = reading([&] { model_->search(currentFilter()); });
    // The count is updated even when the search failed.
    showResultCount();
    if (model_->count() > 0) {
        const int row = keep ? model_->rowOf(keep) : -1;
        grid_->setCurrentIndex(model_->index(row < 0 ? 0 : row, CustomerListModel::columnOf(u"客户姓名"_s)));
        // A picker goes to the rows found, so that the next Enter picks the current one.
        if (keyPicksInMode(mode_))
            grid_->setFocus();
    }
    // Reloads the ticket pane, and empties it when no row is current.
    currentChanged();
    return ok;
}

void CustomerListWindow::showResultCount()
{
    result_->setText(u"查询结果：共有%1条记录符合查询条件"_s.arg(model_->count()));
}

qint64 CustomerListWindow::currentCustomerId() const
{
    const QModelIndex i = grid_->currentIndex();
    // 0 stands for no customer throughout this window.
    return i.isValid() ? model_->customerId(i.row()) : 0;
}

void CustomerListWindow::selectCustomer(qint64 customerId)
{
    // A customer the current search does not show leaves the selection unchanged.
    const int row = model_->rowOf(customerId);
    if (row >= 0) {
        const QModelIndex i = model_->index(row, CustomerListModel::columnOf(u"客户姓名"_s));
        grid_->setCurrentIndex(i);
        grid_->scrollTo(i);
    }
}

void CustomerListWindow::currentChanged()
{
    const qint64 id = currentCustomerId();
    QList<QSqlRecord> rows;
    // rows stays empty when no customer is current or the read fails, so the pane is cleared.
    if (id)
        reading([&] { rows = ticketBalances(db_, id); });
    ticketModel_->setRecords(rows);
}

void CustomerListWindow::titleClicked(int column)
{
    // Ascending, descending, then the search's own order again.
    int next = column;
    Qt::SortOrder order = Qt::AscendingOrder;
    if (column == model_->sortColumn()) {
        if (model_->sortOrder() == Qt::AscendingOrder)
            order = Qt::DescendingOrder;
        else
            next = -1;
    }
    const qint64 keep = currentCustomerId();
    // The wait cursor is restored after reading returns, whether or not the sort failed.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    reading([&] { model_->sortBy(next, order); });
    QApplication::restoreOverrideCursor();
    QHeaderView* header = grid_->horizontalHeader();
    // The indicator is hidden while the search's own order is in force.
    header->setSortIndicatorShown(model_->sortColumn() >= 0);
    if (model_->sortColumn() >= 0)
        header->setSortIndicator(model_->sortColumn(), model_->sortOrder());
    // The same customer is selected after sorting; failing that, the first row.
    if (keep)
        selectCustomer(keep);
    if (!grid_->currentIndex().isValid() && model_->count() > 0)
        grid_->setCurrentIndex(model_->index(0, CustomerListModel::columnOf(u"客户姓名"_s)));
    currentChanged();
}

void CustomerListWindow::showRegionSummary()
{
    QList<QSqlRecord> rows;
    // A failed read leaves the current page as it was.
    if (!reading([&] { rows = regionSummary(db_); }))
        return;
    regionModel_->setRecords(rows);
    pages_->setCurrentIndex(1);
}

void CustomerListWindow::pick()
{
    const qint64 id = currentCustomerId();
    if (!id)
        return;
    // Without a mode a pick opens the customer for editing, and only when editing is allowed.
    if (mode_.isEmpty()) {
        if (editButton_->isEnabled())
            editCustomer();
        return;
    }
    // The dispenser ledger only looks; the list stays open.
    if (mode_ == u"饮水机租借流水帐"_s)
        return;
    // The callback and the asker's state are read before close(), so what happens after closing
    // does not change them.
    const auto handBack = onPick_;
    const bool askerGone = hadAsker_ && !asker_;
    close();
    // The id is handed back only when no asker was given or the asker still exists.
    if (handBack && !askerGone)
        handBack(id);
}

bool CustomerListWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Only in the modes keyPicksInMode names; elsewhere the grid gets its keys as usual.
    if (watched == grid_ && event->type() == QEvent::KeyPress && keyPicksInMode(mode_)) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Moving about the grid stays possible; any other key picks.
        switch (key->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_Meta:
        case Qt::Key_Escape:
            // Movement, modifier and Escape keys go on to the grid.
            break;
        default:
            // Any other key, Enter and letters included, picks and is consumed.
            pick();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CustomerListWindow::closeEvent(QCloseEvent* event)
{
    // Every close clears the filters that clearFilters resets, so the next open starts from them
    // blank.
    clearFilters();
    QWidget::closeEvent(event);
}

void CustomerListWindow::clearFilters()
{
    region_->setCurrentIndex(0);
    refillSubRegions();
    subRegion_->setCurrentIndex(0);
    name_->clear();
    phone_->clear();
    code_->clear();
    type_->setCurrentIndex(0);
    address_->clear();
    orderByLast_->setChecked(false);
    dateRange_->setChecked(false);
}

void CustomerListWindow::newCustomer()
{
    // Id 0 opens the form for a new customer; lastSavedId stays 0 when nothing was saved.
    CustomerRecordDialog form(0, this, db_);
    form.exec();
    if (!form.lastSavedId())
        return;
    search();
    // The new customer when the search shows it, else the last row.
    selectCustomer(form.lastSavedId());
    if (model_->rowOf(form.lastSavedId()) < 0 && model_->count() > 0)
        grid_->setCurrentIndex(model_->index(model_->count() - 1, CustomerListModel::columnOf(u"客户姓名"_s)));
}

void CustomerListWindow::editCustomer()
{
    const qint64 id = currentCustomerId();
    if (!id) {
        warn(QString::fromUtf8(kNothingFound));
        return;
    }
    bool found = false;
    // The customer is read again first, since another desk may have deleted it; a missing customer
    // is warned about and the list searched again.
    if (!reading([&] { found = customerRow(db_, id).has_value(); }))
        return;
    if (!found) {
        warn(QString::fromUtf8(kNothingFound));
        search();
        return;
    }
    CustomerRecordDialog form(id, this, db_);
    form.exec();
    // The list is searched again only when the form saved.
    if (form.lastSavedId())
        search();
}

void CustomerListWindow::deleteCustomer()
{
    const qint64 id = currentCustomerId();
    // The row is kept so that, after the delete, the same position is selected, clamped to the new
    // end; for example, deleting row 9 of 10 selects row 8 of the 9 left.
    const int row = grid_->currentIndex().row();
    // The question comes first; an empty list then finds no customer to delete.
    if (!confirmAndDeleteCustomer(id, db_))
        return;
    search();
    if (model_->count() > 0)
        grid_->setCurrentIndex(
            model_->index(qMin(row, model_->count() - 1), CustomerListModel::columnOf(u"客户姓名"_s)));
}

void CustomerListWindow::runCustomerCommand(const QString& target, bool searchAfter)
{
    // The customer id goes as text and is left empty when no row is current.
    NavContext ctx;
    const qint64 id = currentCustomerId();
    if (id)
        ctx.customerId = QString::number(id);
    // Nothing more happens when the form could not be opened.
    if (!Navigator::instance().open(target, this, ctx))
        return;
    if (searchAfter)
        search();
}

void CustomerListWindow::openTracking()
{
    // Tracking needs a customer, unlike the other commands, which open with an empty id.
    if (!currentCustomerId()) {
        warn(QString::fromUtf8(kNoCustomerChosen));
        return;
    }
    runCustomerCommand(captions::kCustomerTracking);
}

void CustomerListWindow::exportList()
{
    ExportOptions sheetLayout;
    sheetLayout.title = u"客户资料"_s;
    // Every column of the query but the last (the customer number); telephone and code as text.
    sheetLayout.dropLast = 1;
    sheetLayout.textColumns = {CustomerListModel::columnOf(u"联系电话"_s), CustomerListModel::columnOf(u"手工编码"_s)};
    exportGrid(this, model_, sheetLayout);
    // A read error of the model is shown after the export.
    if (!model_->readError().isEmpty())
        warn(model_->readError());
}

void CustomerListWindow::importFile()
{
    // The notice comes before the file dialog, on every import.
    inform(QString::fromUtf8(kImportNotice));
    const QString path = chooseImportFile(this);
    if (path.isEmpty())
        return;
    // Range 0..0 shows a busy bar until the worker reports a total.
    QProgressDialog progress(u"正在读取文件……"_s, u"取消"_s, 0, 0, this);
    progress.setObjectName(u"importProgress"_s);
    progress.setWindowTitle(u"excel文件成批导入"_s);
    progress.setWindowModality(Qt::ApplicationModal);
    // A quick file never shows the dialog.
    progress.setMinimumDuration(kImportProgressAfterMs);
    progress.setMinimumWidth(420);
    // Without these, reaching the maximum would reset and hide the dialog between the reading and
    // the writing stages.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    // Esc stops the import as 取消 does.
    connect(&progress, &QDialog::rejected, &progress, &QProgressDialog::canceled);
    // Disabled while the nested event loop runs, so a second click cannot start another import.
    importButton_->setEnabled(false);
    const ImportRead read = readInBackground(path, progress);
    importButton_->setEnabled(true);
    const SheetData& sheet = read.sheet;
    const ImportCheck& check = read.check;
    if (read.cancelled) {
        progress.hide();
        inform(u"导入已取消，没有导入任何客户"_s);
        return;
    }
    if (!sheet.ok()) {
        progress.hide();
        warn(sheet.error);
        return;
    }
    // A sheet with no data rows, or one that stops at row 2 on a blank row with nothing after it,
    // gives nothing to import.
    if (check.rows.isEmpty() && check.refused.isEmpty()) {
        progress.hide();
        inform(QString::fromUtf8(kNothingFound));
        return;
    }

    // The write is one transaction on this thread; 取消 rolls it back whole.
    progress.setLabelText(u"正在导入客户资料，请稍候……"_s);
    // importCustomers reports done and total over the passing rows.
    progress.setRange(0, int(check.rows.size()));
    auto onProgress = [&](int done, int) {
        progress.setValue(done);
        // QProgressDialog::setValue processes events while the dialog is modal, which is how a
        // click on 取消 reaches this thread during the write.
        return !progress.wasCanceled();
    };
    const ImportResult result = importCustomers(db_, check, onProgress);
    progress.hide();

    // The list is reloaded with all customers only when something was imported, and the last row
    // is selected.
    if (result.imported > 0) {
        // All customers, in the chosen order, so the new ones are in sight.
        CustomerFilter all;
        all.orderByLastOrder = orderByLast_->isChecked();
        reading([&] { model_->search(all); });
        showResultCount();
        if (model_->count() > 0)
            grid_->setCurrentIndex(model_->index(model_->count() - 1, CustomerListModel::columnOf(u"客户姓名"_s)));
        currentChanged();
    }
    // A failure reports its message, which tells that nothing was imported; a cancel only informs.
    if (!result.status.ok && !result.cancelled) {
        warn(result.status.message);
        return;
    }
    if (result.cancelled) {
        inform(result.status.message);
        return;
    }
    // With no refusals a short summary is enough; otherwise the report lists each refused row.
    if (result.refused.isEmpty())
        inform(importSummary(result) + u"！！"_s);
    else
        showImportReport(this, result);
}

void CustomerListWindow::importHelp()
{
    inform(QString::fromUtf8(kImportHelp));
    // The example lies in the station folder; it is written there the first time it is asked for.
    const QString folder =
        Session::current().stationFolder.isEmpty() ? QDir::currentPath() : Session::current().stationFolder;
    const QString path = QDir(folder).filePath(QString::fromUtf8(kTemplateFileName));
    // An example already there is opened as it is and never rewritten.
    if (!QFileInfo::exists(path)) {
        QString error;
        if (!writeImportTemplate(path, &error)) {
            warn(error);
            return;
        }
    }
    // Opened with the desktop's default program for the file.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        warn(u"无法打开示例文件："_s + QDir::toNativeSeparators(path));
}

void CustomerListWindow::downloadTemplate()
{
    const SheetTable table = importTemplate();
    // The template is put in a model so that exportGrid writes it the same way as the list, asking
    // the clerk where to save.
    QStandardItemModel model(0, int(table.columns.size()));
    model.setHorizontalHeaderLabels(table.columns);
    for (const QVariantList& values : table.rows) {
        QList<QStandardItem*> items;
        for (const QVariant& v : values) {
            auto* item = new QStandardItem;
            // The values are set as data rather than text, so the last order date stays a QDate.
            item->setData(v, Qt::EditRole);
            items << item;
        }
        model.appendRow(items);
    }
    ExportOptions sheetLayout;
    sheetLayout.title = table.title;
    sheetLayout.textColumns = table.textColumns;
    exportGrid(this, &model, sheetLayout);
}

void CustomerListWindow::openTutorial() { Navigator::instance().open(captions::kVideoTutorials, this); }

CustomerListWindow* openCustomerList(QWidget* parent, const NavContext& context, QSqlDatabase db)
{
    // A window of the form that asked: a picker opened with a callback or mode gets its own
    // window, which is deleted when it closes.
    if (context.onPick || !context.mode.isEmpty()) {
        // A picker of its own, a window of the form that asked: it closes with that form, and
        // that form's modality does not shut it out.
        auto* picker = new CustomerListWindow(db, parent);
        picker->setAttribute(Qt::WA_DeleteOnClose);
        picker->open(context, parent);
        picker->show();
        picker->raise();
        picker->activateWindow();
        return picker;
    }
    // The plain list is one window for the program; it is replaced when asked for with another
    // database connection.
    static QPointer<CustomerListWindow> single;
    if (single && single->database().connectionName() != db.connectionName())
        delete single.data();
    if (!single)
        single = new CustomerListWindow(db, parent);
    // No asker is given, so pick() never withholds a callback for a missing asker here.
    single->open(context, nullptr);
    single->show();
    single->raise();
    single->activateWindow();
    return single;
}

}  // namespace wd::customers
