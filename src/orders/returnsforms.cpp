/*
 * Builds and runs the modal take-back dialog for one order, in one of three kinds: return, refund
 * or delete. openFor runs the service's check for the kind, and a refund may be rerouted to
 * deletion there. It then reads the order and execs the form. The constructor chooses the grid
 * columns, the lines shown and the info fields by kind, and fills the customer part from the first
 * shown line. showCurrentLine follows the grid's current row. For returns, typed counts are kept
 * per line id in counts_, and confirm parses them before calling the matching ReturnsService
 * operation and notifying the board.
 */
#include "orders/returnsforms.h"

#include "books/counts.h"
#include "data/session.h"
#include "ui/deskkeys.h"
#include "ui/navigator.h"
#include "ui/prompter.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlField>
#include <QTableView>
#include <QVBoxLayout>

namespace wd::orders {

using namespace Qt::StringLiterals;

namespace {

// Creates a line edit owned by parent; only the return count field passes readOnly false.
QLineEdit* field(QWidget* parent, const QString& objectName, bool readOnly = true)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(objectName);
    e->setReadOnly(readOnly);
    return e;
}

// Reads a column by its UTF-8 name as text; an empty record or an absent column gives an empty
// string, which is how the info fields are cleared.
QString text(const QSqlRecord& r, const char* column) { return r.value(QString::fromUtf8(column)).toString(); }
// Like text, but through Money::fromDb, so quantities and amounts show in Money's text form rather
// than as the raw stored value.
QString number(const QSqlRecord& r, const char* column)
{
    return Money::fromDb(r.value(QString::fromUtf8(column))).toString();
}

}  // namespace

TakeBackForm::TakeBackForm(QSqlDatabase db, Kind kind, TakeBackOrder order, QWidget* parent)
    : QDialog(parent), db_(db), kind_(kind), service_(db), order_(std::move(order))
{
    using K = RecordModel::Kind;
    QList<RecordModel::Column> columns;
    QString linesTitle = u"开票信息"_s;
    QString infoTitle = u"基本信息"_s;
    // A return lists only lines whose 发货完毕 is nonzero, so only lines flagged as fully shipped can
    // be taken back.
    if (kind_ == Kind::Return) {
        setObjectName(u"Ttuihuo"_s);
        setWindowTitle(u"退货"_s);
        columns = {{u"行号"_s, u"id"_s, K::Number},         {u"产品名称"_s, u"产品名称"_s},
                   {u"数量"_s, u"数量"_s, K::Number},     {u"已发数量"_s, u"已发数量"_s, K::Number},
                   {u"客户编号"_s, u"客户编号"_s, K::Number}, {u"配送工"_s, u"配送工"_s}};
        for (const QSqlRecord& l : order_.lines)
            if (l.value(u"发货完毕"_s).toInt() != 0)
                shownLines_ << l;
    } else if (kind_ == Kind::Refund) {
        setObjectName(u"Ttuikuan"_s);
        setWindowTitle(u"退款"_s);
        linesTitle = u"商品列表"_s;
        infoTitle = u"其他信息"_s;
        columns = {{u"行号"_s, u"id"_s, K::Number},           {u"产品名称"_s, u"产品名称"_s},
                   {u"数量"_s, u"数量"_s, K::Number},       {u"销售单价"_s, u"销售单价"_s, K::Money},
                   {u"应付货款"_s, u"应付货款"_s, K::Money}, {u"实付货款"_s, u"实付货款"_s, K::Money},
                   {u"收款方式"_s, u"收款方式"_s},           {u"配送工"_s, u"配送工"_s}};
        // A refund lists only lines whose 交款完毕 is nonzero; a deletion below lists every line of
        // the order.
        for (const QSqlRecord& l : order_.lines)
            if (l.value(u"交款完毕"_s).toInt() != 0)
                shownLines_ << l;
    } else {
        setObjectName(u"Ttuidan"_s);
        setWindowTitle(u"退单"_s);
        columns = {{u"行号"_s, u"id"_s, K::Number},           {u"产品名称"_s, u"产品名称"_s},
                   {u"应付货款"_s, u"应付货款"_s, K::Money}, {u"实付货款"_s, u"实付货款"_s, K::Money},
                   {u"客户编号"_s, u"客户编号"_s, K::Number}, {u"交款完毕"_s, u"交款完毕"_s, K::Number},
                   {u"配送工"_s, u"配送工"_s},              {u"已发数量"_s, u"已发数量"_s, K::Number},
                   {u"数量"_s, u"数量"_s, K::Number},       {u"客户姓名"_s, u"客户姓名"_s},
                   {u"区域"_s, u"区域"_s},                  {u"库房名称"_s, u"库房名称"_s}};
        shownLines_ = order_.lines;
    }
    // The return count column comes last and is not a stored column; each row copy gains that
    // field further down before it reaches the grid.
    if (kind_ == Kind::Return)
        columns << RecordModel::Column{u"退货数量"_s, u"退货数量"_s, K::Number};

    auto* lines = new QGroupBox(linesTitle, this);
    grid_ = Grid(lines, columns, u"DBGridEh1"_s);
    auto* ll = new QVBoxLayout(lines);
    ll->addWidget(grid_.view);

    auto* info = new QGroupBox(infoTitle, this);
    auto* g = new QGridLayout(info);
    name_ = field(info, u"nameField"_s);
    customerNumber_ = field(info, u"customerNumberField"_s);
    // Caption and widget pairs, laid out two per grid row by the loop below.
    QList<std::pair<QString, QWidget*>> cells;
    // Refund gets contact and money fields but no quantity, shipped or worker field;
    // showCurrentLine returns before touching those for a refund. region_ is created in both
    // branches because the fill writes it for every kind.
    if (kind_ == Kind::Refund) {
        phone_ = field(info, u"phoneField"_s);
        region_ = field(info, u"regionField"_s);
        address_ = field(info, u"addressField"_s);
        due_ = field(info, u"dueField"_s);
        paid_ = field(info, u"paidField"_s);
        payKind_ = field(info, u"payKindField"_s);
        cells = {{u"客户姓名"_s, name_},       {u"联系电话"_s, phone_}, {u"客户地区"_s, region_},
                 {u"联系地址"_s, address_},    {u"客户编号"_s, customerNumber_}, {u"应付货款"_s, due_},
                 {u"已付货款"_s, paid_},       {u"支付方式"_s, payKind_}};
    } else {
        region_ = field(info, u"regionField"_s);
        quantity_ = field(info, u"quantityField"_s);
        shipped_ = field(info, u"shippedField"_s);
        worker_ = field(info, u"workerField"_s);
        cells = {{u"客户姓名"_s, name_}, {u"所在地区"_s, region_}};
        // payKind_ is created only for a deletion here and for a refund above; for a return it
        // stays null and the fill skips it.
        if (kind_ == Kind::Delete) {
            payKind_ = field(info, u"payKindField"_s);
            cells << std::pair<QString, QWidget*>{u"收款方式"_s, payKind_};
        }
        cells << std::pair<QString, QWidget*>{u"应发数量"_s, quantity_} << std::pair<QString, QWidget*>{u"已发数量"_s, shipped_}
              << std::pair<QString, QWidget*>{u"客户编号"_s, customerNumber_} << std::pair<QString, QWidget*>{u"配送工"_s, worker_};
        if (kind_ == Kind::Return) {
            // count_ is the only editable field and exists only for a return; later code tests
            // whether it is null to tell the return form apart.
            count_ = field(info, u"returnCountField"_s, false);
            count_->setToolTip(u"退回的数量：等于已发数量时整单重新变为未发货"_s);
            cells << std::pair<QString, QWidget*>{u"退货数量"_s, count_};
        }
    }
    // Cell i goes to row i/2, with its label in column (i%2)*2 and its widget in the next column.
    // For example, cell 5 lands in row 2, with the label in column 2 and the widget in column 3;
    // the widget columns 1 and 3 take the stretch.
    for (int i = 0; i < cells.size(); ++i) {
        auto* label = new QLabel(cells.at(i).first, info);
        label->setBuddy(cells.at(i).second);
        g->addWidget(label, i / 2, (i % 2) * 2);
        g->addWidget(cells.at(i).second, i / 2, (i % 2) * 2 + 1);
    }
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);

    const QString confirmText = kind_ == Kind::Return ? u"确定"_s : kind_ == Kind::Refund ? u"退款"_s : u"退单"_s;
    confirm_ = makeButton(confirmText, u"confirmButton"_s, this);
    back_ = makeButton(u"返回"_s, u"backButton"_s, this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(confirm_);
    buttons->addWidget(back_);

    auto* main = new QVBoxLayout(this);
    main->addWidget(lines, 1);
    main->addWidget(info);
    main->addLayout(buttons);
    resizeWithinScreen(this, 820, 520);

    // Fill: the customer as the order names it.
    if (!shownLines_.isEmpty()) {
        // The first shown line stands for the customer. With no shown lines, name and region stay
        // empty and confirm is disabled below.
        const QSqlRecord& first = shownLines_.first();
        name_->setText(text(first, "客户姓名"));
        region_->setText(text(first, "区域"));
        // For a return, the customer record found by the line's 客户编号 replaces the line's name and
        // region; if no record matches, the line's values remain.
        if (kind_ == Kind::Return) {
            readOrReport([&] {
                Sql q(db_, u"select * from 客户资料 where id=:id"_s, {{u"id"_s, first.value(u"客户编号"_s).toLongLong()}});
                for (const QSqlRecord& c : q.all()) {
                    name_->setText(text(c, "客户姓名"));
                    region_->setText(text(c, "客户地区"));
                }
            });
        }
        if (phone_)
            phone_->setText(text(first, "电话"));
        if (address_)
            address_->setText(text(first, "地址"));
    }
    // Shows the order's boardKind, not a value from a line.
    if (payKind_)
        payKind_->setText(order_.boardKind);
    // The grid gets copies of the lines. For a return, each copy gains a 退货数量 field preset to its
    // shipped count, and counts_ starts with the same text per line id. A line with 已发数量 3
    // therefore starts at "3", and confirming untouched returns every shipped unit.
    QList<QSqlRecord> rows = shownLines_;
    if (kind_ == Kind::Return) {
        for (QSqlRecord& r : rows) {
            const QString shippedCount = number(r, "已发数量");
            counts_.insert(r.value(u"id"_s).toLongLong(), shippedCount);
            r.append(QSqlField(u"退货数量"_s, QMetaType(QMetaType::QString)));
            r.setValue(u"退货数量"_s, shippedCount);
        }
    }
    grid_.setRecords(rows);
    // Selecting row 0 gives showCurrentLine a row to fill from; with nothing to act on, confirm is
    // disabled.
    if (!rows.isEmpty())
        grid_.view->selectRow(0);
    showCurrentLine();
    confirm_->setDefault(true);
    confirm_->setEnabled(!shownLines_.isEmpty());

    connect(grid_.view->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { showCurrentLine(); });
    connect(confirm_, &QPushButton::clicked, this, &TakeBackForm::confirm);
    connect(back_, &QPushButton::clicked, this, &QDialog::reject);
    // Only the return form takes input, so only it guards against discarding edits and starts with
    // the count field focused.
    if (count_) {
        connect(count_, &QLineEdit::textEdited, this, [this] { countEdited(); });
        askBeforeDiscarding(this);
        count_->setFocus();
    } else {
        confirm_->setFocus();
    }
}

// A failed read returns false with no warning of its own here; a nonempty refusal is warned. When
// refundCheck routes to deletion, its message is shown as information and deleteCheck decides
// instead. The kind, a by-value parameter captured by reference, becomes Delete for the form
// opened below. Returns true once the dialog has run, whatever it did.
bool TakeBackForm::openFor(QSqlDatabase db, Kind kind, const QString& orderNumber, qint64 lineId, QWidget* parent)
{
    ReturnsService service(db);
    QString refusal;
    const bool read = readOrReport([&] {
        if (kind == Kind::Return) {
            refusal = service.returnCheck(orderNumber, lineId);
        } else if (kind == Kind::Refund) {
            const RefundOpening o = service.refundCheck(orderNumber, lineId);
            if (o.route == RefundRoute::Delete) {
                Prompter::instance().inform(o.message);
                kind = Kind::Delete;
                refusal = service.deleteCheck(orderNumber, lineId);
            } else {
                refusal = o.message;
            }
        } else {
            refusal = service.deleteCheck(orderNumber, lineId);
        }
    });
    if (!read)
        return false;
    if (!refusal.isEmpty()) {
        Prompter::instance().warn(refusal);
        return false;
    }
    std::optional<TakeBackOrder> order;
    if (!readOrReport([&] { order = service.read(orderNumber, lineId); }))
        return false;
    if (!order) {
        Prompter::instance().warn(QString::fromUtf8(kChooseOrder));
        return false;
    }
    TakeBackForm form(db, kind, *order, parent);
    form.exec();
    return true;
}

void TakeBackForm::showCurrentLine()
{
    // An out-of-range row uses an empty record, so every field clears. A refund returns early
    // because its quantity, shipped and worker fields are null.
    const int row = grid_.currentRow();
    const QSqlRecord r = row < 0 || row >= shownLines_.size() ? QSqlRecord() : shownLines_.at(row);
    customerNumber_->setText(text(r, "客户编号"));
    if (kind_ == Kind::Refund) {
        due_->setText(r.isEmpty() ? QString() : number(r, "应付货款"));
        paid_->setText(r.isEmpty() ? QString() : number(r, "实付货款"));
        return;
    }
    quantity_->setText(r.isEmpty() ? QString() : number(r, "数量"));
    shipped_->setText(r.isEmpty() ? QString() : number(r, "已发数量"));
    worker_->setText(text(r, "配送工"));
    // Counts are keyed by line id, so a value typed for one line is still there after moving to
    // another line and back.
    if (count_)
        count_->setText(counts_.value(r.value(u"id"_s).toLongLong()));
}

// Driven by textEdited, which Qt emits only for user edits and not for setText, so showCurrentLine
// filling the field never writes back into counts_.
void TakeBackForm::countEdited()
{
    const int row = grid_.currentRow();
    if (row < 0 || row >= shownLines_.size())
        return;
    counts_.insert(shownLines_.at(row).value(u"id"_s).toLongLong(), count_->text());
}

void TakeBackForm::confirm()
{
    TakeBackResult r;
    // Every shown line has an entry, and the first one that does not parse aborts with a warning
    // before anything is saved.
    if (kind_ == Kind::Return) {
        QMap<qint64, qint64> counts;
        for (auto it = counts_.begin(); it != counts_.end(); ++it) {
            const auto n = books::parseCount(it.value());
            if (!n) {
                Prompter::instance().warn(books::countRefusal(it.value(), u"退货数量必须是整数！！"_s));
                return;
            }
            counts.insert(it.key(), *n);
        }
        r = service_.returnGoods(order_, counts);
    } else if (kind_ == Kind::Refund) {
        r = service_.refund(order_);
    } else {
        // Deletion alone asks for confirmation first; declining leaves the form open.
        if (!Prompter::instance().confirm(QString::fromUtf8(kDeleteQuestion), Session::current().confirmCaption()))
            return;
        r = service_.deleteOrder(order_);
    }
    // A failed return or deletion keeps the dialog open for another try. A failed refund falls
    // through, notifies the board and closes with reject.
    if (!r.status) {
        Prompter::instance().warn(r.status.message);
        if (kind_ != Kind::Refund)
            return;
    } else {
        markSaved(this);
        for (const QString& n : r.notices)
            Prompter::instance().inform(n);
    }
    // The board shows the order as it is now, whatever happened.
    Navigator::instance().notifyOrdersChanged();
    // The result goes to exec; openFor does not look at it.
    if (r.status)
        accept();
    else
        reject();
}

}  // namespace wd::orders
