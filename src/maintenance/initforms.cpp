/*
 * Runs the data initialisation dialog and the two opening-figures dialogs it opens. Clearing data
 * groups and deleting old orders each need a confirmation word typed first. Each then backs up the
 * station into the safety folder, and nothing is deleted when that backup fails; clearing also
 * refuses while other desks are signed in. The opening forms list their table's rows in a grid and
 * copy the current row into the edit fields when the selection moves. Each add, change or delete
 * that succeeds reloads the grid from the database.
 */
#include "maintenance/initforms.h"

#include "data/clock.h"
#include "data/desks.h"
#include "data/referencelists.h"
#include "data/session.h"
#include "data/station.h"
#include "maintenance/backup.h"
#include "maintenance/backupforms.h"
#include "ui/prompter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace wd::maintenance {

namespace {

// maxLength is 50 unless the caller passes a smaller limit, such as 10 for the date or 20 for the
// confirmation words.
QLineEdit* field(const QString& name, QWidget* parent, int maxLength = 50)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setMaxLength(maxLength);
    return e;
}

// The box is editable, so a name missing from the list can still be typed; the items are
// suggestions.
QComboBox* choice(const QString& name, const QStringList& items, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->setEditable(true);
    box->addItems(items);
    keepComboWidth(box, 14);
    return box;
}

QString text(const Grid& g, int row, const char* field)
{
    // A negative row, as currentRow gives when nothing is selected, yields an empty string without
    // reading the model.
    return row < 0 ? QString() : RecordModel::format(g.model->value(row, QString::fromUtf8(field)), RecordModel::Kind::Text);
}

// The four record buttons of the opening-figures forms.
QHBoxLayout* recordButtons(QDialog* form, const std::function<void()>& add, const std::function<void()>& remove,
                           const std::function<void()>& save)
{
    // The buttons are laid out as add, delete and save, then a stretch, then a close button that
    // rejects the dialog.
    auto* row = new QHBoxLayout;
    const struct {
        const char* text;
        const char* name;
        std::function<void()> run;
    } buttons[] = {{"新增记录", "addButton", add}, {"删除记录", "deleteButton", remove}, {"保存记录", "saveButton", save}};
    for (const auto& b : buttons) {
        QPushButton* p = makeButton(QString::fromUtf8(b.text), b.name, form);
        QObject::connect(p, &QPushButton::clicked, form, b.run);
        row->addWidget(p);
    }
    row->addStretch();
    QPushButton* close = makeButton(u"退出"_s, "closeButton", form);
    QObject::connect(close, &QPushButton::clicked, form, &QDialog::reject);
    row->addWidget(close);
    return row;
}

bool confirmDelete()
{
    // Both opening forms ask this before removing the current row; a "no" leaves the row in place.
    return Prompter::instance().confirm(u"确实要删除吗？"_s, Session::current().confirmCaption());
}

}  // namespace

// ---- 数据初始化

DataInitialisationForm::DataInitialisationForm(QSqlDatabase db, QWidget* parent) : QDialog(parent), db_(std::move(db))
{
    setObjectName(u"Tshujv_chushihua"_s);
    setWindowTitle(u"数据初始化"_s);
    pages_ = new QTabWidget(this);
    pages_->setObjectName(u"pages"_s);

    auto* clearPage = new QWidget(pages_);
    customers_ = new QCheckBox(u"客户数据"_s, clearPage);
    customers_->setObjectName(u"customerData"_s);
    products_ = new QCheckBox(u"商品数据"_s, clearPage);
    products_->setObjectName(u"productData"_s);
    business_ = new QCheckBox(u"业务数据"_s, clearPage);
    business_->setObjectName(u"businessData"_s);
    orders_ = new QCheckBox(u"订水数据"_s, clearPage);
    orders_->setObjectName(u"orderData"_s);
    // Only the order data group is ticked when the form opens.
    orders_->setChecked(true);
    clearConfirm_ = field(u"clearConfirmEdit"_s, clearPage, 20);
    auto* clear = makeButton(u"清除数据"_s, "clearButton", clearPage);
    auto* quit = makeButton(u"退出"_s, "quitButton", clearPage);
    connect(clear, &QPushButton::clicked, this, &DataInitialisationForm::clearData);
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
    // The word the user must type is kClearWord, shown inside the warning so it can be copied
    // exactly.
    auto* warning = new QLabel(u"清除的数据不能撤销。清除前会先自动备份一份数据（在“数据备份”目录或自动备份目录中）。"
                               u"请在下面输入“%1”后再点击“清除数据”。"_s.arg(QString::fromUtf8(kClearWord)),
                               clearPage);
    warning->setWordWrap(true);
    auto* clearLayout = new QVBoxLayout(clearPage);
    clearLayout->addWidget(warning);
    auto* ticks = new QHBoxLayout;
    for (QCheckBox* c : {customers_, products_, business_, orders_})
        ticks->addWidget(c);
    clearLayout->addLayout(ticks);
    auto* confirmRow = new QFormLayout;
    confirmRow->addRow(u"确认文字"_s, clearConfirm_);
    clearLayout->addLayout(confirmRow);
    auto* clearButtons = new QHBoxLayout;
    clearButtons->addStretch();
    clearButtons->addWidget(clear);
    clearButtons->addWidget(quit);
    clearLayout->addLayout(clearButtons);
    clearLayout->addStretch();
    pages_->addTab(clearPage, u"一、删除数据"_s);

    auto* openingPage = new QWidget(pages_);
    auto* openingLayout = new QVBoxLayout(openingPage);
    const struct {
        const char* text;
        const char* name;
        std::function<void()> open;
    } openings[] = {
        {"空桶库存数据", "bucketOpening", [this] { OpeningStockForm(db_, OpeningBook::Buckets, this).exec(); }},
        {"本店库存数据", "stockOpening", [this] { OpeningStockForm(db_, OpeningBook::Stock, this).exec(); }},
        {"历史签单数据", "creditOpening", [this] { OpeningCreditForm(db_, this).exec(); }},
    };
    for (const auto& o : openings) {
        QPushButton* b = makeButton(QString::fromUtf8(o.text), o.name, openingPage);
        // Each button builds its form on the stack over this dialog, sharing db_, and runs it
        // modally until it closes.
        connect(b, &QPushButton::clicked, this, o.open);
        openingLayout->addWidget(b);
    }
    openingLayout->addStretch();
    pages_->addTab(openingPage, u"二、初始数据录入"_s);

    auto* oldPage = new QWidget(pages_);
    from_ = makeDateEdit("fromDate", oldPage);
    to_ = makeDateEdit("toDate", oldPage);
    withLedger_ = new QCheckBox(u"包含收支明细"_s, oldPage);
    withLedger_->setObjectName(u"withLedger"_s);
    deleteConfirm_ = field(u"deleteConfirmEdit"_s, oldPage, 20);
    auto* remove = makeButton(u"删除"_s, "deleteButton", oldPage);
    auto* quit2 = makeButton(u"退出"_s, "quitButton2", oldPage);
    connect(remove, &QPushButton::clicked, this, &DataInitialisationForm::deleteOldOrders);
    connect(quit2, &QPushButton::clicked, this, &QDialog::reject);
    auto* oldLayout = new QFormLayout(oldPage);
    oldLayout->addRow(u"从"_s, from_);
    oldLayout->addRow(u"到"_s, to_);
    oldLayout->addRow(withLedger_);
    oldLayout->addRow(new QLabel(u"删除前会先自动备份一份数据。请输入“%1”后再点击“删除”。"_s.arg(QString::fromUtf8(kDeleteWord)),
                                 oldPage));
    oldLayout->addRow(u"确认文字"_s, deleteConfirm_);
    auto* oldButtons = new QHBoxLayout;
    oldButtons->addStretch();
    oldButtons->addWidget(remove);
    oldButtons->addWidget(quit2);
    oldLayout->addRow(oldButtons);
    pages_->addTab(oldPage, u"删除老的订水记录"_s);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages_);
    resize(560, 320);
}

void DataInitialisationForm::showEvent(QShowEvent* e)
{
    // Only a show made by the program resets the form: back to the first page, "from" set 365 days
    // before today and "to" set 730 days before.
    if (!e->spontaneous()) {
        pages_->setCurrentIndex(0);
        const QDate today = Clock::instance().today();
        from_->setDate(today.addDays(-365));
        to_->setDate(today.addDays(-730));
    }
    QDialog::showEvent(e);
}

bool DataInitialisationForm::backupFirst()
{
    const QString folder = Session::current().stationFolder;
    const QString target = safetyFolder(folder);
    // The folder is created when missing. If that fails, the caller is told nothing was deleted
    // and stops.
    if (!QDir().mkpath(target)) {
        Prompter::instance().warn(u"备份失败，没有进行任何删除：无法创建目录 "_s + QDir::toNativeSeparators(target));
        return false;
    }
    const QDateTime now = Clock::instance().now();
    Copied copy;
    withProgress(this, u"正在备份数据……"_s, [&](const auto& progress) {
        copy = backupStation(folder,
                             QDir(target).filePath(u"初始化前备份"_s + now.toString(u"yyyy-MM-dd hh-mm-ss"_s) + u".db"_s),
                             progress);
    });
    // backupFirst returns false after its own warning, and both callers simply stop.
    if (!copy.status) {
        Prompter::instance().warn(u"备份失败，没有进行任何删除："_s + copy.status.message);
        return false;
    }
    return true;
}

void DataInitialisationForm::clearData()
{
    // The checks run in this order: the typed word, a yes from the user, at least one group
    // ticked, no other desk signed in, and only then the backup. A refusal at any earlier step
    // leaves no backup file behind.
    if (clearConfirm_->text().trimmed() != QString::fromUtf8(kClearWord)) {
        Prompter::instance().warn(u"请先输入“%1”！！"_s.arg(QString::fromUtf8(kClearWord)));
        return;
    }
    if (!Prompter::instance().confirm(u"确实要进行数据初始化吗？如果进行的话，所有数据将恢复到原始状态"_s,
                                      Session::current().confirmCaption()))
        return;
    ClearGroups g;
    g.customers = customers_->isChecked();
    g.products = products_->isChecked();
    g.business = business_->isChecked();
    g.orders = orders_->isChecked();
    if (!(g.customers || g.products || g.business || g.orders)) {
        Prompter::instance().warn(u"请选择要清除的数据！！"_s);
        return;
    }
    // Desks still signed in would go on writing into a station that was emptied under them.
    const station::AloneOnStation alone(station::currentDesk());
    // alone lives until this function returns, so it covers both the backup and the clearing.
    if (!alone) {
        Prompter::instance().warn(alone.refusal(u"进行数据初始化"_s));
        return;
    }
    if (!backupFirst())
        return;
    const Status s = maintenance::clearData(db_, g);
    if (!s) {
        Prompter::instance().warn(s.message);
        return;
    }
    // The word is cleared after success, so another clear needs it typed again.
    clearConfirm_->clear();
    Prompter::instance().inform(u"数据初始化完毕,请关闭程序再打开程序！！"_s);
}

void DataInitialisationForm::deleteOldOrders()
{
    if (deleteConfirm_->text().trimmed() != QString::fromUtf8(kDeleteWord)) {
        Prompter::instance().warn(u"请先输入“%1”！！"_s.arg(QString::fromUtf8(kDeleteWord)));
        return;
    }
    // Besides the typed word, this delete asks no yes/no question and checks no other desks. The
    // backup still comes before anything is removed.
    if (!backupFirst())
        return;
    // The dates and the ledger tick are passed as the form holds them; deleteOldOrders reports any
    // problem through its status.
    const DeletedOrders d = maintenance::deleteOldOrders(db_, from_->date(), to_->date(), withLedger_->isChecked());
    if (!d.status) {
        Prompter::instance().warn(d.status.message);
        return;
    }
    deleteConfirm_->clear();
    Prompter::instance().inform(u"删除完毕"_s);
}

// ---- opening stock and buckets

OpeningStockForm::OpeningStockForm(QSqlDatabase db, OpeningBook book, QWidget* parent)
    : QDialog(parent),
      db_(std::move(db)),
      book_(book),
      grid_(this, {{u"库房名称"_s, u"库房名称"_s}, {u"产品名称"_s, u"产品名称"_s}, {u"数量"_s, u"数量"_s, RecordModel::Kind::Number}})
{
    // One form serves both books. The book picks the object name and the title here, and the table
    // in reload.
    const bool buckets = book == OpeningBook::Buckets;
    setObjectName(buckets ? u"Tchushihua_kongtong"_s : u"Tchushihua_kucun"_s);
    setWindowTitle(buckets ? u"空桶数据初始化"_s : u"本店库存产品初始化"_s);
    QStringList warehouses, products;
    readOrReport([&] {
        warehouses = warehouseNames(db_);
        products = productNames(db_);
    });
    warehouse_ = choice(u"warehouseBox"_s, warehouses, this);
    product_ = choice(u"productBox"_s, products, this);
    quantity_ = field(u"quantityEdit"_s, this, 20);
    auto* fields = new QHBoxLayout;
    fields->addWidget(new QLabel(u"库房名称"_s, this));
    fields->addWidget(warehouse_);
    fields->addWidget(new QLabel(u"产品名称"_s, this));
    fields->addWidget(product_);
    fields->addWidget(new QLabel(u"数量"_s, this));
    fields->addWidget(quantity_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid_.view, 1);
    layout->addLayout(fields);
    layout->addLayout(recordButtons(
        this, [this] { addRecord(); }, [this] { deleteRecord(); }, [this] { saveRecord(); }));
    // Moving the current row copies that row into the fields below.
    connect(grid_.view->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { showCurrent(); });
    reload();
    resize(600, 420);
}

void OpeningStockForm::reload()
{
    // Bucket openings are read from 空桶库存表 and stock openings from 库存总表, sorted by warehouse, then
    // product.
    const QString table = book_ == OpeningBook::Buckets ? u"空桶库存表"_s : u"库存总表"_s;
    readOrReport([&] {
        Sql q(db_, u"select 库房名称, 产品名称, 数量 from "_s + table + u" order by 库房名称, 产品名称"_s);
        grid_.setRows(q.rowSet());
    });
    // Filling the fields again after setRows keeps them in step with the row that is current after
    // the reload.
    showCurrent();
}

void OpeningStockForm::showCurrent()
{
    const int row = grid_.currentRow();
    if (row < 0)
        return;
    warehouse_->setCurrentText(text(grid_, row, "库房名称"));
    product_->setCurrentText(text(grid_, row, "产品名称"));
    quantity_->setText(Money::fromDb(grid_.model->value(row, u"数量"_s)).toString());
}

void OpeningStockForm::addRecord()
{
    // The values go in as typed; addOpening handles them. The grid reloads only when reportStatus
    // sees success.
    if (reportStatus(addOpening(db_, book_, warehouse_->currentText(), product_->currentText(), quantity_->text())))
        reload();
}

void OpeningStockForm::saveRecord()
{
    const int row = grid_.currentRow();
    if (row < 0)
        return;
    // The row as the grid shows it is the one changed, whatever the fields now name.
    const Status s = changeOpening(db_, book_, text(grid_, row, "库房名称"), text(grid_, row, "产品名称"),
                                   Money::fromDb(grid_.model->value(row, u"数量"_s)).toString(), quantity_->text());
    if (reportStatus(s))
        reload();
}

void OpeningStockForm::deleteRecord()
{
    const int row = grid_.currentRow();
    if (row < 0 || !confirmDelete())
        return;
    // The row is named by warehouse and product only, as the grid shows them.
    if (reportStatus(removeOpening(db_, book_, text(grid_, row, "库房名称"), text(grid_, row, "产品名称"))))
        reload();
}

// ---- opening signed credit

OpeningCreditForm::OpeningCreditForm(QSqlDatabase db, QWidget* parent)
    : QDialog(parent),
      db_(std::move(db)),
      grid_(this, {{u"购物日期"_s, u"购物日期"_s},
                   {u"产品名称"_s, u"产品名称"_s},
                   {u"签单数"_s, u"签单数"_s, RecordModel::Kind::Number},
                   {u"销售单价"_s, u"销售单价"_s, RecordModel::Kind::Money},
                   {u"客户编号"_s, u"客户编号"_s},
                   {u"客户姓名"_s, u"客户姓名"_s},
                   {u"电话"_s, u"电话"_s},
                   {u"区域"_s, u"区域"_s},
                   {u"小区域"_s, u"小区域"_s},
                   {u"地址"_s, u"地址"_s}})
{
    setObjectName(u"Tchushihua_qiandan"_s);
    setWindowTitle(u"签单数据初始化"_s);
    const QString hint = u"请注意：输入客户编号后，按回车键，客户资料会自动查询出来。日期格式必须为10位长度，如果2008-01-01"_s;
    auto* hintLabel = new QLabel(hint, this);
    hintLabel->setWordWrap(true);
    grid_.view->setToolTip(hint);
    QStringList products;
    readOrReport([&] { products = productNames(db_); });
    date_ = field(u"dateEdit"_s, this, 10);
    date_->setPlaceholderText(u"2008-01-01"_s);
    product_ = choice(u"productBox"_s, products, this);
    count_ = field(u"countEdit"_s, this, 12);
    price_ = field(u"priceEdit"_s, this, 12);
    customer_ = field(u"customerEdit"_s, this, 12);
    name_ = field(u"nameEdit"_s, this);
    phone_ = field(u"phoneEdit"_s, this, 255);
    region_ = field(u"regionEdit"_s, this);
    subRegion_ = field(u"subRegionEdit"_s, this);
    address_ = field(u"addressEdit"_s, this, 255);
    connect(customer_, &QLineEdit::returnPressed, this, &OpeningCreditForm::lookUpCustomer);

    auto* fields = new QGridLayout;
    const QList<QPair<QString, QWidget*>> cells{{u"购物日期"_s, date_}, {u"产品名称"_s, product_}, {u"签单数"_s, count_},
                                                {u"销售单价"_s, price_}, {u"客户编号"_s, customer_}, {u"客户姓名"_s, name_},
                                                {u"电话"_s, phone_},      {u"区域"_s, region_},       {u"小区域"_s, subRegion_},
                                                {u"地址"_s, address_}};
    for (int i = 0; i < cells.size(); ++i) {
        // The ten fields are laid out two per row: field i goes to row i/2, its label in column 0
        // or 2 and its editor in the next column. For example, i = 3 (销售单价) lands in row 1,
        // columns 2 and 3.
        fields->addWidget(new QLabel(cells[i].first, this), i / 2, (i % 2) * 2);
        fields->addWidget(cells[i].second, i / 2, (i % 2) * 2 + 1);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(hintLabel);
    layout->addWidget(grid_.view, 1);
    layout->addLayout(fields);
    layout->addLayout(recordButtons(
        this, [this] { addRecord(); }, [this] { deleteRecord(); }, [this] { saveRecord(); }));
    connect(grid_.view->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { showCurrent(); });
    reload();
    resize(800, 560);
}

void OpeningCreditForm::reload()
{
    readOrReport([&] {
        // Only rows of 产品销售开票 with a nonzero 签单数 are listed as opening credit.
        Sql q(db_, u"select * from 产品销售开票 where 签单数<>0 order by id"_s);
        grid_.setRows(q.rowSet());
    });
    showCurrent();
}

OpeningCredit OpeningCreditForm::typed() const
{
    // These values are listed in OpeningCredit's member order, since the struct is filled by
    // position.
    return {date_->text(),  product_->currentText(), count_->text(),     price_->text(),      customer_->text(),
            name_->text(),  phone_->text(),          region_->text(),    subRegion_->text(),  address_->text()};
}

void OpeningCreditForm::showCurrent()
{
    const int row = grid_.currentRow();
    if (row < 0)
        return;
    // The date is cut to its first 10 characters, the yyyy-MM-dd form the hint asks for, which
    // drops any time part.
    date_->setText(text(grid_, row, "购物日期").left(10));
    product_->setCurrentText(text(grid_, row, "产品名称"));
    count_->setText(Money::fromDb(grid_.model->value(row, u"签单数"_s)).toString());
    price_->setText(Money::fromDb(grid_.model->value(row, u"销售单价"_s)).toString());
    customer_->setText(text(grid_, row, "客户编号"));
    name_->setText(text(grid_, row, "客户姓名"));
    phone_->setText(text(grid_, row, "电话"));
    region_->setText(text(grid_, row, "区域"));
    subRegion_->setText(text(grid_, row, "小区域"));
    address_->setText(text(grid_, row, "地址"));
}

void OpeningCreditForm::lookUpCustomer()
{
    std::optional<OpeningCredit> c;
    // Runs when Enter is pressed in the customer number. Nothing changes when the read fails or no
    // customer matches. Date, product, count and price are never touched.
    if (!readOrReport([&] { c = customerForCredit(db_, customer_->text()); }) || !c)
        return;
    name_->setText(c->name);
    phone_->setText(c->phone);
    region_->setText(c->region);
    subRegion_->setText(c->subRegion);
    address_->setText(c->address);
}

void OpeningCreditForm::addRecord()
{
    // Adding passes id 0, where saving passes the current row's id; the typed values are the same
    // in both cases.
    if (reportStatus(saveOpeningCredit(db_, 0, typed())))
        reload();
}

void OpeningCreditForm::saveRecord()
{
    const int row = grid_.currentRow();
    if (row < 0)
        return;
    if (reportStatus(saveOpeningCredit(db_, grid_.model->value(row, u"id"_s).toLongLong(), typed())))
        reload();
}

void OpeningCreditForm::deleteRecord()
{
    const int row = grid_.currentRow();
    if (row < 0 || !confirmDelete())
        return;
    // The row is removed by its id, only after the user confirms.
    if (reportStatus(removeOpeningCredit(db_, grid_.model->value(row, u"id"_s).toLongLong())))
        reload();
}

}  // namespace wd::maintenance
