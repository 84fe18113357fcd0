/*
 * Builds four Qt dialogs for sales and commission figures: an order query with ticked filters, two
 * result grids and two charts; a per-salesman commission summary whose current row drives a detail
 * grid; a product tally over a date range with two bar charts; and a dialog that writes a
 * commission rate for a region or a customer type. Each query method does all its database reads
 * inside one readOrReport call and returns before touching any widget when that call returns
 * false, so a failed read leaves the previous results on screen. Footers are computed from the row
 * sets before those sets are moved into their grids. Helpers in the anonymous namespace create
 * named widgets and swap the chart widget inside a tab page.
 */
#include "finance/performanceforms.h"

#include "customers/customerservice.h"
#include "customers/trendchart.h"
#include "customers/tracking.h"
#include "data/clock.h"
#include "data/dates.h"
#include "data/referencelists.h"
#include "finance/settlementforms.h"
#include "print/listreport.h"
#include "stock/products.h"
#include "ui/deskkeys.h"
#include "ui/gridexport.h"
#include "ui/headersort.h"
#include "ui/prompter.h"

#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QSqlField>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace wd {

namespace {

using K = RecordModel::Kind;

// The object name comes from a Latin-1 C string, so names passed here must stay within that range
// to come out unchanged.
QCheckBox* tick(const QString& text, const char* name, QWidget* parent)
{
    auto* b = new QCheckBox(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

// Only the batch dialog's region boxes pass editable as true; every other box lets the user pick
// only from the list.
QComboBox* dropDown(const char* name, QWidget* parent, bool editable = false)
{
    auto* b = new QComboBox(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setEditable(editable);
    keepComboWidth(b, 12);
    return b;
}

// QLineEdit cuts typed or pasted text at 50 characters, so filters and rates never carry longer
// strings.
QLineEdit* field(const char* name, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaxLength(50);
    return e;
}

QLabel* footer(const char* name, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A long row of totals wraps instead of widening the window.
    l->setWordWrap(true);
    // The Ignored horizontal policy makes the layout disregard the label's size hint, so a long
    // total never sets the window's minimum width.
    l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return l;
}

// Refills a drop-down, keeping what it showed when the list still holds it.
void refill(QComboBox* box, const QStringList& items)
{
    // The text must be read before clear() resets it. Example: the box shows "A"; refilling with
    // ["B","A"] keeps "A", while refilling with ["B"] leaves the first added item "B" current.
    const QString current = box->currentText();
    box->clear();
    box->addItems(items);
    if (items.contains(current))
        box->setCurrentText(current);
}

// Replaces the chart in a page.
void setChart(QVBoxLayout* page, QWidget* chart)
{
    // takeAt(0) is repeated until it returns null, so every item is removed. The old chart widget
    // is deleted with its item, so repeated queries neither stack charts nor keep old ones alive.
    while (QLayoutItem* item = page->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    page->addWidget(chart);
}

// Returns the page's layout rather than the page itself, because setChart empties and refills that
// layout on each query.
QVBoxLayout* chartPage(QTabWidget* tabs, const QString& title, const char* name)
{
    auto* page = new QWidget(tabs);
    page->setObjectName(QString::fromLatin1(name));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    tabs->addTab(page, title);
    return layout;
}

// Each pair becomes its name, a full-width colon and Money::toString() of its value. The pairs are
// joined by three spaces after the "合计" prefix. An empty list yields only the prefix and its two
// spaces.
QString sumsText(const QList<QPair<QString, Money>>& sums)
{
    QStringList parts;
    for (const auto& [name, value] : sums)
        parts << name + u"："_s + value.toString();
    return u"合计  "_s + parts.join(u"   "_s);
}

}  // namespace

// ---------------------------------------------------------------- 订单查询

OrderQueryWindow::OrderQueryWindow(QSqlDatabase db, QWidget* parent)
    : QDialog(parent),
      db_(db),
      ordersGrid_(this,
                  {{u"单据编号"_s, u"单据编号"_s},
                   {u"购物日期"_s, u"购物日期"_s},
                   {u"客户姓名"_s, u"客户姓名"_s},
                   {u"地址"_s, u"地址"_s},
                   {u"实付票数"_s, u"实付票数"_s, K::Number},
                   {u"实付货款"_s, u"实付货款"_s, K::Money},
                   {u"配送工"_s, u"配送工"_s},
                   {u"签单人姓名"_s, u"签单人姓名"_s},
                   {u"操作员"_s, u"操作员"_s}},
                  u"ordersGrid"_s),
      linesGrid_(this,
                 {{u"单据编号"_s, u"单据编号"_s},     {u"购物日期"_s, u"购物日期"_s},
                  {u"客户姓名"_s, u"客户姓名"_s},     {u"产品名称"_s, u"产品名称"_s},
                  {u"数量"_s, u"数量"_s, K::Number},  {u"实付票数"_s, u"实付票数"_s, K::Number},
                  {u"应付货款"_s, u"应付货款"_s, K::Money}, {u"配送工"_s, u"配送工"_s},
                  {u"提成"_s, u"提成"_s, K::Money},   {u"签单数"_s, u"签单数"_s, K::Number},
                  {u"签单人姓名"_s, u"签单人姓名"_s}, {u"回桶名称"_s, u"回桶名称"_s},
                  {u"回桶数量"_s, u"回桶数量"_s, K::Number}, {u"借桶数"_s, u"借桶数"_s, K::Number},
                  {u"租桶数"_s, u"租桶数"_s, K::Number}, {u"租桶押金"_s, u"租桶押金"_s, K::Money},
                  {u"利润"_s, u"利润"_s, K::Money},   {u"操作员"_s, u"操作员"_s},
                  {u"地址"_s, u"地址"_s},             {u"电话"_s, u"电话"_s}},
                 u"linesGrid"_s)
{
    setObjectName(u"Tdangri_yeji"_s);
    setWindowTitle(u"订单查询"_s);
    setWindowFlag(Qt::WindowMinMaxButtonsHint);
    // Each condition pairs a checkbox with an input. The grid places them side by side, and
    // filter() copies both whatever the tick state.
    byOrderDate_ = tick(u"下单日期"_s, "orderDateCheck", this);
    orderFrom_ = makeDateEdit(u"orderFrom"_s, this);
    orderTo_ = makeDateEdit(u"orderTo"_s, this);
    bySettleDate_ = tick(u"结账日期"_s, "settleDateCheck", this);
    settleFrom_ = makeDateEdit(u"settleFrom"_s, this);
    settleTo_ = makeDateEdit(u"settleTo"_s, this);
    free_ = tick(u"免费"_s, "freeCheck", this);
    cash_ = tick(u"现金"_s, "cashCheck", this);
    tickets_ = tick(u"水票"_s, "ticketCheck", this);
    signed_ = tick(u"签单"_s, "signedCheck", this);
    byName_ = tick(u"客户姓名"_s, "nameCheck", this);
    name_ = field("nameEdit", this);
    byAddress_ = tick(u"客户地址"_s, "addressCheck", this);
    address_ = field("addressEdit", this);
    byRegion_ = tick(u"区域"_s, "regionCheck", this);
    region_ = dropDown("regionBox", this);
    byType_ = tick(u"产品类型"_s, "typeCheck", this);
    type_ = dropDown("typeBox", this);
    byProduct_ = tick(u"产品名称"_s, "productCheck", this);
    product_ = dropDown("productBox", this);
    byWorker_ = tick(u"配送工"_s, "workerCheck", this);
    worker_ = dropDown("workerBox", this);
    QPushButton* queryButton = makeButton(u"查询"_s, u"queryButton"_s, this);
    queryButton->setDefault(true);  // Enter in a field runs the query
    QPushButton* printButton = makeButton(u"打印"_s, u"printButton"_s, this);
    QPushButton* exportButton = makeButton(u"导出到EXCEL"_s, u"exportButton"_s, this);

    auto* conditions = new QGroupBox(u"查询条件"_s, this);
    auto* grid = new QGridLayout(conditions);
    int row = 0;
    // Uses three grid rows per date range: the checkbox spanning both columns, then a "从" row and
    // a "到" row. The captured row counter advances for each.
    auto dateRow = [&](QCheckBox* box, QDateEdit* from, QDateEdit* to) {
        grid->addWidget(box, row++, 0, 1, 2);
        grid->addWidget(new QLabel(u"从"_s, conditions), row, 0);
        grid->addWidget(from, row++, 1);
        grid->addWidget(new QLabel(u"到"_s, conditions), row, 0);
        grid->addWidget(to, row++, 1);
    };
    dateRow(byOrderDate_, orderFrom_, orderTo_);
    dateRow(bySettleDate_, settleFrom_, settleTo_);
    auto* kinds = new QHBoxLayout;
    kinds->addWidget(new QLabel(u"收款方式"_s, conditions));
    for (QCheckBox* b : {free_, cash_, tickets_, signed_})
        kinds->addWidget(b);
    grid->addLayout(kinds, row++, 0, 1, 2);
    // One grid row per checkbox and its input, in the order the pairs are listed.
    for (auto [box, input] : std::initializer_list<std::pair<QCheckBox*, QWidget*>>{
             {byName_, name_}, {byAddress_, address_}, {byRegion_, region_},
             {byType_, type_}, {byProduct_, product_}, {byWorker_, worker_}}) {
        grid->addWidget(box, row, 0);
        grid->addWidget(input, row++, 1);
    }
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {queryButton, printButton, exportButton})
        buttons->addWidget(b);
    grid->addLayout(buttons, row++, 0, 1, 2);
    // The stretch goes on the row after the last one used, so the conditions stay packed at the
    // top of the box.
    grid->setRowStretch(row, 1);
    conditions->setFixedWidth(290);

    results_ = new QTabWidget(this);
    results_->setObjectName(u"results"_s);
    // The footer pointer is taken by reference so that ordersFooter_ and linesFooter_ are assigned
    // here. query() writes to both, so they must exist before any query runs.
    auto page = [this](Grid& g, QLabel*& foot, const char* footName) {
        auto* w = new QWidget(results_);
        auto* l = new QVBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        foot = footer(footName, w);
        l->addWidget(g.view, 1);
        l->addWidget(foot);
        return w;
    };
    results_->addTab(page(ordersGrid_, ordersFooter_, "ordersFooter"), u"订单查询"_s);
    results_->addTab(page(linesGrid_, linesFooter_, "linesFooter"), u"订单明细"_s);
    charts_ = new QTabWidget(this);
    charts_->setObjectName(u"charts"_s);
    productChart_ = chartPage(charts_, u"按产品汇总"_s, "productChartPage");
    dateChart_ = chartPage(charts_, u"按日期汇总"_s, "dateChartPage");
    // The results pane and the charts share the height in a 3:2 ratio when resized, starting at
    // 340 and 300 pixels.
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(results_);
    split->addWidget(charts_);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    split->setSizes({340, 300});

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(conditions);
    layout->addWidget(split, 1);
    resize(1000, 680);

    connect(queryButton, &QPushButton::clicked, this, &OrderQueryWindow::query);
    connect(printButton, &QPushButton::clicked, this, &OrderQueryWindow::print);
    connect(exportButton, &QPushButton::clicked, this, &OrderQueryWindow::exportLines);
    // Runs last, when every date edit, list box and tab widget it touches already exists.
    prepare();
}

void OrderQueryWindow::prepare()
{
    // All four date edits restart at today, whatever they held before.
    const QDate today = Clock::instance().today();
    for (QDateEdit* d : {orderFrom_, orderTo_, settleFrom_, settleTo_})
        d->setDate(today);
    charts_->setCurrentIndex(0);
    // refill keeps a list's shown entry when the reloaded list still contains it.
    readOrReport([&] {
        refill(type_, products::productTypes(db_));
        refill(region_, regionNames(db_));
        refill(worker_, workerNames(db_));
        refill(product_, productNames(db_));
    });
}

// prepare() runs first so both settle dates are today. findChildren searches recursively, so every
// filter checkbox is unticked before only the money and settle-date boxes are ticked. The query
// then covers money-paid orders settled today.
void OrderQueryWindow::showTodayCash()
{
    prepare();
    for (QCheckBox* b : findChildren<QCheckBox*>())
        b->setChecked(false);
    cash_->setChecked(true);
    bySettleDate_->setChecked(true);
    results_->setCurrentIndex(0);
    query();
}

// A plain snapshot of every control. Text and dates are copied even when their box is unticked,
// and the performance functions decide which of them apply.
performance::OrderFilter OrderQueryWindow::filter() const
{
    performance::OrderFilter f;
    f.byOrderDate = byOrderDate_->isChecked();
    f.orderFrom = orderFrom_->date();
    f.orderTo = orderTo_->date();
    f.bySettleDate = bySettleDate_->isChecked();
    f.settleFrom = settleFrom_->date();
    f.settleTo = settleTo_->date();
    f.free = free_->isChecked();
    f.cash = cash_->isChecked();
    f.tickets = tickets_->isChecked();
    f.signedCredit = signed_->isChecked();
    f.byName = byName_->isChecked();
    f.name = name_->text();
    f.byAddress = byAddress_->isChecked();
    f.address = address_->text();
    f.byRegion = byRegion_->isChecked();
    f.region = region_->currentText();
    f.byType = byType_->isChecked();
    f.type = type_->currentText();
    f.byProduct = byProduct_->isChecked();
    f.product = product_->currentText();
    f.byWorker = byWorker_->isChecked();
    f.worker = worker_->currentText();
    return f;
}

bool OrderQueryWindow::query()
{
    // The same filter snapshot is passed to all four reads, so the grids, footers and charts
    // describe one set of conditions.
    const performance::OrderFilter f = filter();
    RowSet lines, orders;
    performance::NamedAmounts byProduct, byDate;
    const bool ok = readOrReport([&] {
        lines = performance::orderLines(db_, f);
        orders = performance::orders(db_, f);
        byProduct = performance::quantityByProduct(db_, f);
        byDate = performance::quantityByDate(db_, f);
    });
    if (!ok)
        return false;
    // shown_ is set only after every read succeeded, so it always matches the rows on screen.
    shown_ = f;
    ordersFooter_->setText(sumsText({{u"实付票数"_s, performance::columnSum(orders, u"实付票数"_s)},
                                     {u"实付货款"_s, performance::columnSum(orders, u"实付货款"_s)}}));
    QList<QPair<QString, Money>> sums;
    // These names must match the lines grid's column keys. They are UTF-8 literals, hence
    // fromUtf8, and each sum comes from the rows before they are moved into the grid below.
    for (const char* c : {"数量", "实付票数", "应付货款", "提成", "签单数", "回桶数量", "借桶数", "租桶数", "租桶押金", "利润"})
        sums.append({QString::fromUtf8(c), performance::columnSum(lines, QString::fromUtf8(c))});
    linesFooter_->setText(sumsText(sums));
    // The row sets are moved only after both footers were computed from them; nothing reads orders
    // or lines afterwards.
    ordersGrid_.setRows(std::move(orders));
    linesGrid_.setRows(std::move(lines));
    // setChart deletes the previous chart in each page before adding the new one.
    setChart(productChart_, makeSalesChart(u"按产品汇总"_s, byProduct, this));
    setChart(dateChart_, makeTrendChart(u"按日期汇总"_s, byDate, this));
    return true;
}

void OrderQueryWindow::print()
{
    // Prints the rows now in the lines grid without querying again. The subtitle reads the order
    // date edits as they are at print time.
    const RowSet& rows = lines();
    const QString subtitle = u"时间从"_s + dates::isoDate(orderFrom_->date()) + u"到"_s + dates::isoDate(orderTo_->date());
    print::previewList(this, u"销售报表"_s, subtitle,
                       {{u"配送工"_s},
                        {u"购物日期"_s, u"日期时间"_s},
                        {u"产品名称"_s, u"商品名称"_s},
                        {u"数量"_s, {}, true},
                        {u"实付票数"_s, {}, true},
                        {u"实付货款"_s, {}, true},
                        {u"签单数"_s, {}, true},
                        {u"客户姓名"_s}},
                       rows,
                       {u"总桶数："_s + performance::columnSum(rows, u"数量"_s).toString(),
                        u"总签单数："_s + performance::columnSum(rows, u"签单数"_s).toString(),
                        // Each order's money once, although each of its lines carries it.
                        u"总付款数："_s + customers::paidOnce(rows).toString(2),
                        u"总付票数："_s + performance::columnSum(rows, u"实付票数"_s).toString()});
}

void OrderQueryWindow::exportLines()
{
    ExportOptions sheet;
    sheet.title = u"订单资料"_s;
    sheet.dropLast = 1;  // the telephone
    // Exports through the lines grid's sort proxy rather than its model.
    exportGrid(this, linesGrid_.sort->proxy(), sheet);
}

// ---------------------------------------------------------------- 业务员提成查询

SalesmanCommissionWindow::SalesmanCommissionWindow(QSqlDatabase db, QWidget* parent)
    : QDialog(parent),
      db_(db),
      summary_(this,
               {{u"业务员"_s, u"业务员"_s},
                {u"购买数量"_s, u"客户购买数量"_s, K::Number},
                {u"提成"_s, u"提成"_s, K::Money}},
               u"summaryGrid"_s),
      detail_(this,
              {{u"单据编号"_s, u"单据编号"_s},     {u"购物日期"_s, u"购物日期"_s},   {u"区域"_s, u"区域"_s},
               {u"小区域"_s, u"小区域"_s},         {u"单位"_s, u"单位"_s},           {u"手工编号"_s, u"手工编号"_s},
               {u"客户姓名"_s, u"客户姓名"_s},     {u"产品名称"_s, u"产品名称"_s},   {u"数量"_s, u"数量"_s, K::Number},
               {u"收款方式"_s, u"收款方式"_s},     {u"应付货款"_s, u"应付货款"_s, K::Money},
               {u"实付货款"_s, u"实付货款"_s, K::Money}, {u"实付票数"_s, u"实付票数"_s, K::Number},
               {u"签单数"_s, u"签单数"_s, K::Number}, {u"签单人姓名"_s, u"签单人姓名"_s},
               {u"配送工"_s, u"配送工"_s},         {u"地址"_s, u"地址"_s},           {u"电话"_s, u"电话"_s},
               {u"时间"_s, u"时间"_s},             {u"操作员"_s, u"操作员"_s},       {u"业务员"_s, u"业务员"_s}},
              u"detailGrid"_s)
{
    setObjectName(u"TFyewuyuan_ticheng"_s);
    setWindowTitle(u"业务员提成查询"_s);
    byTime_ = tick(u"按时间"_s, "byTimeCheck", this);
    from_ = makeDateEdit(u"dateFrom"_s, this);
    to_ = makeDateEdit(u"dateTo"_s, this);
    // The month so far: the period a commission is usually asked for.
    const QDate today = Clock::instance().today();
    // Only the start date is set here. For example, on day 17 of a month the range starts on day 1
    // of that month.
    from_->setDate(QDate(today.year(), today.month(), 1));
    QPushButton* queryButton = makeButton(u"查询"_s, u"queryButton"_s, this);
    queryButton->setDefault(true);  // Enter in a field runs the query
    QPushButton* summaryExport = makeButton(u"导出到EXCEL"_s, u"summaryExport"_s, this);
    QPushButton* detailExport = makeButton(u"导出到EXCEL"_s, u"detailExport"_s, this);
    summaryFooter_ = footer("summaryFooter", this);
    detailFooter_ = footer("detailFooter", this);

    auto* top = new QHBoxLayout;
    top->addWidget(byTime_);
    top->addWidget(from_);
    top->addWidget(new QLabel(u"到"_s, this));
    top->addWidget(to_);
    top->addWidget(queryButton);
    top->addStretch();
    auto* summaryBox = new QGroupBox(u"业务汇总"_s, this);
    auto* s = new QVBoxLayout(summaryBox);
    s->addWidget(summary_.view, 1);
    s->addWidget(summaryFooter_);
    s->addWidget(summaryExport, 0, Qt::AlignRight);
    summaryBox->setMaximumWidth(330);
    auto* detailBox = new QGroupBox(u"业务明细"_s, this);
    auto* d = new QVBoxLayout(detailBox);
    d->addWidget(detail_.view, 1);
    d->addWidget(detailFooter_);
    d->addWidget(detailExport, 0, Qt::AlignRight);
    auto* body = new QHBoxLayout;
    body->addWidget(summaryBox);
    body->addWidget(detailBox, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(body, 1);
    resize(1000, 620);

    connect(queryButton, &QPushButton::clicked, this, &SalesmanCommissionWindow::query);
    // The three summary columns share the view's full width.
    summary_.view->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // The details follow the summary's current row, by mouse or by keyboard.
    connect(summary_.view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex&) { showDetail(summary_.currentRow()); });
    connect(summaryExport, &QPushButton::clicked, this, [this] {
        ExportOptions sheet;
        sheet.title = u"业务员业绩汇总"_s;
        sheet.textColumns = {1};
        exportGrid(this, summary_.sort->proxy(), sheet);
    });
    connect(detailExport, &QPushButton::clicked, this, [this] {
        ExportOptions sheet;
        sheet.title = u"业务员提成明细"_s;
        sheet.textColumns = {1};
        exportGrid(this, detail_.sort->proxy(), sheet);
    });
}

bool SalesmanCommissionWindow::query()
{
    // The filter is stored in members so that showDetail, run later when the current row changes,
    // uses the same range as the summary, even if the date edits change meanwhile.
    queriedByTime_ = byTime_->isChecked();
    queriedFrom_ = from_->date();
    queriedTo_ = to_->date();
    QList<performance::SalesmanTotal> totals;
    if (!readOrReport([&] { totals = performance::salesmanTotals(db_, queriedByTime_, queriedFrom_, queriedTo_); }))
        return false;
    QList<QSqlRecord> records;
    Money quantity, commission;
    for (const auto& t : totals) {
        QSqlRecord r;
        // The field names must match the keys of summary_'s columns, including "客户购买数量" behind the
        // "购买数量" header, or the cells stay empty.
        r.append(QSqlField(u"业务员"_s, QMetaType(QMetaType::QString)));
        r.append(QSqlField(u"客户购买数量"_s, QMetaType(QMetaType::Double)));
        r.append(QSqlField(u"提成"_s, QMetaType(QMetaType::Double)));
        r.setValue(0, t.salesman);
        r.setValue(1, t.quantity.toDouble());
        r.setValue(2, t.commission.toDouble());
        records << r;
        quantity += t.quantity;
        commission += t.commission;
    }
    // The details and their footer are cleared before the summary is replaced. If setting the
    // records moves the current row, the connected slot refills them; otherwise they stay empty.
    detail_.setRows({});
    detailFooter_->clear();
    summaryFooter_->setText(sumsText({{u"购买数量"_s, quantity}, {u"提成"_s, commission}}));
    summary_.setRecords(records);  // its current row fills the details
    return true;
}

void SalesmanCommissionWindow::showDetail(int row)
{
    // Also rejects -1, the row number that is passed when the summary has no current row.
    if (row < 0 || row >= summary_.model->rowCount())
        return;
    // The salesman is read by field name, so the column order of the summary does not matter.
    const QString salesman = summary_.model->value(row, u"业务员"_s).toString();
    RowSet lines;
    if (!readOrReport([&] { lines = performance::salesmanLines(db_, salesman, queriedByTime_, queriedFrom_, queriedTo_); }))
        return;
    // 实付货款 goes through paidOnce, like the printed order report, while the other three columns are
    // summed line by line.
    detailFooter_->setText(sumsText({{u"数量"_s, performance::columnSum(lines, u"数量"_s)},
                                     {u"应付货款"_s, performance::columnSum(lines, u"应付货款"_s)},
                                     {u"实付货款"_s, customers::paidOnce(lines)},
                                     {u"实付票数"_s, performance::columnSum(lines, u"实付票数"_s)}}));
    detail_.setRows(std::move(lines));
}

// ---------------------------------------------------------------- 产品销售统计

ProductSalesWindow::ProductSalesWindow(QSqlDatabase db, QWidget* parent)
    : QDialog(parent),
      db_(db),
      grid_(this, {{u"产品名称"_s, u"产品名称"_s}, {u"总数量"_s, u"总数量"_s, K::Number}})
{
    setObjectName(u"Tchanpin_xiaoshou_tongji"_s);
    setWindowTitle(u"产品销售统计"_s);
    setWindowFlag(Qt::WindowMinMaxButtonsHint);
    from_ = makeDateEdit(u"dateFrom"_s, this);
    to_ = makeDateEdit(u"dateTo"_s, this);
    QPushButton* queryButton = makeButton(u"查询"_s, u"queryButton"_s, this);
    queryButton->setDefault(true);  // Enter in a field runs the query
    QPushButton* printButton = makeButton(u"打印"_s, u"printButton"_s, this);
    QPushButton* exportButton = makeButton(u"导出到excel"_s, u"exportButton"_s, this);
    footer_ = footer("footer", this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(u"从"_s, this));
    top->addWidget(from_);
    top->addWidget(new QLabel(u"到"_s, this));
    top->addWidget(to_);
    for (QPushButton* b : {queryButton, printButton, exportButton})
        top->addWidget(b);
    top->addStretch();
    auto* left = new QVBoxLayout;
    left->addWidget(grid_.view, 1);
    left->addWidget(footer_);
    // The grid and footer sit in a widget of their own so their width can be capped at 320,
    // leaving the rest to the charts.
    auto* leftBox = new QWidget(this);
    leftBox->setLayout(left);
    leftBox->setMaximumWidth(320);
    auto* charts = new QTabWidget(this);
    charts->setObjectName(u"charts"_s);
    productChart_ = chartPage(charts, u"产品销售柱状图"_s, "productChartPage");
    workerChart_ = chartPage(charts, u"配送员销售柱状图"_s, "workerChartPage");
    auto* body = new QHBoxLayout;
    body->addWidget(leftBox);
    body->addWidget(charts, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(body, 1);
    resize(960, 600);
    connect(queryButton, &QPushButton::clicked, this, &ProductSalesWindow::query);
    connect(printButton, &QPushButton::clicked, this, &ProductSalesWindow::print);
    connect(exportButton, &QPushButton::clicked, this, [this] {
        ExportOptions sheet;
        sheet.title = u"客户订水统计"_s;
        exportGrid(this, grid_.sort->proxy(), sheet);
    });
}

// Sets both dates to today. The constructor does not call it, so callers run it before showing the
// window.
void ProductSalesWindow::prepare()
{
    from_->setDate(Clock::instance().today());
    to_->setDate(Clock::instance().today());
}

bool ProductSalesWindow::query()
{
    RowSet rows;
    performance::NamedAmounts workers;
    // The dates are read once, so both reads and shownFrom_/shownTo_ use the same range even if an
    // edit changes during the reads.
    const QDate from = from_->date(), to = to_->date();
    if (!readOrReport([&] {
            rows = performance::productSales(db_, from, to);
            workers = performance::workerSales(db_, from, to);
        }))
        return false;
    shownFrom_ = from;
    shownTo_ = to;
    performance::NamedAmounts products;
    // Column 0 is taken as the product name and column 1 as its total, converted with
    // Money::fromDb, to feed the product chart.
    for (int r = 0; r < rows.count(); ++r)
        products.append({rows.value(r, 0).toString(), Money::fromDb(rows.value(r, 1))});
    footer_->setText(u"合计："_s + performance::columnSum(rows, u"总数量"_s).toString());
    // Emptiness is checked before the rows are moved into the grid.
    const bool empty = rows.isEmpty();
    grid_.setRows(std::move(rows));
    setChart(productChart_, makeSalesChart(u"产品销售柱状图"_s, products, this));
    setChart(workerChart_, makeSalesChart(u"配送员销售柱状图"_s, workers, this));
    // On an empty result the grid, footer and charts are already replaced; the notice and the
    // false return come after that.
    if (empty)
        Prompter::instance().inform(u"没有找到符合条件的数据"_s);
    return !empty;
}

void ProductSalesWindow::print()
{
    const RowSet& r = rows();
    // shownFrom_ and shownTo_ stay invalid until a query's reads succeed, even one that found no
    // rows; until then the title uses the date edits.
    const QDate from = shownFrom_.isValid() ? shownFrom_ : from_->date();
    const QDate to = shownTo_.isValid() ? shownTo_ : to_->date();
    print::previewList(this, u"产品销售统计"_s, dates::isoDate(from) + u" 至 "_s + dates::isoDate(to),
                       {{u"产品名称"_s}, {u"总数量"_s, {}, true}}, r,
                       {u"合   计："_s + performance::columnSum(r, u"总数量"_s).toString()});
}

// ---------------------------------------------------------------- 成批修改客户提成

BatchCommissionDialog::BatchCommissionDialog(QSqlDatabase db, QWidget* parent) : QDialog(parent), db_(db)
{
    setObjectName(u"TFchengpi_xiugai_ticheng"_s);
    setWindowTitle(u"成批修改客户提成"_s);
    // Both region boxes are editable, so a name not in the list can be typed and passed on as it
    // stands.
    region_ = dropDown("regionBox", this, true);
    subRegion_ = dropDown("subRegionBox", this, true);
    regionRate_ = field("regionRate", this);
    // Both rates start as the text "0".
    regionRate_->setText(u"0"_s);
    type_ = dropDown("typeBox", this);
    typeRate_ = field("typeRate", this);
    typeRate_->setText(u"0"_s);
    QPushButton* regionModify = makeButton(u"修改"_s, u"regionModify"_s, this);
    QPushButton* regionCancel = makeButton(u"取消"_s, u"regionCancel"_s, this);
    QPushButton* typeModify = makeButton(u"修改"_s, u"typeModify"_s, this);
    QPushButton* typeCancel = makeButton(u"取消"_s, u"typeCancel"_s, this);

    auto* byRegion = new QGroupBox(u"按客户区域"_s, this);
    auto* r = new QGridLayout(byRegion);
    r->addWidget(new QLabel(u"一级区域"_s, byRegion), 0, 0);
    r->addWidget(region_, 0, 1);
    r->addWidget(new QLabel(u"二级区域"_s, byRegion), 1, 0);
    r->addWidget(subRegion_, 1, 1);
    r->addWidget(new QLabel(u"送水提成"_s, byRegion), 2, 0);
    r->addWidget(regionRate_, 2, 1);
    auto* rb = new QHBoxLayout;
    rb->addWidget(regionModify);
    rb->addWidget(regionCancel);
    r->addLayout(rb, 3, 0, 1, 2);
    auto* byType = new QGroupBox(u"按客户类型"_s, this);
    auto* t = new QGridLayout(byType);
    t->addWidget(new QLabel(u"客户类型"_s, byType), 0, 0);
    t->addWidget(type_, 0, 1);
    t->addWidget(new QLabel(u"送水提成"_s, byType), 1, 0);
    t->addWidget(typeRate_, 1, 1);
    auto* tb = new QHBoxLayout;
    tb->addWidget(typeModify);
    tb->addWidget(typeCancel);
    t->addLayout(tb, 3, 0, 1, 2);
    // The buttons sit on row 3, so the stretch on empty row 2 pushes them to the bottom of the
    // box.
    t->setRowStretch(2, 1);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(byRegion);
    layout->addWidget(byType);

    // The region and type lists are loaded once, when the dialog is built.
    readOrReport([&] {
        region_->addItems(regionNames(db_));
        type_->addItems(customers::customerTypeNames(db_));
    });
    // With no current index the boxes show no text, so currentText() is empty until the user
    // chooses or types.
    region_->setCurrentIndex(-1);
    type_->setCurrentIndex(-1);
    // Connected only after the index was cleared above, so that clearing does not load
    // sub-regions. An empty region leaves the sub-region list empty.
    connect(region_, &QComboBox::currentTextChanged, this, [this](const QString& region) {
        subRegion_->clear();
        if (!region.isEmpty())
            readOrReport([&] { subRegion_->addItems(subRegionNames(db_, region)); });
        subRegion_->setCurrentIndex(-1);
    });
    connect(regionModify, &QPushButton::clicked, this, &BatchCommissionDialog::modifyByRegion);
    connect(typeModify, &QPushButton::clicked, this, &BatchCommissionDialog::modifyByType);
    // Both cancel buttons close the dialog through reject().
    connect(regionCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(typeCancel, &QPushButton::clicked, this, &QDialog::reject);
    // markSaved, called after each successful write, pairs with this call.
    askBeforeDiscarding(this);
}

void BatchCommissionDialog::modifyByRegion()
{
    // The region, sub-region and rate go through exactly as shown or typed, and the rate stays
    // text. The notice appears only when reportStatus returns true.
    if (reportStatus(performance::setRegionCommission(db_, region_->currentText(), subRegion_->currentText(),
                                                      regionRate_->text())))
    {
        markSaved(this);
        Prompter::instance().inform(u"设置完毕"_s);
    }
}

void BatchCommissionDialog::modifyByType()
{
    // Same as the region path, for the chosen customer type and its rate text.
    if (reportStatus(performance::setTypeCommission(db_, type_->currentText(), typeRate_->text())))
    {
        markSaved(this);
        Prompter::instance().inform(u"设置完毕"_s);
    }
}

}  // namespace wd
