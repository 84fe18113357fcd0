/*
 * Dialogs for shipping: ShippingForm ships one order, BatchShippingForm ships ticked lines, and
 * makeBatchFilterBar builds the filter row used by the batch form. ShippingForm is opened through
 * openFor, which loads the order with ShippingService::open. Its confirm ships the order, and
 * printing and the SMS text use the order as loaded. The batch form fills a checkable table from
 * the unshipped lines, maps ticked rows back to lines_ by row index, ships them with shipBatch and
 * prints the note from the result. Both notify Navigator after a successful shipment so the board
 * refreshes.
 */
#include "orders/shippingforms.h"

#include "data/clock.h"
#include "data/dates.h"
#include "data/session.h"
#include "data/settings.h"
#include "print/deliverynotes.h"
#include "ui/navigator.h"
#include "ui/prompter.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace wd::orders {

using namespace Qt::StringLiterals;

namespace {

// Creates a read-only line edit owned by parent.
QLineEdit* readOnlyField(QWidget* parent, const QString& objectName)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(objectName);
    e->setReadOnly(true);
    return e;
}

}  // namespace

// ---------------------------------------------------------------- single shipping

ShippingForm::ShippingForm(QSqlDatabase db, ShippingOrder order, QWidget* parent)
    : QDialog(parent), db_(db), service_(db), order_(std::move(order))
{
    setObjectName(u"Tfahuo"_s);
    setWindowTitle(u"发货"_s);
    resize(900, 600);

    auto* lines = new QGroupBox(u"开票信息"_s, this);
    // Columns of the unshipped lines loaded by open; the first column is widened for the time
    // text.
    grid_ = Grid(lines,
                 {{u"订水时间"_s, u"时间"_s},
                  {u"产品名称"_s, u"产品名称"_s},
                  {u"数量"_s, u"数量"_s, RecordModel::Kind::Number},
                  {u"已发数量"_s, u"已发数量"_s, RecordModel::Kind::Number},
                  {u"销售单价"_s, u"销售单价"_s, RecordModel::Kind::Money},
                  {u"应付货款"_s, u"应付货款"_s, RecordModel::Kind::Money},
                  {u"配送工"_s, u"配送工"_s},
                  {u"电话"_s, u"电话"_s},
                  {u"地址"_s, u"地址"_s},
                  {u"单位"_s, u"单位"_s}},
                 u"DBGridEh1"_s);
    grid_.view->horizontalHeader()->resizeSection(0, 140);
    auto* ll = new QVBoxLayout(lines);
    ll->addWidget(grid_.view);

    auto* basic = new QGroupBox(u"基本信息"_s, this);
    auto* g = new QGridLayout(basic);
    name_ = readOnlyField(basic, u"nameField"_s);
    region_ = readOnlyField(basic, u"regionField"_s);
    code_ = readOnlyField(basic, u"codeField"_s);
    company_ = readOnlyField(basic, u"companyField"_s);
    remark_ = readOnlyField(basic, u"remarkField"_s);
    deliveryRemark_ = readOnlyField(basic, u"deliveryRemarkField"_s);
    quantity_ = readOnlyField(basic, u"quantityField"_s);
    customerNumber_ = readOnlyField(basic, u"customerNumberField"_s);
    unitPrice_ = readOnlyField(basic, u"unitPriceField"_s);
    phone_ = readOnlyField(basic, u"phoneField"_s);
    address_ = readOnlyField(basic, u"addressField"_s);
    orderTime_ = readOnlyField(basic, u"orderTimeField"_s);
    // Both lists have six entries and the loop pairs them row by row. The worker row takes grid
    // row 6 and the tick boxes row 7.
    const QList<std::pair<QString, QLineEdit*>> left = {
        {u"客户姓名"_s, name_},     {u"区    域"_s, region_},   {u"手工编码"_s, code_},
        {u"客户单位"_s, company_},  {u"客户备注"_s, remark_},   {u"发货备注"_s, deliveryRemark_}};
    const QList<std::pair<QString, QLineEdit*>> right = {
        {u"应发数量"_s, quantity_}, {u"客户编号"_s, customerNumber_}, {u"销售单价"_s, unitPrice_},
        {u"联系电话"_s, phone_},    {u"详细地址"_s, address_},        {u"订水时间"_s, orderTime_}};
    for (int i = 0; i < left.size(); ++i) {
        g->addWidget(new QLabel(left.at(i).first, basic), i, 0);
        g->addWidget(left.at(i).second, i, 1);
        g->addWidget(new QLabel(right.at(i).first, basic), i, 2);
        g->addWidget(right.at(i).second, i, 3);
    }
    workerLabel_ = new QLabel(u"配送工"_s, basic);
    // Editable so a worker outside the region's list can be typed; confirm trims the text.
    worker_ = new QComboBox(basic);
    worker_->setObjectName(u"workerBox"_s);
    worker_->setEditable(true);
    workerLabel_->setBuddy(worker_);
    previousWorkers_ = readOnlyField(basic, u"previousWorkers"_s);
    g->addWidget(workerLabel_, 6, 0);
    g->addWidget(worker_, 6, 1);
    g->addWidget(new QLabel(u"以前去过的配送工"_s, basic), 6, 2);
    g->addWidget(previousWorkers_, 6, 3);

    closesOnSave_ = new QCheckBox(u"保存后直接关闭"_s, basic);
    closesOnSave_->setObjectName(u"closeOnSaveCheck"_s);
    pickup_ = new QCheckBox(u"客户自提水"_s, basic);
    pickup_->setObjectName(u"pickupCheck"_s);
    pickup_->setToolTip(u"客户自己到水站来提水，不用送水工送货了"_s);
    whole_ = new QRadioButton(u"统一发货"_s, basic);
    whole_->setObjectName(u"wholeRadio"_s);
    whole_->setChecked(true);
    perLine_ = new QRadioButton(u"分项发货"_s, basic);
    perLine_->setObjectName(u"perLineRadio"_s);
    auto* ticks = new QHBoxLayout;
    ticks->addWidget(closesOnSave_);
    ticks->addWidget(pickup_);
    ticks->addStretch();
    ticks->addWidget(whole_);
    ticks->addWidget(perLine_);
    g->addLayout(ticks, 7, 0, 1, 4);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);

    // Hidden until showSmsText fills it.
    smsMemo_ = new QPlainTextEdit(this);
    smsMemo_->setObjectName(u"smsMemo"_s);
    smsMemo_->setReadOnly(true);
    smsMemo_->setMaximumHeight(48);
    smsMemo_->hide();

    confirm_ = makeButton(u"确定"_s, u"confirmButton"_s, this);
    back_ = makeButton(u"返回"_s, u"backButton"_s, this);
    print_ = makeButton(u"打印"_s, u"printButton"_s, this);
    sms_ = makeButton(u"显示短信内容并复制到剪贴板"_s, u"smsButton"_s, this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(sms_);
    buttons->addStretch();
    buttons->addWidget(confirm_);
    buttons->addWidget(print_);
    buttons->addWidget(back_);

    auto* main = new QVBoxLayout(this);
    main->addWidget(lines, 1);
    main->addWidget(basic);
    main->addWidget(smsMemo_);
    main->addLayout(buttons);

    // Fill.
    grid_.setRows(order_.lines);
    name_->setText(order_.name);
    region_->setText(order_.region);
    code_->setText(order_.code);
    company_->setText(order_.company);
    remark_->setText(order_.remark);
    deliveryRemark_->setText(order_.deliveryRemark);
    previousWorkers_->setText(order_.previousWorkers);
    worker_->addItems(order_.workers);
    // The worker starts as the first unshipped line's 配送工, which may be a name not in the list.
    if (!order_.lines.isEmpty())
        worker_->setCurrentText(order_.lines.value(0, u"配送工"_s).toString());
    // Ticked unless the station setting is exactly "否", so an empty setting counts as closing.
    closesOnSave_->setChecked(Session::current().station.shipFormClosesOnSave != u"否"_s);
    confirm_->setEnabled(true);
    // Print waits for a successful shipment, which also disables confirm.
    print_->setEnabled(false);
    confirm_->setDefault(true);
    showCurrentLine();

    connect(grid_.view->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { showCurrentLine(); });
    connect(confirm_, &QPushButton::clicked, this, &ShippingForm::confirm);
    connect(back_, &QPushButton::clicked, this, &QDialog::reject);
    connect(print_, &QPushButton::clicked, this, &ShippingForm::printNote);
    connect(sms_, &QPushButton::clicked, this, &ShippingForm::showSmsText);
    // pickup uses toggled, but closesOnSave uses clicked, which Qt emits only for user clicks and
    // not for setChecked. The initial setChecked above therefore does not write the setting back.
    connect(pickup_, &QCheckBox::toggled, this, &ShippingForm::pickupToggled);
    connect(closesOnSave_, &QCheckBox::clicked, this, &ShippingForm::closesOnSaveToggled);
    worker_->setFocus();
}

// A refusal from open is warned and returns false; otherwise the dialog runs modally and true is
// returned.
bool ShippingForm::openFor(QSqlDatabase db, const QString& orderNumber, qint64 lineId, QWidget* parent)
{
    const ShippingOpening o = ShippingService(db).open(orderNumber, lineId);
    if (!o.status) {
        Prompter::instance().warn(o.status.message);
        return false;
    }
    ShippingForm form(db, o.order, parent);
    form.exec();
    return true;
}

void ShippingForm::showCurrentLine()
{
    // Values come from the grid's model at the current row, and row -1 clears the fields. The unit
    // price shows two decimals.
    const int row = grid_.currentRow();
    const auto text = [&](const char* field) {
        return row < 0 ? QString() : RecordModel::format(grid_.model->value(row, QString::fromUtf8(field)),
                                                         RecordModel::Kind::Text);
    };
    quantity_->setText(row < 0 ? QString() : Money::fromDb(grid_.model->value(row, u"数量"_s)).toString());
    customerNumber_->setText(text("客户编号"));
    unitPrice_->setText(row < 0 ? QString() : Money::fromDb(grid_.model->value(row, u"销售单价"_s)).toString(2));
    phone_->setText(text("电话"));
    address_->setText(text("地址"));
    orderTime_->setText(text("时间"));
}

// Hides the worker while pick-up is ticked and clears its text both ways, so unticking leaves the
// worker empty until it is chosen again.
void ShippingForm::pickupToggled(bool on)
{
    workerLabel_->setVisible(!on);
    worker_->setVisible(!on);
    worker_->setCurrentText(QString());
}

void ShippingForm::closesOnSaveToggled(bool on)
{
    const QString value = on ? u"是"_s : u"否"_s;
    QString error;
    // The station setting is written first; only when that succeeds is the session copy updated,
    // so the two stay in agreement. On failure the box keeps its new state.
    if (!settings::set(Session::current().stationFolder, settings::ShipFormClosesOnSave, value, &error)) {
        Prompter::instance().warn(error);
        return;
    }
    Session::current().station.shipFormClosesOnSave = value;
}

void ShippingForm::confirm()
{
    // The worker is passed even for pick-up; the service itself writes it empty then.
    const ShipResult r = service_.ship(order_.orderNumber, worker_->currentText().trimmed(), pickup_->isChecked());
    if (!r.status) {
        Prompter::instance().warn(r.status.message);
        return;
    }
    // Disabling confirm after success keeps this window from shipping the order a second time.
    shipped_ = r;
    confirm_->setEnabled(false);
    print_->setEnabled(true);
    Navigator::instance().notifyOrdersChanged();
    // Automatic printing happens only when printOnShip is exactly "是", and it runs before the
    // optional close.
    if (Session::current().station.printOnShip == u"是"_s)
        printNote();
    if (closesOnSave_->isChecked())
        accept();
}

void ShippingForm::printNote()
{
    // Ids come from the lines loaded when the form opened. The worker printed follows the same
    // pick-up rule as the shipment.
    QList<qint64> ids;
    for (int i = 0; i < order_.lines.count(); ++i)
        ids << order_.lines.value(i, u"id"_s).toLongLong();
    print::printShippingNote(db_, order_.orderNumber, pickup_->isChecked() ? QString() : worker_->currentText().trimmed(),
                             ids, this);
}

void ShippingForm::showSmsText()
{
    const QString text = service_.smsText(order_);
    smsMemo_->setPlainText(text);
    smsMemo_->show();
    // The clipboard pointer is checked before use; the text also goes to the memo and to an
    // information prompt.
    if (QClipboard* c = QApplication::clipboard())
        c->setText(text);
    Prompter::instance().inform(text);
}

// ---------------------------------------------------------------- batch shipping

namespace {
// The order must match the header labels and the cells list in query; ColCount is the column
// count, 9.
enum BatchColumn { ColNumber, ColProduct, ColQuantity, ColDue, ColName, ColPhone, ColAddress, ColId, ColKind, ColCount };
}

// Builds the filter row owned by a new group box, with both dates set to today and the caller's
// caption on the query button. It returns the widget pointers for the form to keep.
BatchFilterBar makeBatchFilterBar(const QString& queryCaption, QWidget* parent)
{
    BatchFilterBar bar;
    bar.box = new QGroupBox(u"操作"_s, parent);
    auto* row = new QHBoxLayout(bar.box);
    bar.byWorker = new QCheckBox(u"送水工"_s, bar.box);
    bar.byWorker->setObjectName(u"workerCheck"_s);
    bar.worker = new QComboBox(bar.box);
    bar.worker->setObjectName(u"workerBox"_s);
    keepComboWidth(bar.worker, 10);
    bar.byDate = new QCheckBox(u"下单日期从"_s, bar.box);
    bar.byDate->setObjectName(u"dateCheck"_s);
    bar.from = new QDateEdit(bar.box);
    bar.from->setObjectName(u"fromDate"_s);
    bar.to = new QDateEdit(bar.box);
    bar.to->setObjectName(u"toDate"_s);
    for (QDateEdit* d : {bar.from, bar.to}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(u"yyyy-MM-dd"_s);
        d->setDate(Clock::instance().today());
    }
    bar.query = makeButton(queryCaption, u"queryButton"_s, bar.box);
    row->addWidget(bar.byWorker);
    row->addWidget(bar.worker);
    row->addSpacing(16);
    row->addWidget(bar.byDate);
    row->addWidget(bar.from);
    row->addWidget(new QLabel(u"到"_s, bar.box));
    row->addWidget(bar.to);
    row->addStretch();
    row->addWidget(bar.query);
    return bar;
}

BatchShippingForm::BatchShippingForm(QSqlDatabase db, QWidget* parent) : QDialog(parent), db_(db), service_(db)
{
    setObjectName(u"TFchengpi_fahuo"_s);
    setWindowTitle(u"成批发货"_s);
    resize(960, 620);

    // The form keeps the bar's widget pointers; filter() reads them.
    const BatchFilterBar bar = makeBatchFilterBar(u"查询未发货"_s, this);
    QGroupBox* top = bar.box;
    byWorker_ = bar.byWorker;
    worker_ = bar.worker;
    byDate_ = bar.byDate;
    from_ = bar.from;
    to_ = bar.to;
    query_ = bar.query;

    // Rows are in the same order as lines_, which ship relies on when mapping ticked rows to line
    // ids.
    list_ = new QTableWidget(0, ColCount, this);
    list_->setObjectName(u"lineList"_s);
    list_->setHorizontalHeaderLabels({u"单据编号"_s, u"产品名称"_s, u"数量"_s, u"应付货款"_s, u"客户姓名"_s, u"电话"_s,
                                      u"地址"_s, u"id"_s, u"收款方式"_s});
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->horizontalHeader()->setStretchLastSection(true);
    list_->horizontalHeader()->resizeSection(ColNumber, 140);
    list_->horizontalHeader()->resizeSection(ColAddress, 220);
    for (int c : {ColQuantity, ColDue, ColId})
        list_->horizontalHeader()->resizeSection(c, 70);
    // The line's record number only ties a row to its line; the clerk reads the order number.
    list_->setColumnHidden(ColId, true);
    // Tab leaves the list for the buttons; the arrows move within it.
    list_->setTabKeyNavigation(false);
    list_->verticalHeader()->setDefaultSectionSize(22);

    auto* bottom = new QGroupBox(u"操作"_s, this);
    auto* bl = new QHBoxLayout(bottom);
    all_ = new QCheckBox(u"全部选中"_s, bottom);
    all_->setObjectName(u"allCheck"_s);
    ship_ = makeButton(u"发货"_s, u"shipButton"_s, bottom);
    quit_ = makeButton(u"退出"_s, u"quitButton"_s, bottom);
    bl->addWidget(all_);
    bl->addStretch();
    bl->addWidget(ship_);
    bl->addWidget(quit_);

    auto* main = new QVBoxLayout(this);
    main->addWidget(top);
    main->addWidget(list_, 1);
    main->addWidget(bottom);

    // A failed worker read is reported, and the form still opens with an empty worker list.
    try {
        worker_->addItems(service_.allWorkers());
    } catch (const SqlError& e) {
        reportError(e.text());
    }
    connect(query_, &QPushButton::clicked, this, &BatchShippingForm::query);
    connect(ship_, &QPushButton::clicked, this, &BatchShippingForm::ship);
    connect(quit_, &QPushButton::clicked, this, &QDialog::reject);
    connect(all_, &QCheckBox::clicked, this, &BatchShippingForm::tickAll);
    // Space ticks the current row, so the list works from the keyboard.
    connect(list_, &QTableWidget::cellActivated, this, [this](int row) { setTicked(row, !isTicked(row)); });
}

// The worker text is taken even when byWorker is off; openLines ignores it then, and shipBatch
// keeps it only with byWorker.
BatchFilter BatchShippingForm::filter() const
{
    BatchFilter f;
    f.byWorker = byWorker_->isChecked();
    f.worker = worker_->currentText();
    f.byDate = byDate_->isChecked();
    f.from = from_->date();
    f.to = to_->date();
    return f;
}

void BatchShippingForm::query()
{
    // On a failed query the previous list and lines_ stay as they were.
    try {
        lines_ = service_.unshipped(filter());
    } catch (const SqlError& e) {
        reportError(e.text());
        return;
    }
    // Clearing to zero rows first drops the old items before the new rows are filled.
    list_->setRowCount(0);
    list_->setRowCount(int(lines_.size()));
    for (int r = 0; r < lines_.size(); ++r) {
        const BatchLine& l = lines_.at(r);
        // Cells follow BatchColumn order; the amount due shows two decimals.
        const QStringList cells = {l.orderNumber, l.product, l.quantity.toString(), l.amountDue.toString(2), l.name,
                                   l.phone,       l.address, QString::number(l.id), l.paymentKind};
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells.at(c));
            if (c == ColQuantity || c == ColDue || c == ColId)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (c == ColNumber) {
                // Only the order-number cell carries the tick, and it starts ticked when "全部选中" is
                // on.
                item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                item->setCheckState(all_->isChecked() ? Qt::Checked : Qt::Unchecked);
            }
            list_->setItem(r, c, item);
        }
    }
}

int BatchShippingForm::rowCount() const { return list_->rowCount(); }

void BatchShippingForm::setTicked(int row, bool on)
{
    // A row without an item is ignored.
    if (QTableWidgetItem* item = list_->item(row, ColNumber))
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

bool BatchShippingForm::isTicked(int row) const
{
    const QTableWidgetItem* item = list_->item(row, ColNumber);
    return item && item->checkState() == Qt::Checked;
}

void BatchShippingForm::tickAll(bool on)
{
    for (int r = 0; r < list_->rowCount(); ++r)
        setTicked(r, on);
}

void BatchShippingForm::ship()
{
    QList<qint64> ids;
    // Ticked rows map to lines_ by index, so ids go in list order, which the note keeps. With
    // nothing ticked, shipBatch still runs and an empty note is printed.
    for (int r = 0; r < list_->rowCount(); ++r) {
        if (isTicked(r))
            ids << lines_.at(r).id;
    }
    batch_ = service_.shipBatch(ids, filter());
    if (!batch_.status) {
        Prompter::instance().warn(batch_.status.message);
        return;
    }
    Navigator::instance().notifyOrdersChanged();
    // skipped counts lines another desk shipped or removed, and also repeated ids.
    if (batch_.skipped > 0)
        Prompter::instance().inform(u"有%1行订单已经被其他电脑发货或者删除，没有打印在本次送水单上"_s.arg(batch_.skipped));
    print::Values header;
    header.insert(u"制单员"_s, Session::current().operatorName);
    // The cash total shows two decimals; the ticket total uses Money's default text.
    header.insert(u"现金合计"_s, batch_.cashTotal.toString(2));
    header.insert(u"水票合计"_s, batch_.ticketTotal.toString());
    header.insert(u"日期"_s, batch_.today);
    header.insert(u"发货单号"_s, batch_.shippingNumber);
    header.insert(u"发货时间"_s, batch_.time);
    header.insert(u"送水工"_s, batch_.worker);
    print::printBatchShippingNote(print::batchShippingNoteData(batch_.noteRows, header), this);
    // The dialog closes after printing.
    accept();
}

}  // namespace wd::orders
