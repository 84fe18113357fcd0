/*
 * Provides the dialogs of the hand-kept ledger on top of wd::ledger. MoneyEntryForm adds or
 * changes one other-income or other-expense row, and CategoryListForm edits the name list that
 * form picks from. LedgerQueryWindow lists, totals, prints and exports the ledger, and opens the
 * entry form for new, changed or double-clicked rows. Reads that throw SqlError are shown with
 * reportError, and the Status of each write is shown with reportStatus. The query window keeps the
 * filter and total of its last run for printing, and requeries after each change or delete so the
 * grid follows the database.
 */
#include "finance/ledgerforms.h"

#include "data/clock.h"
#include "data/dates.h"
#include "data/session.h"
#include "ui/deskkeys.h"
#include "ui/gridexport.h"
#include "ui/headersort.h"
#include "ui/prompter.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace wd {

namespace {

// The entry form's handler box is made editable so a name outside the staff list can be typed; the
// query window's boxes only let the user pick.
QComboBox* comboBox(QWidget* parent, const QString& objectName, bool editable)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(objectName);
    box->setEditable(editable);
    keepComboWidth(box, 16);
    return box;
}

// Sums are shown with two decimals.
QString sumText(Money m) { return u"金额合计："_s + m.toString(2); }

}  // namespace

// ---- Other income and other expense

MoneyEntryForm::MoneyEntryForm(QSqlDatabase db, ledger::Side side, qint64 id, QWidget* parent)
    : QDialog(parent), db_(db), side_(side), id_(id)
{
    // One class serves both sides: side chooses the object name, the title, the amount placeholder
    // and which category list is loaded into the name box.
    const bool income = side == ledger::Side::Income;
    setObjectName(income ? u"Tfeiyong_dengji"_s : u"Tzhichu_dengji"_s);
    setWindowTitle(income ? u"其他收入登记"_s : u"其他支出登记"_s);
    name_ = comboBox(this, u"nameCombo"_s, false);
    amount_ = new QLineEdit(this);
    amount_->setObjectName(u"amountEdit"_s);
    // The expense hint asks for a negative number, but saveManual also turns a positive expense
    // negative, so either form of input works.
    amount_->setPlaceholderText(income ? QString() : u"支出请填写负数"_s);
    handler_ = comboBox(this, u"handlerCombo"_s, true);
    date_ = makeDateEdit(u"dateEdit"_s, this);
    remark_ = new QLineEdit(this);
    remark_->setObjectName(u"remarkEdit"_s);

    auto* form = new QFormLayout;
    form->addRow(u"资金类型"_s, name_);
    form->addRow(u"金额"_s, amount_);
    form->addRow(u"经手人"_s, handler_);
    form->addRow(u"时间"_s, date_);
    form->addRow(u"备注"_s, remark_);
    QPushButton* ok = makeButton(u"确定"_s, u"okButton"_s, this);
    ok->setAutoDefault(true);
    QPushButton* cancel = makeButton(u"取消"_s, u"cancelButton"_s, this);
    QPushButton* custom = makeButton(u"自定义"_s, u"customButton"_s, this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(custom);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    auto* enter = new EnterMoves(this);
    enter->add(amount_, handler_);
    enter->add(remark_, ok);
    connect(ok, &QPushButton::clicked, this, &MoneyEntryForm::save);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(custom, &QPushButton::clicked, this, &MoneyEntryForm::editCategories);

    loadNames();
    // No category is preselected, because loadNames had no earlier choice to keep while the box
    // was empty.
    name_->setCurrentIndex(-1);
    try {
        handler_->addItems(ledger::handlerNames(db_));
        // An index of -1 together with empty edit text leaves the editable handler box blank
        // instead of showing the first staff name.
        handler_->setCurrentIndex(-1);
        handler_->setEditText({});
        // With an id, the fields are filled from the stored row. If that row is gone, they stay
        // blank, and a later save is refused with the gone text.
        if (id_ != 0) {
            if (const auto row = ledger::loadRow(db_, id_)) {
                showComboText(name_, row->name);
                amount_->setText(row->amount.toString());
                showComboText(handler_, row->handler);
                // An unreadable stored date leaves the date edit at its default.
                if (row->date.isValid())
                    date_->setDate(row->date);
                remark_->setText(row->remark);
            }
        }
    } catch (const SqlError& e) {
        reportError(e.text());
    }
    askBeforeDiscarding(this);
}

void MoneyEntryForm::loadNames()
{
    // The chosen name is kept across the reload. If it was renamed or deleted, findText gives -1
    // and the box is left empty.
    const QString current = name_->currentText();
    name_->clear();
    try {
        name_->addItems(ledger::categories(db_, side_));
    } catch (const SqlError& e) {
        reportError(e.text());
    }
    name_->setCurrentIndex(name_->findText(current, Qt::MatchExactly));
}

void MoneyEntryForm::editCategories()
{
    CategoryListForm list(db_, side_, this);
    list.exec();
    // Reloading after the list dialog closes offers newly added or renamed categories at once.
    loadNames();
}

void MoneyEntryForm::save()
{
    const ledger::ManualEntry entry{name_->currentText(), amount_->text(), handler_->currentText(), date_->date(),
                                    remark_->text()};
    // On a refusal the form stays open with what was typed.
    if (!reportStatus(ledger::saveManual(db_, side_, entry, id_)))
        return;
    // Changing a row closes the form after one save. A new entry clears every field except the
    // date and stays open for the next row.
    if (id_ != 0) {
        Prompter::instance().inform(u"费用修改完毕！！"_s);
        accept();
        return;
    }
    name_->setCurrentIndex(-1);
    amount_->clear();
    handler_->setCurrentIndex(-1);
    handler_->setEditText({});
    remark_->clear();
    markSaved(this);
    Prompter::instance().inform(u"费用录入完毕！！"_s);
    name_->setFocus();
}

// ---- Category lists

CategoryListForm::CategoryListForm(QSqlDatabase db, ledger::Side side, QWidget* parent)
    : QDialog(parent), db_(db), side_(side)
{
    const bool income = side == ledger::Side::Income;
    setObjectName(income ? u"TFshouru_lb"_s : u"TFzhichu_lb"_s);
    setWindowTitle(income ? u"收入类别设置"_s : u"支出类别设置"_s);
    resize(320, 400);
    // The table has one column; each item's Qt::UserRole holds the category's rowid, or 0 for a
    // row added but not yet saved.
    table_ = new QTableWidget(0, 1, this);
    table_->setObjectName(u"grid"_s);
    table_->setHorizontalHeaderLabels({income ? u"收入类别"_s : u"支出类别"_s});
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    QPushButton* add = makeButton(u"新增"_s, u"addButton"_s, this);
    QPushButton* save = makeButton(u"保存"_s, u"saveButton"_s, this);
    QPushButton* del = makeButton(u"删除"_s, u"deleteButton"_s, this);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {add, save, del})
        buttons->addWidget(b);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(table_, 1);
    connect(add, &QPushButton::clicked, this, &CategoryListForm::appendRow);
    connect(save, &QPushButton::clicked, this, &CategoryListForm::saveRow);
    connect(del, &QPushButton::clicked, this, &CategoryListForm::deleteRow);
    reload();
}

void CategoryListForm::reload(qint64 select)
{
    // The table is rebuilt from the database each time; select names the rowid to make current
    // after the rebuild.
    table_->setRowCount(0);
    try {
        for (const auto& [rowid, name] : ledger::categoryRows(db_, side_)) {
            const int row = table_->rowCount();
            table_->insertRow(row);
            auto* item = new QTableWidgetItem(name);
            item->setData(Qt::UserRole, rowid);
            table_->setItem(row, 0, item);
            if (rowid == select)
                table_->setCurrentCell(row, 0);
        }
    } catch (const SqlError& e) {
        reportError(e.text());
    }
}

void CategoryListForm::appendRow()
{
    const int row = table_->rowCount();
    table_->insertRow(row);
    auto* item = new QTableWidgetItem;
    // Rowid 0 tells saveCategory to insert rather than rename.
    item->setData(Qt::UserRole, qint64(0));
    table_->setItem(row, 0, item);
    table_->setCurrentCell(row, 0);
    // The new cell opens for typing at once.
    table_->editItem(item);
}

void CategoryListForm::saveRow()
{
    QTableWidgetItem* item = table_->currentItem();
    if (!item)
        return;
    // A cell still being typed in hands its text over first.
    table_->setCurrentItem(nullptr);
    table_->setCurrentItem(item);
    qint64 rowid = 0;
    // On success the table is rebuilt and the saved row is selected by the rowid passed back; on a
    // refusal the typed text stays in the table.
    if (reportStatus(ledger::saveCategory(db_, side_, item->data(Qt::UserRole).toLongLong(), item->text(), &rowid)))
        reload(rowid);
}

void CategoryListForm::deleteRow()
{
    QTableWidgetItem* item = table_->currentItem();
    if (!item || table_->rowCount() == 0)
        return;
    if (!Prompter::instance().confirm(u"确实要删除吗？"_s, Session::current().confirmCaption()))
        return;
    const qint64 rowid = item->data(Qt::UserRole).toLongLong();
    // A row that was never saved exists only in the table, so a reload drops it without touching
    // the database. The confirmation is asked first in either case.
    if (rowid == 0 || reportStatus(ledger::deleteCategory(db_, side_, rowid)))
        reload();
}

// ---- Ledger query

LedgerQueryWindow::LedgerQueryWindow(QSqlDatabase db, QWidget* parent)
    : QDialog(parent),
      db_(db),
      grid_(this, {{u"编号"_s, u"编号"_s, RecordModel::Kind::Number},
                   {u"资金名称"_s, u"资金名称"_s},
                   {u"资金类型"_s, u"资金类型"_s},
                   {u"金额"_s, u"金额"_s, RecordModel::Kind::Money},
                   {u"经手人"_s, u"经手人"_s},
                   {u"时间"_s, u"时间"_s},
                   {u"录入类型"_s, u"录入类型"_s},
                   {u"单据编号"_s, u"单据编号"_s},
                   {u"开票行号"_s, u"开票id"_s},
                   {u"备注"_s, u"备注"_s}})
{
    setObjectName(u"Tfeiyong_chaxun"_s);
    setWindowTitle(u"收支明细查询"_s);
    resize(900, 600);

    auto* conditions = new QGroupBox(u"查询条件"_s, this);
    allKinds_ = new QRadioButton(u"全部类型"_s, conditions);
    allKinds_->setObjectName(u"allKindsRadio"_s);
    expense_ = new QRadioButton(u"支出"_s, conditions);
    expense_->setObjectName(u"expenseRadio"_s);
    income_ = new QRadioButton(u"收入"_s, conditions);
    income_->setObjectName(u"incomeRadio"_s);
    // 全部类型 is the default, and the button group makes the three type buttons exclusive.
    allKinds_->setChecked(true);
    auto* kinds = new QButtonGroup(conditions);
    for (QRadioButton* r : {allKinds_, expense_, income_})
        kinds->addButton(r);
    nameOn_ = new QCheckBox(u"资金名称"_s, conditions);
    nameOn_->setObjectName(u"nameCheck"_s);
    name_ = comboBox(conditions, u"nameCombo"_s, false);
    handlerOn_ = new QCheckBox(u"经手人"_s, conditions);
    handlerOn_->setObjectName(u"handlerCheck"_s);
    handler_ = comboBox(conditions, u"handlerCombo"_s, false);
    periodOn_ = new QCheckBox(u"时间从"_s, conditions);
    periodOn_->setObjectName(u"periodCheck"_s);
    from_ = makeDateEdit(u"fromDate"_s, conditions);
    to_ = makeDateEdit(u"toDate"_s, conditions);
    byNumber_ = new QRadioButton(u"单据编号"_s, conditions);
    byNumber_->setObjectName(u"byNumberRadio"_s);
    byEntry_ = new QRadioButton(u"录入顺序"_s, conditions);
    byEntry_->setObjectName(u"byEntryRadio"_s);
    byNumber_->setChecked(true);
    auto* order = new QButtonGroup(conditions);
    order->addButton(byNumber_);
    order->addButton(byEntry_);
    QPushButton* query = makeButton(u"查询"_s, u"queryButton"_s, conditions);
    QPushButton* print = makeButton(u"打印"_s, u"printButton"_s, conditions);
    QPushButton* exportButton = makeButton(u"导出到EXCEL"_s, u"exportButton"_s, conditions);

    auto* line1 = new QHBoxLayout;
    for (QRadioButton* r : {allKinds_, expense_, income_})
        line1->addWidget(r);
    line1->addSpacing(12);
    line1->addWidget(nameOn_);
    line1->addWidget(name_);
    line1->addSpacing(12);
    line1->addWidget(handlerOn_);
    line1->addWidget(handler_);
    line1->addStretch();
    auto* line2 = new QHBoxLayout;
    line2->addWidget(periodOn_);
    line2->addWidget(from_);
    line2->addWidget(new QLabel(u"到"_s, conditions));
    line2->addWidget(to_);
    line2->addSpacing(12);
    line2->addWidget(new QLabel(u"排序："_s, conditions));
    line2->addWidget(byNumber_);
    line2->addWidget(byEntry_);
    line2->addSpacing(12);
    line2->addWidget(query);
    line2->addWidget(print);
    line2->addWidget(exportButton);
    line2->addStretch();
    auto* conditionsLayout = new QVBoxLayout(conditions);
    conditionsLayout->addLayout(line1);
    conditionsLayout->addLayout(line2);

    auto* actions = new QGroupBox(u"操作"_s, this);
    QPushButton* add = makeButton(u"新建"_s, u"newButton"_s, actions);
    QPushButton* edit = makeButton(u"修改"_s, u"editButton"_s, actions);
    QPushButton* del = makeButton(u"删除"_s, u"deleteButton"_s, actions);
    QPushButton* exit = makeButton(u"退出"_s, u"exitButton"_s, actions);
    auto* actionsLayout = new QVBoxLayout(actions);
    for (QPushButton* b : {add, edit, del, exit})
        actionsLayout->addWidget(b);
    actionsLayout->addStretch();

    auto* top = new QHBoxLayout;
    top->addWidget(conditions, 1);
    top->addWidget(actions);
    // The sum label shows a default Money until the first query runs.
    sum_ = new QLabel(sumText({}), this);
    sum_->setObjectName(u"sumLabel"_s);
    sum_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(grid_.view, 1);
    layout->addWidget(sum_);

    // toggled fires for the button turned off as well as the one turned on; acting only when on is
    // true refills the names once per change.
    for (QRadioButton* r : {allKinds_, expense_, income_})
        connect(r, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                fillNames();
        });
    connect(query, &QPushButton::clicked, this, &LedgerQueryWindow::runQuery);
    connect(print, &QPushButton::clicked, this, &LedgerQueryWindow::printList);
    connect(exportButton, &QPushButton::clicked, this, &LedgerQueryWindow::exportList);
    connect(add, &QPushButton::clicked, this, &LedgerQueryWindow::newRow);
    connect(edit, &QPushButton::clicked, this, &LedgerQueryWindow::editRow);
    connect(del, &QPushButton::clicked, this, &LedgerQueryWindow::deleteRow);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    // Double-clicking a row does the same as 修改.
    connect(grid_.view, &QTableView::doubleClicked, this, &LedgerQueryWindow::editRow);

    fillNames();
    try {
        handler_->addItems(ledger::handlerNames(db_));
    } catch (const SqlError& e) {
        reportError(e.text());
    }
}

void LedgerQueryWindow::fillNames()
{
    // The names follow the type; choosing a type leaves the box empty.
    name_->clear();
    // With 全部类型, both lists are loaded, expense names first; a name that is in both lists then
    // appears twice.
    try {
        if (!income_->isChecked())
            name_->addItems(ledger::categories(db_, ledger::Side::Expense));
        if (!expense_->isChecked())
            name_->addItems(ledger::categories(db_, ledger::Side::Income));
    } catch (const SqlError& e) {
        reportError(e.text());
    }
    name_->setCurrentIndex(-1);
}

ledger::Filter LedgerQueryWindow::filter() const
{
    // An unticked condition leaves its optional empty, so whereOf adds nothing for it.
    ledger::Filter f;
    if (expense_->isChecked())
        f.kind = ledger::kindText(ledger::Side::Expense);
    else if (income_->isChecked())
        f.kind = ledger::kindText(ledger::Side::Income);
    if (nameOn_->isChecked())
        f.name = name_->currentText();
    if (handlerOn_->isChecked())
        f.handler = handler_->currentText();
    // Both dates are set together, which keeps Filter's both-or-neither rule.
    if (periodOn_->isChecked()) {
        f.from = from_->date();
        f.to = to_->date();
    }
    f.byEntryOrder = byEntry_->isChecked();
    return f;
}

void LedgerQueryWindow::showToday()
{
    // Ticks the period and sets both ends to the Clock's today, so the query covers that one whole
    // day.
    periodOn_->setChecked(true);
    from_->setDate(Clock::instance().today());
    to_->setDate(Clock::instance().today());
    runQuery();
}

void LedgerQueryWindow::runQuery()
{
    // The filter is kept so that printing uses the conditions of the rows shown, not whatever is
    // ticked when Print is pressed.
    queried_ = filter();
    try {
        // Rows and total are read by two statements with the same filter, and the grid is filled
        // only once both have succeeded.
        RowSet rows = ledger::query(db_, queried_);
        total_ = ledger::total(db_, queried_);
        grid_.setRows(std::move(rows));
    } catch (const SqlError& e) {
        // On an error the grid is emptied and the total reset, so no old figure stays beside an
        // empty list.
        total_ = {};
        grid_.setRows({});
        reportError(e.text());
    }
    sum_->setText(sumText(total_));
}

// Builds the printed page as HTML: a title, a period line only when both dates are set, six of the
// columns, and the sum. Money cells are right-aligned with two decimals, and every cell is
// HTML-escaped so that stored text can't break the table markup.
print::PrintJob LedgerQueryWindow::reportJob(const RowSet& rows, const std::optional<QDate>& from,
                                             const std::optional<QDate>& to, Money total)
{
    static const QStringList columns = {u"资金名称"_s, u"金额"_s, u"经手人"_s, u"时间"_s, u"资金类型"_s, u"单据编号"_s};
    QString html = u"<html><body><h2 align=\"center\">收支明细查询</h2><p align=\"center\">"_s;
    if (from && to)
        html += u"从"_s + dates::isoDate(*from) + u"到"_s + dates::isoDate(*to);
    html += u"</p><table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"3\"><tr>"_s;
    for (const QString& c : columns)
        html += u"<th>"_s + c + u"</th>"_s;
    html += u"</tr>"_s;
    for (int i = 0; i < rows.count(); ++i) {
        html += u"<tr>"_s;
        for (const QString& c : columns) {
            const QVariant v = rows.value(i, c);
            const bool money = c == u"金额"_s;
            html += money ? u"<td align=\"right\">"_s : u"<td>"_s;
            html += (money ? Money::fromDb(v).toString(2) : v.toString()).toHtmlEscaped() + u"</td>"_s;
        }
        html += u"</tr>"_s;
    }
    html += u"</table><p align=\"right\">金额合计："_s + total.toString(2) + u"</p></body></html>"_s;
    return print::PrintJob{u"收支明细查询"_s, html};
}

void LedgerQueryWindow::printList()
{
    // Prints the rows held by the grid's model, not by its sort proxy, together with the period
    // and total of the last query.
    print::Output::instance().print(reportJob(grid_.model->rows(), queried_.from, queried_.to, total_), true, this);
}

void LedgerQueryWindow::exportList()
{
    ExportOptions options;
    options.title = u"收支明细"_s;
    options.dropLast = 1;
    options.textColumns = {7};  // 单据编号 keeps its leading zeros
    exportGrid(this, grid_.model, options);
}

qint64 LedgerQueryWindow::currentId() const
{
    const int row = grid_.currentRow();
    // When there is no current row this gives 0, which the callers treat as nothing selected.
    return row < 0 ? 0 : grid_.model->value(row, u"编号"_s).toLongLong();
}

void LedgerQueryWindow::selectId(qint64 id)
{
    for (int row = 0; row < grid_.model->rowCount(); ++row) {
        if (grid_.model->value(row, u"编号"_s).toLongLong() == id) {
            // The model row is mapped through the sort proxy because the view shows the rows in
            // the proxy's sorted order.
            grid_.view->setCurrentIndex(grid_.sort->proxy()->mapFromSource(grid_.model->index(row, 0)));
            return;
        }
    }
}

void LedgerQueryWindow::newRow()
{
    // Always opens an income form, modeless and deleted on close; the list is not requeried
    // afterwards.
    auto* form = new MoneyEntryForm(db_, ledger::Side::Income, 0, this);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->show();
}

void LedgerQueryWindow::editRow()
{
    const qint64 id = currentId();
    if (id == 0)
        return;
    // Business rows are refused before the form opens, and saveManual checks the row again when it
    // is saved.
    if (!reportStatus(ledger::checkEditable(db_, id)))
        return;
    const int row = grid_.currentRow();
    // The side follows the row's 资金类型: only 支出 opens an expense form, and any other text opens an
    // income form.
    const bool expense = grid_.model->value(row, u"资金类型"_s).toString() == ledger::kindText(ledger::Side::Expense);
    MoneyEntryForm form(db_, expense ? ledger::Side::Expense : ledger::Side::Income, id, this);
    form.exec();
    // The query reruns after the form closes, whatever happened in it, and the same 编号 is selected
    // again because its row may have moved.
    runQuery();
    selectId(id);
}

void LedgerQueryWindow::deleteRow()
{
    const qint64 id = currentId();
    if (id == 0)
        return;
    if (!Prompter::instance().confirm(u"确实要删除数据吗？"_s, Session::current().confirmCaption()))
        return;
    // A refusal or error is shown, and the list is requeried in either case so it matches the
    // database.
    reportStatus(ledger::deleteRow(db_, id));
    runQuery();
}

}  // namespace wd
