/*
 * Builds the customer tracking dialog: a header of eight labels, a period box, a tab widget whose
 * pages hold one grid per tracking list, and a final trend chart page. Each grid is registered in
 * views_ by listWidget and found again by view(). load() reads several lists in one tracking::rows
 * call and hands each RowSet to its grid, setting the order footer whenever the order lines are
 * among them. Tab changes and "查询" both go through loadPage, which maps a tab index onto
 * tracking::pages() or, past their end, onto the chart. Nothing is read until showCustomer has set
 * a customer id.
 */
#include "customers/trackingform.h"

#include "customers/trendchart.h"
#include "data/clock.h"
#include "data/dates.h"
#include "print/listreport.h"
#include "ui/gridexport.h"
#include "ui/headersort.h"
#include "ui/prompter.h"

#include <QChartView>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace wd::customers {

using tracking::List;

namespace {

// The period choice lasts while the program runs, across showings.
bool gByPeriod = false;

// Picks how a grid column shows its values by matching the field name exactly against two fixed
// lists; a name in neither, such as 产品名称, is shown as text.
RecordModel::Kind kindOf(const QString& field)
{
    static const QStringList money = {u"销售单价"_s, u"实付货款"_s, u"应付货款"_s, u"租桶押金"_s, u"提成"_s,
                                      u"收取押金"_s, u"返还现金"_s, u"单价"_s,     u"金额"_s,     u"租金"_s,
                                      u"押金"_s,     u"充值金额"_s, u"兑换积分"_s};
    static const QStringList numbers = {u"数量"_s, u"总数量"_s, u"实付票数"_s, u"回桶数量"_s, u"借桶数"_s,
                                        u"租桶数"_s, u"签单数"_s, u"购买数量"_s, u"还剩数量"_s, u"回收数量"_s,
                                        u"桶数"_s,  u"未还数量"_s, u"订水间隔天数"_s};
    if (money.contains(field))
        return RecordModel::Kind::Money;
    if (numbers.contains(field))
        return RecordModel::Kind::Number;
    return RecordModel::Kind::Text;
}

// Uses each field name tracking::columnsOf gives as both the grid column's field and its title,
// keeping that order.
QList<RecordModel::Column> columns(List list)
{
    QList<RecordModel::Column> out;
    for (const QString& f : tracking::columnsOf(list))
        out.append({f, f, kindOf(f)});
    return out;
}

// The printed columns of the lists whose print is laid down; others print what they show.
QList<print::ListColumn> printColumns(List list)
{
    using C = print::ListColumn;
    // Each case gives the printed columns as ListColumn values: where a second name is given it
    // differs from the field (购物日期 with 订水日期), and the third value is true only for quantity and
    // money columns, as the fallback below sets it.
    switch (list) {
    case List::Orders:
        return {C{u"购物日期"_s, u"订水日期"_s}, C{u"产品名称"_s}, C{u"数量"_s, {}, true}, C{u"实付货款"_s, {}, true},
                C{u"实付票数"_s, {}, true}, C{u"签单数"_s, {}, true}, C{u"配送工"_s}, C{u"签单人姓名"_s},
                C{u"结算日期"_s}, C{u"签单日期"_s}};
    case List::OrderSummary:
        return {C{u"产品名称"_s}, C{u"总数量"_s, u"数量"_s, true}};
    case List::TicketPurchases:
        return {C{u"商品名称"_s, u"产品名称"_s}, C{u"购买数量"_s, u"数量"_s, true}, C{u"客户编号"_s}, C{u"客户名称"_s},
                C{u"时间"_s}};
    // Rentals and RentalLog share one printed layout; the three loan lists below share another.
    case List::Rentals:
    case List::RentalLog:
        return {C{u"产品名称"_s}, C{u"桶数"_s, u"数量"_s, true}, C{u"客户编号"_s}, C{u"客户姓名"_s, u"客户名称"_s},
                C{u"收取押金"_s, {}, true}, C{u"时间"_s}};
    case List::RentalReturns:
        return {C{u"产品名称"_s}, C{u"桶数"_s, u"数量"_s, true}, C{u"客户姓名"_s, u"客户名称"_s},
                C{u"收取押金"_s, {}, true}, C{u"收押金时间"_s}, C{u"回收桶时间"_s}};
    case List::Loans:
    case List::LoanLog:
    case List::LoanReturns:
        return {C{u"产品名称"_s}, C{u"桶数"_s, u"未还桶数"_s, true}, C{u"客户姓名"_s, u"客户名称"_s}, C{u"时间"_s}};
    case List::DispenserPurchases:
        return {C{u"销售日期"_s}, C{u"品牌"_s}, C{u"客户姓名"_s, u"客户名称"_s}, C{u"金额"_s, {}, true},
                C{u"单价"_s, {}, true}, C{u"数量"_s, {}, true}, C{u"销售人员"_s}};
    case List::Placements:
    case List::PlacementLog:
        return {C{u"日期"_s, u"销售日期"_s}, C{u"品牌"_s}, C{u"客户姓名"_s, u"客户名称"_s}, C{u"租金"_s, {}, true},
                C{u"押金"_s, {}, true}, C{u"数量"_s, {}, true}, C{u"租借人员"_s}};
    case List::DispenserReturns:
        return {C{u"归还日期"_s}, C{u"品牌"_s}, C{u"客户姓名"_s, u"客户名称"_s}, C{u"押金"_s, u"返还押金"_s, true},
                C{u"数量"_s, {}, true}, C{u"租借人员"_s}};
    // Lists without a case here (ticket balances and returns, cards, the money lists, cleanings)
    // print every column they show.
    default:
        break;
    }
    // The third value is true exactly when kindOf classed the column as money or number, so 数量
    // gets true and 产品名称 false.
    QList<print::ListColumn> all;
    for (const auto& c : columns(list))
        all.append({c.field, {}, c.kind != RecordModel::Kind::Text});
    return all;
}

}  // namespace

CustomerTrackingWindow::CustomerTrackingWindow(QSqlDatabase db, QWidget* parent) : QDialog(parent), db_(db)
{
    setObjectName(u"TFkehu_zhuizong"_s);
    setWindowTitle(u"客户追踪"_s);
    setWindowFlag(Qt::WindowMinMaxButtonsHint);

    // The header.
    auto* head = new QGroupBox(this);
    auto* hl = new QGridLayout(head);
    // The order of these labels must match the values list in showCustomer, which fills header_ by
    // index.
    const QList<QPair<const char*, QString>> labels = {
        {"nameLabel", u"姓名"_s},          {"phoneLabel", u"联系电话"_s},   {"addressLabel", u"联系地址"_s},
        {"countLabel", u"历史订水次数"_s}, {"quantityLabel", u"历史订水桶数"_s}, {"lastOrderLabel", u"上次订水时间"_s},
        {"owedLabel", u"该用户欠桶数"_s},  {"signedLabel", u"签单情况"_s}};
    for (int i = 0; i < labels.size(); ++i) {
        auto* value = new QLabel(head);
        value->setObjectName(QString::fromLatin1(labels.at(i).first));
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setMinimumWidth(80);
        value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);  // a long address never widens the form
        // Four labels to a row: label i sits in row i/4, its caption in column (i%4)*2 and its
        // value in the next column, so i=5 lands in row 1, columns 2 and 3.
        hl->addWidget(new QLabel(labels.at(i).second + u"："_s, head), i / 4, (i % 4) * 2);
        hl->addWidget(value, i / 4, (i % 4) * 2 + 1);
        // Only the value columns stretch, so the captions keep their natural width.
        hl->setColumnStretch((i % 4) * 2 + 1, 1);
        header_ << value;
    }

    // The period.
    auto* when = new QGroupBox(u"全部记录查询条件"_s, this);
    auto* wl = new QHBoxLayout(when);
    all_ = new QRadioButton(u"全部记录"_s, when);
    all_->setObjectName(u"allRadio"_s);
    period_ = new QRadioButton(u"任意时间段"_s, when);
    period_->setObjectName(u"periodRadio"_s);
    from_ = makeDateEdit(u"dateFrom"_s, when);
    to_ = makeDateEdit(u"dateTo"_s, when);
    QPushButton* queryButton = makeButton(u"查询"_s, u"queryButton"_s, when);
    queryButton->setDefault(true);  // Enter in a field runs the query
    wl->addWidget(all_);
    wl->addWidget(period_);
    wl->addWidget(new QLabel(u"从"_s, when));
    wl->addWidget(from_);
    wl->addWidget(new QLabel(u"到"_s, when));
    wl->addWidget(to_);
    wl->addWidget(queryButton);
    wl->addStretch();

    pages_ = new QTabWidget(this);
    pages_->setObjectName(u"pages"_s);

    // Page 1: the order lines or their summary, and the chart of the customer's months.
    auto* first = new QWidget(pages_);
    auto* fl = new QVBoxLayout(first);
    auto* bar = new QHBoxLayout;
    ledger_ = new QRadioButton(u"流水帐"_s, first);
    ledger_->setObjectName(u"ledgerRadio"_s);
    summary_ = new QRadioButton(u"按商品名称汇总"_s, first);
    summary_->setObjectName(u"summaryRadio"_s);
    ledger_->setChecked(true);
    QPushButton* exportButton = makeButton(u"导出"_s, u"exportButton"_s, first);
    bar->addWidget(ledger_);
    bar->addWidget(summary_);
    // The ledger grid is index 0 and the summary grid index 1; showSummary switches between them
    // by these indexes, so the order of addWidget matters.
    orderStack_ = new QStackedWidget(first);
    orderStack_->addWidget(listWidget(List::Orders, u"订水记录"_s, orderStack_));
    orderStack_->addWidget(listWidget(List::OrderSummary, u"订水记录汇总"_s, orderStack_));
    // The summary's print button is kept so that showCustomer can hide it until the summary has
    // been loaded.
    printSummary_ = view(List::OrderSummary).print;
    bar->addStretch();
    bar->addWidget(exportButton);
    ordersFooter_ = new QLabel(first);
    ordersFooter_->setObjectName(u"ordersFooter"_s);
    ordersFooter_->setWordWrap(true);
    ordersFooter_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    fl->addLayout(bar);
    fl->addWidget(orderStack_, 1);
    fl->addWidget(ordersFooter_);
    pages_->addTab(first, u"历史订水记录"_s);

    // Each call adds one top-level page with a sub-tab per list. The page order must follow
    // tracking::pages(), because loadPage looks a tab index up in it directly.
    auto tabbed = [this](const QString& title, const QList<QPair<List, QString>>& lists) {
        auto* tabs = new QTabWidget(pages_);
        for (const auto& [list, suffix] : lists)
            tabs->addTab(listWidget(list, suffix, tabs), suffix);
        pages_->addTab(tabs, title);
    };
    tabbed(u"水票剩余及购买记录"_s, {{List::TicketPurchases, u"购买水票记录"_s},
                                      {List::TicketBalances, u"水票剩余情况"_s},
                                      {List::TicketReturns, u"退水票记录"_s}});
    tabbed(u"租桶及回收记录"_s, {{List::Rentals, u"租桶总帐"_s},
                                  {List::RentalLog, u"租桶流水帐"_s},
                                  {List::RentalReturns, u"回收桶流水帐"_s}});
    tabbed(u"借桶及还桶记录"_s, {{List::Loans, u"借桶总帐"_s},
                                  {List::LoanLog, u"借桶流水帐"_s},
                                  {List::LoanReturns, u"还桶流水帐"_s}});
    tabbed(u"饮水机购买记录"_s, {{List::DispenserPurchases, u"饮水机购买记录"_s}});
    tabbed(u"饮水机租借及归还记录"_s, {{List::Placements, u"饮水机租借总帐"_s},
                                        {List::PlacementLog, u"饮水机租借流水帐"_s},
                                        {List::DispenserReturns, u"饮水机归还流水帐"_s},
                                        {List::Cleanings, u"饮水机清洗记录"_s}});
    tabbed(u"水卡详细情况"_s, {{List::CardBalances, u"水卡剩余"_s}, {List::CardTopUps, u"水卡续费记录"_s}});
    tabbed(u"预付款及还款记录"_s, {{List::PrepaidLog, u"预付款流水帐"_s},
                                    {List::CreditMoney, u"签单还款记录"_s},
                                    {List::CreditTickets, u"签单还票记录"_s},
                                    {List::Points, u"积分兑换记录"_s}});
    // loadPage treats any index at or past tracking::pages().size() as this page, so it must stay
    // after all the list pages.
    auto* trend = new QWidget(pages_);
    trend->setObjectName(u"trendPage"_s);
    trendPage_ = new QVBoxLayout(trend);
    pages_->addTab(trend, u"订水走势图"_s);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(head);
    layout->addWidget(when);
    layout->addWidget(pages_, 1);
    resize(1000, 700);

    (gByPeriod ? period_ : all_)->setChecked(true);
    connect(period_, &QRadioButton::toggled, this, [](bool on) { gByPeriod = on; });
    connect(queryButton, &QPushButton::clicked, this, &CustomerTrackingWindow::query);
    // Bringing a page to the front rereads its lists, so each visit shows fresh rows.
    connect(pages_, &QTabWidget::currentChanged, this, &CustomerTrackingWindow::loadPage);
    // Only summary_ is connected: the two radios share a parent and exclude each other, so
    // checking ledger_ unchecks summary_ and calls showSummary(false).
    connect(summary_, &QRadioButton::toggled, this, &CustomerTrackingWindow::showSummary);
    connect(exportButton, &QPushButton::clicked, this, &CustomerTrackingWindow::exportOrders);
}

// The ListView structs made in listWidget are deleted here; their widgets belong to their Qt
// parents.
CustomerTrackingWindow::~CustomerTrackingWindow() { qDeleteAll(views_); }

QWidget* CustomerTrackingWindow::listWidget(List list, const QString& suffix, QWidget* parent)
{
    // The grid's object name carries the enum's number, e.g. list0 for Orders and list21 for
    // Cleanings.
    auto* v = new ListView{list, suffix, Grid(parent, columns(list), u"list%1"_s.arg(int(list))), nullptr};
    views_ << v;
    auto* w = new QWidget(parent);
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(2, 2, 2, 2);
    v->print = makeButton(u"打印"_s, u"print%1"_s.arg(int(list)), w);
    auto* bar = new QHBoxLayout;
    bar->addStretch();
    bar->addWidget(v->print);
    l->addLayout(bar);
    // The grid's view is moved into the wrapper widget so that it goes with that page.
    v->grid.view->setParent(w);
    l->addWidget(v->grid.view, 1);
    // The list is captured by value, so each print button prints its own grid.
    connect(v->print, &QPushButton::clicked, this, [this, list] { printList(list); });
    return w;
}

// Linear search over views_; a list that was never given a widget ends the program through qFatal
// instead of returning a bad reference.
CustomerTrackingWindow::ListView& CustomerTrackingWindow::view(List list)
{
    for (ListView* v : views_)
        if (v->list == list)
            return *v;
    qFatal("no list %d", int(list));
}

const CustomerTrackingWindow::ListView& CustomerTrackingWindow::view(List list) const
{
    return const_cast<CustomerTrackingWindow*>(this)->view(list);
}

const RowSet& CustomerTrackingWindow::rows(List list) const { return view(list).grid.model->rows(); }

// Both dates are read even while "全部记录" is checked; the all flag carries that choice.
tracking::Period CustomerTrackingWindow::period() const { return {all_->isChecked(), from_->date(), to_->date()}; }

void CustomerTrackingWindow::showCustomer(qint64 customerId)
{
    customerId_ = customerId;
    {
        // Blocking keeps the switch to page 0 from firing loadPage, which would read the orders by
        // period before the header and dates are set.
        const QSignalBlocker block(pages_);
        pages_->setCurrentIndex(0);
    }
    from_->setDate(Clock::instance().today());
    to_->setDate(Clock::instance().today());
    // Emptying every grid keeps an earlier customer's rows from showing under the new header.
    for (ListView* v : views_)
        v->grid.setRows({});
    tracking::Header h;
    readOrReport([&] { h = tracking::header(db_, customerId); });
    customerName_ = h.name;
    const QStringList values = {h.name,
                                h.phone,
                                h.address,
                                QString::number(h.orderCount),
                                h.orderQuantity.toString(),
                                h.lastOrder,
                                QString::number(h.owedBuckets),
                                h.signedCount.toString()};
    for (int i = 0; i < header_.size(); ++i) {
        header_.at(i)->setText(values.at(i));
        header_.at(i)->setToolTip(values.at(i));
    }
    // " - name" is added to the title only when the header has a name.
    setWindowTitle(u"客户追踪"_s + (h.name.isEmpty() ? QString() : u" - "_s + h.name));
    // Every order line, whatever the period: the period applies once "查询" is pressed.
    load(List::Orders, false);
    // If the summary was checked, this already calls showSummary(false); the explicit call covers
    // the case where the ledger was checked already.
    ledger_->setChecked(true);
    showSummary(false);
    // The summary's print button stays hidden until the summary is read for this customer.
    printSummary_->setVisible(false);
}

void CustomerTrackingWindow::load(List list, bool byPeriod) { load(QList<List>{list}, byPeriod); }

void CustomerTrackingWindow::load(const QList<List>& lists, bool byPeriod)
{
    // With byPeriod false the whole history is read whatever radio is checked.
    tracking::Period p = period();
    if (!byPeriod)
        p.all = true;
    QList<RowSet> read;
    // If the read reports failure, no grid and no footer changes.
    if (!readOrReport([&] { read = tracking::rows(db_, customerId_, lists, p); }))
        return;
    for (qsizetype i = 0; i < lists.size(); ++i) {
        // Only the order lines set the footer; the summary and the other lists leave it as it was.
        if (lists.at(i) == List::Orders) {
            const tracking::OrderTotals t = tracking::orderTotals(read.at(i));
            ordersFooter_->setText(u"数量：%1   实付货款：%2   实付票数：%3   %4"_s.arg(
                t.quantity.toString(), t.paid.toString(2), t.tickets.toString(), tracking::averageText(t)));
        }
        // read[i] is moved into the grid of lists[i], so the rows must come back one RowSet per
        // list in the order asked.
        view(lists.at(i)).grid.setRows(std::move(read[i]));
    }
}

void CustomerTrackingWindow::loadPage(int page)
{
    if (customerId_ == 0)
        return;
    // Page 0 rereads only the order lines by period; the summary is read when its radio is
    // checked.
    if (page == 0) {
        load(List::Orders);
        return;
    }
    // The chart reads monthly quantities over all order lines, whatever the period, and replaces
    // the previous chart.
    if (page >= tracking::pages().size()) {
        QList<QPair<QString, Money>> months;
        readOrReport([&] { months = tracking::quantityByMonth(db_, customerId_); });
        // Both the chart widget and its layout item are deleted, so repeated visits do not pile up
        // charts.
        while (QLayoutItem* item = trendPage_->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        trendPage_->addWidget(makeTrendChart(customerName_ + u"各月订水数量"_s, months, this));
        return;
    }
    // A page's lists in one read.
    load(tracking::pages().at(page));
}

// On page 0 only the order lines are reread, even while the summary is shown.
void CustomerTrackingWindow::query() { loadPage(pages_->currentIndex()); }

void CustomerTrackingWindow::showSummary(bool summary)
{
    // The summary is reread by the current period each time it is shown; switching back to the
    // ledger shows its last rows without a read.
    if (summary) {
        load(List::OrderSummary);
        printSummary_->setVisible(true);
    }
    orderStack_->setCurrentIndex(summary ? 1 : 0);
}

void CustomerTrackingWindow::printList(List list)
{
    // The period text of the print: "全部时间", or the two ISO dates joined by a dash.
    const QString when = all_->isChecked()
                             ? u"全部时间"_s
                             : dates::isoDate(from_->date()) + u"-"_s + dates::isoDate(to_->date());
    const ListView& v = view(list);
    // Prints the model's rows, while exportOrders goes through the grid's sort proxy.
    print::previewList(this, customerName_ + v.suffix, when, printColumns(list), v.grid.model->rows());
}

void CustomerTrackingWindow::exportOrders()
{
    ExportOptions sheet;
    sheet.title = u"客户资料"_s;
    sheet.dropLast = 1;
    sheet.textColumns = {1};
    // Always the order ledger, even while the summary is in front.
    exportGrid(this, view(List::Orders).grid.sort->proxy(), sheet);
}

void openCustomerTracking(QWidget* parent, const QString& customerId, QSqlDatabase db)
{
    bool ok = false;
    // The text is trimmed and must parse as a positive integer: " 42 " gives 42, while "", "abc"
    // or "0" bring the warning.
    const qint64 id = customerId.trimmed().toLongLong(&ok);
    if (!ok || id <= 0) {
        Prompter::instance().warn(u"没有选择任何客户！！"_s);
        return;
    }
    // exec() blocks until the dialog closes, so each opening builds a fresh window; only gByPeriod
    // carries over between openings.
    CustomerTrackingWindow window(db, parent);
    window.showCustomer(id);
    window.setWindowState(Qt::WindowMaximized);
    window.exec();
}

}  // namespace wd::customers
