/*
 * Dialogs for signed credit, built on SignedCreditService. The query dialog filters by customer
 * and dates and fills two grids that can be ticked: signed lines and ticket sales on credit. It
 * keeps the rows it loaded for printing and for opening the repayment dialogs, and queries again
 * when one of them closes. The repayment dialog lists the ticked lines and lets the user choose
 * money or tickets, rebuilding the summary with summarize each time. Its confirm runs
 * repayRefusal, asks the question, then calls repay. Further dialogs repay one ticket sale, show
 * the per-customer summary, and list either repayment history.
 */
#include "finance/signedcreditforms.h"

#include "books/counts.h"
#include "data/clock.h"
#include "data/dates.h"
#include "data/session.h"
#include "print/listreport.h"
#include "ui/deskkeys.h"
#include "ui/formkit.h"
#include "ui/gridexport.h"
#include "ui/navigator.h"
#include "ui/prompter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace wd::finance {

using namespace Qt::StringLiterals;

namespace {

// A read-only grid that selects one whole row at a time; the first-column checkboxes that fill
// adds are toggled through the check state, not through editing.
QTableWidget* makeTable(QWidget* parent, const QString& objectName)
{
    auto* t = new QTableWidget(parent);
    t->setObjectName(objectName);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->horizontalHeader()->setStretchLastSection(true);
    return t;
}

// Doubles are shown through Money so amounts get its formatting; every other value shows its plain
// string form.
QString cellText(const QVariant& v)
{
    if (v.typeId() == QMetaType::Double)
        return Money::fromDb(v).toString();
    return v.toString();
}

// The rows into the table, every column of the rows; the first column ticks when checkable.
void fill(QTableWidget* t, const RowSet& rows, bool checkable)
{
    // clear() also drops the header labels, so the column count and headers are set again on every
    // fill.
    t->clear();
    t->setColumnCount(rows.columnCount());
    t->setHorizontalHeaderLabels(rows.columnNames());
    t->setRowCount(rows.count());
    for (int r = 0; r < rows.count(); ++r) {
        for (int c = 0; c < rows.columnCount(); ++c) {
            auto* item = new QTableWidgetItem(cellText(rows.value(r, c)));
            // Only column 0 gets a checkbox, and tickedRows reads ticks back from that same
            // column.
            if (c == 0 && checkable) {
                item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                item->setCheckState(Qt::Unchecked);
            }
            t->setItem(r, c, item);
        }
    }
}

// Returns the row numbers whose first-column item is checked; rows with no item in column 0 are
// skipped.
QList<int> tickedRows(const QTableWidget* t)
{
    QList<int> rows;
    for (int r = 0; r < t->rowCount(); ++r)
        if (t->item(r, 0) && t->item(r, 0)->checkState() == Qt::Checked)
            rows << r;
    return rows;
}

}  // namespace

// ---------------------------------------------------------------- the query

SignedCreditQueryForm::SignedCreditQueryForm(QSqlDatabase db, QWidget* parent)
    : QDialog(parent), db_(db), service_(db)
{
    setObjectName(u"Tqiandan_chaxun"_s);
    setWindowTitle(u"签单查询"_s);

    auto* filter = new QGroupBox(u"查询条件"_s, this);
    auto* fl = new QGridLayout(filter);
    name_ = new QLineEdit(filter);
    name_->setObjectName(u"customerNameField"_s);
    from_ = makeDateEdit(u"fromDate"_s, filter);
    to_ = makeDateEdit(u"toDate"_s, filter);
    fl->addWidget(new QLabel(u"客户名称"_s, filter), 0, 0);
    fl->addWidget(name_, 0, 1);
    fl->addWidget(new QLabel(u"时间从"_s, filter), 0, 2);
    fl->addWidget(from_, 0, 3);
    fl->addWidget(new QLabel(u"到"_s, filter), 0, 4);
    fl->addWidget(to_, 0, 5);
    auto* queryButton = makeButton(u"查询"_s, u"queryButton"_s, filter);
    auto* printButton = makeButton(u"打印"_s, u"printButton"_s, filter);
    auto* repayButton = makeButton(u"还款或还票"_s, u"repayButton"_s, filter);
    auto* summaryButton = makeButton(u"签单汇总"_s, u"summaryButton"_s, filter);
    auto* exportButton = makeButton(u"导出到EXCEL"_s, u"exportButton"_s, filter);
    auto* bl = new QHBoxLayout;
    for (QPushButton* b : {queryButton, printButton, repayButton, summaryButton, exportButton})
        bl->addWidget(b);
    bl->addStretch();
    fl->addLayout(bl, 1, 0, 1, 6);

    auto* totals = new QGroupBox(u"合计："_s, this);
    auto* tl = new QHBoxLayout(totals);
    buckets_ = new QLabel(u"0"_s, totals);
    buckets_->setObjectName(u"bucketsTotal"_s);
    due_ = new QLabel(u"0.00"_s, totals);
    due_->setObjectName(u"dueTotal"_s);
    tl->addWidget(new QLabel(u"签单桶数合计："_s, totals));
    tl->addWidget(buckets_);
    tl->addSpacing(24);
    tl->addWidget(new QLabel(u"应收货款合计："_s, totals));
    tl->addWidget(due_);
    tl->addStretch();

    // Two pages; repay and exportPage each act on whichever page is current.
    pages_ = new QTabWidget(this);
    orders_ = makeTable(pages_, u"orderGrid"_s);
    sales_ = makeTable(pages_, u"ticketSaleGrid"_s);
    pages_->addTab(orders_, u"订水签单"_s);
    pages_->addTab(sales_, u"水票销售签单"_s);

    auto* main = new QVBoxLayout(this);
    main->addWidget(filter);
    main->addWidget(totals);
    main->addWidget(pages_, 1);
    resizeWithinScreen(this, 960, 600);

    // Pressing Enter in the dialog runs the query.
    queryButton->setDefault(true);
    // Typing in the name field drops any customer number set by showCustomer, so the next query
    // filters by name.
    connect(name_, &QLineEdit::textEdited, this, [this] { customerId_ = 0; });
    connect(queryButton, &QPushButton::clicked, this, &SignedCreditQueryForm::query);
    connect(printButton, &QPushButton::clicked, this, &SignedCreditQueryForm::printList);
    connect(repayButton, &QPushButton::clicked, this, &SignedCreditQueryForm::repay);
    connect(summaryButton, &QPushButton::clicked, this, &SignedCreditQueryForm::showSummary);
    connect(exportButton, &QPushButton::clicked, this, &SignedCreditQueryForm::exportPage);
}

// Clears both the customer number and the name, and sets both dates to today.
void SignedCreditQueryForm::prepare()
{
    customerId_ = 0;
    name_->clear();
    from_->setDate(Clock::instance().now().date());
    to_->setDate(Clock::instance().now().date());
}

// Opens on one customer. If no name is given, it is read from 客户资料 by id, for display only. The
// range runs from 1825 days before today to tomorrow, and the query runs at once.
void SignedCreditQueryForm::showCustomer(qint64 customerId, const QString& name)
{
    customerId_ = customerId;
    QString shown = name;
    if (shown.isEmpty())
        readOrReport([&] {
            shown = sqlScalar(db_, u"select 客户姓名 from 客户资料 where id=:id"_s, {{u"id"_s, customerId}}).toString();
        });
    name_->setText(shown);
    const QDate now = Clock::instance().now().date();
    from_->setDate(now.addDays(-1825));
    to_->setDate(now.addDays(1));
    query();
}

void SignedCreditQueryForm::query()
{
    // customerId_ takes precedence over the typed name, because byCustomer tests the number first.
    const CreditFilter f{customerId_, name_->text(), from_->date(), to_->date()};
    readOrReport([&] {
        const CreditTotals t = service_.totals(f);
        buckets_->setText(QString::number(t.buckets));
        due_->setText(t.due.toString(2));
        orderRows_ = service_.signedLines(f);
        saleRows_ = service_.ticketSalesOnCredit(f);
    });
    // Both grids are filled from orderRows_ and saleRows_, the same members printList and repay
    // read, so all three see the same rows.
    fill(orders_, orderRows_, true);
    fill(sales_, saleRows_, true);
}

void SignedCreditQueryForm::repay()
{
    // On the orders page, ids are read from the first cell of each ticked row and reloaded through
    // linesFor, so the repayment dialog starts from current database values.
    if (pages_->currentWidget() == orders_) {
        QList<qint64> ids;
        for (int r : tickedRows(orders_))
            ids << orders_->item(r, 0)->text().toLongLong();
        if (ids.isEmpty()) {
            Prompter::instance().warn(QString::fromUtf8(kNothingTicked));
            return;
        }
        QList<SignedLine> lines;
        if (!readOrReport([&] { lines = service_.linesFor(ids); }))
            return;
        RepaymentForm form(db_, lines, this);
        form.exec();
    } else {
        // On the sales page, at least one tick is required, and the sale opened is the grid's
        // current row, whose index is also used to pick the record from saleRows_.
        if (tickedRows(sales_).isEmpty()) {
            Prompter::instance().warn(QString::fromUtf8(kNoTicketSaleTicked));
            return;
        }
        const int row = sales_->currentRow();
        // currentRow returns -1 when no row is current; the upper bound is checked because the
        // grid index is used directly as the record index.
        if (row < 0 || row >= saleRows_.count()) {
            Prompter::instance().warn(QString::fromUtf8(kChooseOneRecord));
            return;
        }
        TicketSaleRepaymentForm form(db_, saleRows_.record(row), this);
        form.exec();
    }
    // Queries again however the dialog closed, so the totals and grids show any repayment that was
    // saved.
    query();
}

// Prints orderRows_ and the totals as they were last queried; only the date caption is read from
// the date fields at print time.
void SignedCreditQueryForm::printList()
{
    print::previewList(this, u"签单报表"_s,
                       u"时间从"_s + dates::isoDate(from_->date()) + u"至"_s + dates::isoDate(to_->date()),
                       {{u"客户姓名"_s}, {u"购物日期"_s}, {u"产品名称"_s}, {u"签单数"_s, u"数量"_s, true},
                        {u"配送工"_s}, {u"签单人姓名"_s}, {u"应付货款"_s, u"应收合计"_s, true}},
                       orderRows_, {u"签单桶数："_s + buckets_->text() + u"元，应收货款："_s + due_->text() + u"元"_s});
}

void SignedCreditQueryForm::exportPage()
{
    ExportOptions o;
    o.title = u"签单资料"_s;
    o.dropLast = 1;
    // Exports the model of whichever page is showing.
    exportGrid(this, (pages_->currentWidget() == orders_ ? orders_ : sales_)->model(), o);
}

void SignedCreditQueryForm::showSummary()
{
    CreditSummaryForm form(db_, this);
    form.exec();
}

// ---------------------------------------------------------------- the repayment

RepaymentForm::RepaymentForm(QSqlDatabase db, QList<SignedLine> lines, QWidget* parent)
    : QDialog(parent), db_(db), service_(db), lines_(std::move(lines))
{
    setObjectName(u"TFhuankuan_huanpiao"_s);
    setWindowTitle(u"还款或还票"_s);

    // Filled once from lines_ and never changed afterwards; the mode and the quantities live in
    // other widgets.
    auto* list = makeTable(this, u"lineGrid"_s);
    list->setColumnCount(6);
    list->setHorizontalHeaderLabels({u"行号"_s, u"客户姓名"_s, u"产品名称"_s, u"签单数"_s, u"销售单价"_s, u"客户编号"_s});
    list->setRowCount(int(lines_.size()));
    for (int r = 0; r < lines_.size(); ++r) {
        const SignedLine& l = lines_.at(r);
        const QStringList cells = {QString::number(l.id), l.customerName, l.product, QString::number(l.owed),
                                   l.unitPrice.toString(2), QString::number(l.customerId)};
        for (int c = 0; c < cells.size(); ++c)
            list->setItem(r, c, new QTableWidgetItem(cells.at(c)));
    }

    auto* modeBox = new QGroupBox(u"还款方式"_s, this);
    auto* ml = new QHBoxLayout(modeBox);
    money_ = new QRadioButton(u"还款"_s, modeBox);
    money_->setObjectName(u"moneyRadio"_s);
    tickets_ = new QRadioButton(u"还票"_s, modeBox);
    tickets_->setObjectName(u"ticketsRadio"_s);
    ml->addWidget(money_);
    ml->addWidget(tickets_);
    ml->addStretch();

    auto* summaryBox = new QGroupBox(u"归还合计"_s, this);
    auto* sl = new QVBoxLayout(summaryBox);
    summary_ = makeTable(summaryBox, u"summaryGrid"_s);
    sl->addWidget(summary_);

    single_ = new QWidget(this);
    auto* one = new QHBoxLayout(single_);
    one->setContentsMargins(0, 0, 0, 0);
    count_ = new QLineEdit(single_);
    count_->setObjectName(u"countField"_s);
    amount_ = new QLineEdit(single_);
    amount_->setObjectName(u"amountField"_s);
    amountLabel_ = new QLabel(u"合计"_s, single_);
    amountUnit_ = new QLabel(u"元"_s, single_);
    auto* countLabel = new QLabel(u"归还部分"_s, single_);
    countLabel->setBuddy(count_);
    amountLabel_->setBuddy(amount_);
    for (QWidget* w : std::initializer_list<QWidget*>{countLabel, count_, new QLabel(u"桶"_s, single_), amountLabel_, amount_, amountUnit_})
        one->addWidget(w);
    one->addStretch();

    trackingBox_ = new QGroupBox(u"水票跟踪"_s, this);
    auto* tl = new QGridLayout(trackingBox_);
    tracking_ = new QCheckBox(u"水票跟踪"_s, trackingBox_);
    tracking_->setObjectName(u"trackingCheck"_s);
    prefix_ = new QLineEdit(trackingBox_);
    prefix_->setObjectName(u"prefixField"_s);
    first_ = new QLineEdit(trackingBox_);
    first_->setObjectName(u"fromField"_s);
    last_ = new QLineEdit(trackingBox_);
    last_->setObjectName(u"toField"_s);
    auto* add = makeButton(u"添加"_s, u"addButton"_s, trackingBox_);
    auto* remove = makeButton(u"删除"_s, u"removeButton"_s, trackingBox_);
    numbers_ = new QListWidget(trackingBox_);
    numbers_->setObjectName(u"ticketList"_s);
    numbers_->setMaximumHeight(80);
    tl->addWidget(tracking_, 0, 0);
    tl->addWidget(new QLabel(u"前缀"_s, trackingBox_), 0, 1);
    tl->addWidget(prefix_, 0, 2);
    tl->addWidget(new QLabel(u"从"_s, trackingBox_), 0, 3);
    tl->addWidget(first_, 0, 4);
    tl->addWidget(new QLabel(u"到"_s, trackingBox_), 0, 5);
    tl->addWidget(last_, 0, 6);
    tl->addWidget(add, 0, 7);
    tl->addWidget(remove, 0, 8);
    tl->addWidget(numbers_, 1, 0, 1, 9);

    auto* confirm = makeButton(u"确定"_s, u"confirmButton"_s, this);
    auto* cancel = makeButton(u"取消"_s, u"cancelButton"_s, this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(single_);
    buttons->addStretch();
    buttons->addWidget(confirm);
    buttons->addWidget(cancel);

    auto* main = new QVBoxLayout(this);
    main->addWidget(list, 2);
    main->addWidget(modeBox);
    main->addWidget(summaryBox, 1);
    main->addWidget(trackingBox_);
    main->addLayout(buttons);
    resizeWithinScreen(this, 860, 640);

    // The count and amount fields appear only for a single line, matching repayRefusal and repay,
    // which read them only then. Tracking stays hidden until ticket mode is chosen.
    single_->setVisible(lines_.size() == 1);
    trackingBox_->setVisible(false);
    confirm->setDefault(true);
    askBeforeDiscarding(this);
    // No mode is chosen when the dialog opens; confirm refuses while mode_ is empty.
    connect(money_, &QRadioButton::clicked, this, [this] { chooseMode(RepayMode::Money); });
    connect(tickets_, &QRadioButton::clicked, this, [this] { chooseMode(RepayMode::Tickets); });
    connect(add, &QPushButton::clicked, this, &RepaymentForm::addTickets);
    // With no current item, currentItem() returns null and deleting it does nothing.
    connect(remove, &QPushButton::clicked, this, [this] { delete numbers_->currentItem(); });
    connect(confirm, &QPushButton::clicked, this, &RepaymentForm::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Sets both radio buttons so the shown choice always matches mode_, and shows the amount widgets
// or the tracking box according to the mode. The summary grid is rebuilt, with 5 columns in money
// mode and 4 in ticket mode.
void RepaymentForm::chooseMode(RepayMode mode)
{
    mode_ = mode;
    const bool money = mode == RepayMode::Money;
    money_->setChecked(money);
    tickets_->setChecked(!money);
    amountLabel_->setVisible(money);
    amount_->setVisible(money);
    amountUnit_->setVisible(money);
    trackingBox_->setVisible(!money);
    const QList<RepaySummaryRow> rows = SignedCreditService::summarize(lines_, mode);
    summary_->clear();
    summary_->setColumnCount(money ? 5 : 4);
    QStringList titles = {u"产品名称"_s, u"客户编号"_s, u"客户名称"_s, u"数量"_s};
    if (money)
        titles << u"金额"_s;
    summary_->setHorizontalHeaderLabels(titles);
    summary_->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        const RepaySummaryRow& s = rows.at(r);
        QStringList cells = {s.product, QString::number(s.customerId), s.customerName, QString::number(s.count)};
        if (money)
            cells << s.amount.toString(2);
        for (int c = 0; c < cells.size(); ++c)
            summary_->setItem(r, c, new QTableWidgetItem(cells.at(c)));
    }
    // For a single line, the fields are reset to the full owed quantity and value; for example,
    // owed 3 at 5.00 gives 3 and 15.00. Switching mode therefore discards whatever was typed.
    if (lines_.size() == 1) {
        count_->setText(QString::number(rows.isEmpty() ? 0 : rows.first().count));
        amount_->setText(rows.isEmpty() ? QString() : rows.first().amount.toString(2));
    }
}

// Adds every number from the first to the last, inclusive: the trimmed prefix followed by the
// number, zero-padded to the width typed in the "from" field. For example, prefix A with 0098 to
// 0101 gives A0098, A0099, A0100 and A0101. Numbers already in the list are skipped.
void RepaymentForm::addTickets()
{
    const auto a = books::parseCount(first_->text());
    const auto b = books::parseCount(last_->text());
    // A typing slip such as 1..10000000 must not fill the list for minutes.
    if (!a || !b || *a > *b || *b - *a >= 1000) {
        Prompter::instance().warn(u"水票号码范围不正确！！"_s);
        return;
    }
    const int width = int(first_->text().trimmed().size());
    for (qint64 n = *a; n <= *b; ++n) {
        const QString number = prefix_->text().trimmed() + u"%1"_s.arg(n, width, 10, QLatin1Char('0'));
        if (numbers_->findItems(number, Qt::MatchExactly).isEmpty())
            numbers_->addItem(number);
    }
}

void RepaymentForm::confirm()
{
    // Ticket numbers are collected only in ticket mode with tracking ticked. The value_or default
    // only fills the struct, because the empty-mode check below returns before the struct is used.
    RepayInput in;
    in.lines = lines_;
    in.mode = mode_.value_or(RepayMode::Money);
    in.count = count_->text();
    in.amount = amount_->text();
    in.tracking = mode_ == RepayMode::Tickets && tracking_->isChecked();
    for (int i = 0; in.tracking && i < numbers_->count(); ++i)
        in.ticketNumbers << numbers_->item(i)->text();
    if (!mode_) {
        Prompter::instance().warn(QString::fromUtf8(kDataIncomplete));
        return;
    }
    if (const QString m = service_.repayRefusal(in); !m.isEmpty()) {
        // For an "empty field" message, the field it names is set to 0 before the warning: the
        // amount field for the amount message, the count field otherwise.
        if (m.startsWith(u"请填写左下角"_s))
            (m.endsWith(u"还款金额"_s) ? amount_ : count_)->setText(u"0"_s);
        Prompter::instance().warn(m);
        return;
    }
    // The question is asked only after every check passes, and repay checks the lines again inside
    // its transaction.
    if (!Prompter::instance().confirm(QString::fromUtf8(kRepayQuestion), Session::current().confirmCaption()))
        return;
    const Status r = service_.repay(in);
    if (!r) {
        Prompter::instance().warn(r.message);
        return;
    }
    // Marks the dialog saved, which pairs with askBeforeDiscarding in the constructor, then
    // announces the change to orders and closes as accepted.
    markSaved(this);
    Navigator::instance().notifyOrdersChanged();
    accept();
}

// ---------------------------------------------------------------- ticket-sale repayment

TicketSaleRepaymentForm::TicketSaleRepaymentForm(QSqlDatabase db, const QSqlRecord& sale, QWidget* parent)
    : QDialog(parent), db_(db), saleId_(sale.value(u"id"_s).toLongLong())
{
    setObjectName(u"TFchengpi_huankuan"_s);
    setWindowTitle(u"还款"_s);
    // The amount field starts at due minus paid; for example, due 100.00 and paid 30.00 put 70.00
    // there. Only saleId_ is kept, and repayTicketSale reads due and paid again in its
    // transaction.
    const Money due = Money::fromDb(sale.value(u"应付货款"_s));
    const Money paid = Money::fromDb(sale.value(u"实付货款"_s));
    auto* g = new QGridLayout(this);
    const QList<std::pair<QString, QString>> shown = {{u"客户姓名："_s, sale.value(u"客户名称"_s).toString()},
                                                      {u"手工编码："_s, sale.value(u"手工编码"_s).toString()},
                                                      {u"应付合计："_s, due.toString(2)},
                                                      {u"已经支付："_s, paid.toString(2)},
                                                      {u"还应支付："_s, (due - paid).toString(2)}};
    int row = 0;
    for (const auto& [caption, value] : shown) {
        g->addWidget(new QLabel(caption, this), row, 0);
        g->addWidget(new QLabel(value, this), row++, 1);
    }
    amount_ = new QLineEdit((due - paid).toString(2), this);
    amount_->setObjectName(u"amountField"_s);
    g->addWidget(new QLabel(u"本次支付："_s, this), row, 0);
    g->addWidget(amount_, row++, 1);
    auto* confirm = makeButton(u"确定"_s, u"confirmButton"_s, this);
    auto* cancel = makeButton(u"取消"_s, u"cancelButton"_s, this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(confirm);
    buttons->addWidget(cancel);
    g->addLayout(buttons, row, 0, 1, 2);
    confirm->setDefault(true);
    askBeforeDiscarding(this);
    connect(confirm, &QPushButton::clicked, this, &TicketSaleRepaymentForm::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TicketSaleRepaymentForm::confirm()
{
    // On failure the dialog stays open with the amount exactly as typed.
    const Status r = SignedCreditService(db_).repayTicketSale(saleId_, amount_->text());
    if (!r) {
        Prompter::instance().warn(r.message);
        return;
    }
    markSaved(this);
    Prompter::instance().inform(QString::fromUtf8(kRepaidDone));
    accept();
}

// ---------------------------------------------------------------- summary

CreditSummaryForm::CreditSummaryForm(QSqlDatabase db, QWidget* parent) : QDialog(parent)
{
    setObjectName(u"TFqiandan_huizong"_s);
    setWindowTitle(u"签单汇总"_s);
    auto* table = makeTable(this, u"summaryGrid"_s);
    // Filled once, when the dialog is built, with no checkboxes and no way to refresh.
    readOrReport([&] { fill(table, SignedCreditService(db).summaryByCustomer(), false); });
    auto* close = makeButton(u"返回"_s, u"closeButton"_s, this);
    auto* main = new QVBoxLayout(this);
    main->addWidget(table, 1);
    main->addWidget(close, 0, Qt::AlignRight);
    resizeWithinScreen(this, 600, 480);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

// ---------------------------------------------------------------- histories

RepaymentHistoryForm::RepaymentHistoryForm(QSqlDatabase db, RepayMode mode, QWidget* parent)
    : QDialog(parent), db_(db), mode_(mode)
{
    // One class serves both histories: the mode picks the title, the object name, the service
    // query, and whether the export button or the note appears.
    const bool money = mode == RepayMode::Money;
    setObjectName(money ? u"TFhuankuan_chaxun"_s : u"TFhuanpiao_chaxun"_s);
    setWindowTitle(money ? u"还款查询"_s : u"还票查询"_s);
    auto* filter = new QHBoxLayout;
    byDate_ = new QCheckBox(u"还票时间从"_s, this);
    byDate_->setObjectName(u"dateCheck"_s);
    from_ = makeDateEdit(u"fromDate"_s, this);
    to_ = makeDateEdit(u"toDate"_s, this);
    byName_ = new QCheckBox(u"客户名称"_s, this);
    byName_->setObjectName(u"nameCheck"_s);
    name_ = new QComboBox(this);
    name_->setObjectName(u"nameBox"_s);
    name_->setEditable(true);
    keepComboWidth(name_, 12);
    // The names offered come from every customer in 客户资料; the box is editable, so any other name
    // can be typed.
    readOrReport([&] { name_->addItems(sqlColumn(db_, u"select distinct 客户姓名 from 客户资料 order by 客户姓名"_s)); });
    // Starts blank instead of on the first name in the list.
    name_->setCurrentText(QString());
    auto* queryButton = makeButton(u"查询"_s, u"queryButton"_s, this);
    for (QWidget* w : std::initializer_list<QWidget*>{byDate_, from_, new QLabel(u"到"_s, this), to_, byName_, name_, queryButton})
        filter->addWidget(w);
    QPushButton* exportButton = nullptr;
    if (money) {
        exportButton = makeButton(u"导出到EXCEL"_s, u"exportButton"_s, this);
        filter->addWidget(exportButton);
    }
    filter->addStretch();
    table_ = makeTable(this, u"historyGrid"_s);
    auto* main = new QVBoxLayout(this);
    main->addLayout(filter);
    main->addWidget(table_, 1);
    if (!money) {
        auto* note = new QLabel(u"名词解释：【还票】\r\n客户订水签单后用水票归还签单的记录"_s, this);
        note->setObjectName(u"noteLabel"_s);
        main->addWidget(note);
    }
    resizeWithinScreen(this, 820, 520);
    queryButton->setDefault(true);
    connect(queryButton, &QPushButton::clicked, this, &RepaymentHistoryForm::query);
    if (exportButton)
        connect(exportButton, &QPushButton::clicked, this, &RepaymentHistoryForm::exportRows);
}

// Sets both dates to today and leaves the two checkboxes unchanged.
void RepaymentHistoryForm::prepare()
{
    from_->setDate(Clock::instance().now().date());
    to_->setDate(Clock::instance().now().date());
}

// Shows today's repayments for all customers.
void RepaymentHistoryForm::showToday()
{
    prepare();
    byDate_->setChecked(true);
    byName_->setChecked(false);
    query();
}

void RepaymentHistoryForm::query()
{
    // An unchecked date filter stays nullopt, and an unchecked name filter passes a null QString;
    // history adds no condition for either.
    std::optional<std::pair<QDate, QDate>> dates;
    if (byDate_->isChecked())
        dates = std::pair{from_->date(), to_->date()};
    const QString name = byName_->isChecked() ? name_->currentText() : QString();
    SignedCreditService service(db_);
    readOrReport([&] {
        fill(table_, mode_ == RepayMode::Money ? service.moneyRepayments(dates, name) : service.ticketRepayments(dates, name),
             false);
    });
}

void RepaymentHistoryForm::exportRows()
{
    ExportOptions o;
    o.title = u"还款明细"_s;
    o.textColumns = {1};
    exportGrid(this, table_->model(), o);
}

}  // namespace wd::finance
