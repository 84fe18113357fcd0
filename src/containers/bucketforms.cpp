/*
 * Dialogs for the empty buckets customers rent, borrow, return, buy and exchange, plus hand
 * entries of stock and the ledgers that list all of these. Each form reads its widgets into a
 * request, hands it to a data function that returns a Status, and lets reportStatus show the
 * outcome. Only on success does a form clear its inputs, call markSaved, search again and notify
 * the board. Reads go through readOrEmpty, and numbers stay typed text until the data functions
 * check them. BucketLedgerForm is one generic list window whose pages, filters, loaders and delete
 * action come from the LedgerLayout built by the factory functions at the end.
 */
#include "containers/bucketforms.h"

#include "data/clock.h"
#include "data/dates.h"
#include "data/referencelists.h"
#include "data/session.h"
#include "ui/captions.h"
#include "ui/deskkeys.h"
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
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace wd::containers {

namespace {

using Col = RecordModel::Column;
using K = RecordModel::Kind;

// The operator recorded with every write passed to the data functions.
QString op() { return Session::current().operatorName; }
QString caption() { return Session::current().confirmCaption(); }
Prompter& prompter() { return Prompter::instance(); }

QLineEdit* edit(QWidget* parent, const QString& name, bool readOnly = false)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setReadOnly(readOnly);
    return e;
}

// Digits, the decimal point, backspace and Enter only.
QLineEdit* numberEdit(QWidget* parent, const QString& name, const QString& text = {})
{
    QLineEdit* e = edit(parent, name);
    // The pattern allows one optional point: "12", "1.5", "12." and ".5" pass, a second point or a
    // letter is refused, and an empty field also passes.
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9]*\\.?[0-9]*"_s), e));
    e->setText(text);
    return e;
}

QComboBox* combo(QWidget* parent, const QString& name, const QStringList& items, bool editable = false)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    c->setEditable(editable);
    keepComboWidth(c, 12);
    c->addItems(items);
    return c;
}

QDateEdit* dateEdit(QWidget* parent, const QString& name)
{
    // Starts on today's date as the program's Clock gives it.
    auto* e = new QDateEdit(Clock::instance().today(), parent);
    e->setObjectName(name);
    e->setDisplayFormat(u"yyyy-MM-dd"_s);
    e->setCalendarPopup(true);
    return e;
}

// Turns a stored time text back into a QDateTime; the undo calls in the ledgers use it together
// with the customer to find the record.
QDateTime storedTime(const QVariant& v) { return dates::parseDateTime(v.toString()); }

// For each field, sums its values over all rows through Money and labels the total with the title
// of the column showing that field; with no match the field name itself is the label. E.g. rows
// with 桶数 3 and 5 against kLoanColumns give "首次借桶合计：" followed by Money's text for 8. Parts are
// joined by four spaces.
QString sumLine(const RowSet& rows, const QStringList& fields, const QList<Col>& cols)
{
    QStringList parts;
    for (const QString& f : fields) {
        Money total;
        for (int r = 0; r < rows.count(); ++r)
            total += Money::fromDb(rows.value(r, f));
        QString title = f;
        for (const Col& c : cols)
            if (c.field == f)
                title = c.title;
        parts << u"%1合计：%2"_s.arg(title, total.toString());
    }
    return parts.join(u"    "_s);
}

// Called after every successful write, so other windows can refresh their order views.
void notifyBoard() { Navigator::instance().notifyOrdersChanged(); }

}  // namespace

// ---- Customer fields

// Owned by the box it fills.
struct CustomerFields : public QObject {
    // Read-only edits, since the block only shows the chosen customer.
    QLineEdit *type, *region, *name, *company, *identity, *birthday, *address, *phone, *id;
    // Parented to the widget it fills, so it is destroyed with it. Cells go four to a row, label
    // and edit side by side, and the address takes the next row across seven columns. Full: eight
    // cells give rows row and row+1, and the address lands on row+2. With full false, identity and
    // birthday are hidden and skipped, six cells fill row (four) and row+1 (two), and the address
    // again lands on row+2.
    CustomerFields(QWidget* parent, QGridLayout* g, int row, bool full = true) : QObject(parent)
    {
        type = edit(parent, u"typeEdit"_s, true);
        region = edit(parent, u"regionEdit"_s, true);
        name = edit(parent, u"nameEdit"_s, true);
        company = edit(parent, u"companyEdit"_s, true);
        identity = edit(parent, u"identityEdit"_s, true);
        birthday = edit(parent, u"birthdayEdit"_s, true);
        address = edit(parent, u"addressEdit"_s, true);
        phone = edit(parent, u"phoneEdit"_s, true);
        id = edit(parent, u"customerIdEdit"_s, true);
        const QList<QPair<QString, QLineEdit*>> cells = {{u"客户类型"_s, type},   {u"客户地区"_s, region},
                                                         {u"客户姓名"_s, name},   {u"客户单位"_s, company},
                                                         {u"身份证号"_s, identity}, {u"生日"_s, birthday},
                                                         {u"联系电话"_s, phone},  {u"客户编号"_s, id}};
        int i = 0;
        for (const auto& [label, e] : cells) {
            // Hidden edits still exist, so show() and clear() can write to them whatever the
            // layout.
            if (!full && (e == identity || e == birthday)) {
                e->hide();
                continue;
            }
            g->addWidget(new QLabel(label, parent), row + i / 4, (i % 4) * 2);
            g->addWidget(e, row + i / 4, (i % 4) * 2 + 1);
            ++i;
        }
        // (i + 3) / 4 rounds up the rows used: 8 or 6 cells both give 2.
        const int last = row + (i + 3) / 4;
        g->addWidget(new QLabel(u"地址"_s, parent), last, 0);
        g->addWidget(address, last, 1, 1, 7);
    }
    // The address edit reads the column 联系地址 and the number edit reads id; the other edits read
    // columns with the same name as their labels.
    void show(const QSqlRecord& r)
    {
        type->setText(r.value(u"客户类型"_s).toString());
        region->setText(r.value(u"客户地区"_s).toString());
        name->setText(r.value(u"客户姓名"_s).toString());
        company->setText(r.value(u"客户单位"_s).toString());
        identity->setText(r.value(u"身份证号"_s).toString());
        birthday->setText(r.value(u"生日"_s).toString());
        address->setText(r.value(u"联系地址"_s).toString());
        phone->setText(r.value(u"联系电话"_s).toString());
        id->setText(r.value(u"id"_s).toString());
    }
    void clear()
    {
        for (QLineEdit* e : {type, region, name, company, identity, birthday, address, phone, id})
            e->clear();
    }
};

namespace {

QSqlRecord customerRecord(QSqlDatabase db, qint64 id)
{
    // Empty record when no row has the id; callers test isEmpty before showing anything.
    return readOrEmpty([&] {
        Sql q(db, u"select * from 客户资料 where id=:id"_s, {{u"id"_s, id}});
        const auto rows = q.all();
        return rows.isEmpty() ? QSqlRecord() : rows.first();
    });
}

// Each entry is a title then the field it shows; Kind marks numeric and money columns.
const QList<Col> kCustomerColumns = {{u"客户姓名"_s, u"客户姓名"_s}, {u"联系电话"_s, u"联系电话"_s},
                                     {u"联系地址"_s, u"联系地址"_s}, {u"客户地区"_s, u"客户地区"_s},
                                     {u"手工编码"_s, u"手工编码"_s}, {u"客户单位"_s, u"客户单位"_s}};

const QList<Col> kRentalColumns = {{u"产品名称"_s, u"产品名称"_s}, {u"客户姓名"_s, u"客户姓名"_s},
                                   {u"联系电话"_s, u"联系电话"_s}, {u"联系地址"_s, u"联系地址"_s},
                                   {u"桶数"_s, u"桶数"_s, K::Number}, {u"未还数量"_s, u"未还数量"_s, K::Number},
                                   {u"收取押金"_s, u"收取押金"_s, K::Money}, {u"时间"_s, u"时间"_s},
                                   {u"客户地区"_s, u"客户地区"_s}};

// The search block of the hand-out and taking-back forms.
QGroupBox* searchBlock(QWidget* parent, QLineEdit** phone, QLineEdit** name, QLineEdit** region, QLineEdit** code,
                       QPushButton** find)
{
    // The four edits and the button are returned through the pointer arguments so the form keeps
    // them; Enter in any of the edits presses the find button.
    auto* box = new QGroupBox(u"查找客户"_s, parent);
    auto* row = new QHBoxLayout(box);
    *phone = edit(box, u"phoneSearch"_s);
    *name = edit(box, u"nameSearch"_s);
    *region = edit(box, u"regionSearch"_s);
    *code = edit(box, u"codeSearch"_s);
    for (const auto& [label, e] : {QPair<QString, QLineEdit*>{u"电话号码"_s, *phone}, {u"客户姓名"_s, *name},
                                   {u"客户地区"_s, *region}, {u"手工编码"_s, *code}}) {
        row->addWidget(new QLabel(label, box));
        row->addWidget(e, 1);
    }
    *find = makeButton(u"查找"_s, u"findButton"_s, box);
    row->addWidget(*find);
    auto* enter = new EnterMoves(box);
    for (QLineEdit* e : {*phone, *name, *region, *code})
        enter->press(e, *find);
    return box;
}

}  // namespace

// ---- Hand-out

BucketHandOutForm::BucketHandOutForm(QSqlDatabase db, qint64 customerId, QWidget* parent) : QDialog(parent), db_(db)
{
    setObjectName(u"Ttong_chuzu"_s);
    setWindowTitle(u"桶的出租及借用"_s);
    resize(900, 620);
    QPushButton* find = nullptr;
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(searchBlock(this, &phone_, &name_, &region_, &code_, &find));
    grid_ = Grid(this, kCustomerColumns);
    layout->addWidget(grid_.view, 1);
    auto* detail = new QGroupBox(u"详细信息"_s, this);
    auto* g = new QGridLayout(detail);
    // With full fields the customer block takes rows 0 to 2, which is why the bucket inputs start
    // at row 3.
    fields_ = new CustomerFields(detail, g, 0);
    // The kind can be typed as well as picked; the warehouse can only be picked.
    kind_ = combo(detail, u"kindCombo"_s, readOrEmpty([&] { return bucketKinds(db_); }), true);
    warehouse_ = combo(detail, u"warehouseCombo"_s, readOrEmpty([&] { return warehouseNames(db_); }));
    count_ = numberEdit(detail, u"countEdit"_s);
    deposit_ = numberEdit(detail, u"depositEdit"_s);
    g->addWidget(new QLabel(u"产品名称"_s, detail), 3, 0);
    g->addWidget(kind_, 3, 1);
    g->addWidget(new QLabel(u"（空桶）"_s, detail), 3, 2);
    g->addWidget(new QLabel(u"库房名称"_s, detail), 3, 4);
    g->addWidget(warehouse_, 3, 5);
    g->addWidget(new QLabel(u"桶数"_s, detail), 4, 0);
    g->addWidget(count_, 4, 1);
    g->addWidget(new QLabel(u"收取押金"_s, detail), 4, 2);
    g->addWidget(deposit_, 4, 3);
    g->addWidget(new QLabel(u"（押金为0表示借桶，非0为租桶）"_s, detail), 4, 4, 1, 3);
    QPushButton* ok = makeButton(u"确定"_s, u"okButton"_s, detail);
    ok->setAutoDefault(true);  // Enter reaches it from the deposit and presses it
    g->addWidget(ok, 4, 7);
    layout->addWidget(detail);
    auto* enter = new EnterMoves(this);
    // Enter walks count, then deposit, then the OK button.
    enter->add(count_, deposit_);
    enter->add(deposit_, ok);
    connect(find, &QPushButton::clicked, this, &BucketHandOutForm::search);
    connect(ok, &QPushButton::clicked, this, &BucketHandOutForm::save);
    // currentRow is negative when nothing is current, and the fields are then left as they are.
    connect(grid_.view->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        const int r = grid_.currentRow();
        if (r >= 0)
            showCustomer(grid_.model->record(r));
    });
    // Opened for a customer, the form shows that customer at once; an id with no row leaves the
    // fields empty.
    if (customerId) {
        const QSqlRecord r = customerRecord(db_, customerId);
        if (!r.isEmpty())
            showCustomer(r);
    }
    askBeforeDiscarding(this, {phone_, name_, region_, code_});
}

// The customer id for the save comes from the record, and focus moves to the count, the next thing
// to type.
void BucketHandOutForm::showCustomer(const QSqlRecord& r)
{
    fields_->show(r);
    customerId_ = r.value(u"id"_s).toLongLong();
    count_->setFocus();
}

void BucketHandOutForm::search()
{
    const RowSet rows = readOrEmpty([&] { return findCustomers(db_, phone_->text(), name_->text(), region_->text(), code_->text()); });
    grid_.setRows(rows);
    // A single match is shown at once; several wait for a row to be picked in the grid.
    if (rows.count() == 1)
        showCustomer(rows.record(0));
}

void BucketHandOutForm::save()
{
    // All amounts go as typed text; handOut checks them.
    const HandOutRequest r{customerId_, kind_->currentText(), warehouse_->currentText(), count_->text(), deposit_->text()};
    // This warning appears only when everything else is filled in and a customer is chosen. The
    // save then goes on to handOut, whose verdict reportStatus shows.
    if (!r.warehouse.trimmed().isEmpty() && !r.count.trimmed().isEmpty() && !r.deposit.trimmed().isEmpty() && r.customerId
        && r.kind.trimmed().isEmpty())
        prompter().warn(QString::fromUtf8(kEmptyKindWarning));
    // On failure the form keeps what was typed.
    if (!reportStatus(handOut(db_, r, op())))
        return;
    // Kind and warehouse stay for the next rental; the customer id returns to 0, so the next save
    // needs a customer picked again.
    fields_->clear();
    customerId_ = 0;
    count_->clear();
    deposit_->clear();
    markSaved(this);
    notifyBoard();
    // Answering no closes the dialog; yes keeps it open for another rental.
    if (!prompter().confirm(u"押金收取完毕，是否继续租桶？"_s, caption()))
        accept();
}

// ---- Taking back

BucketTakeBackForm::BucketTakeBackForm(QSqlDatabase db, qint64 customerId, QWidget* parent)
    : QDialog(parent), db_(db), customerId_(customerId)
{
    setObjectName(u"Ttong_huishou"_s);
    setWindowTitle(u"桶的回收"_s);
    resize(900, 640);
    QPushButton* find = nullptr;
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(searchBlock(this, &phone_, &name_, &region_, &code_, &find));
    auto* listBox = new QGroupBox(u"租出去的桶详细情况"_s, this);
    auto* listLayout = new QVBoxLayout(listBox);
    grid_ = Grid(listBox, kRentalColumns);
    listLayout->addWidget(grid_.view);
    layout->addWidget(listBox, 1);
    auto* detail = new QGroupBox(u"详细信息"_s, this);
    auto* g = new QGridLayout(detail);
    // Nine read-only fields, four to a row, fill rows 0 to 2, so the editable amounts start at row
    // 3.
    const QList<QPair<QString, QLineEdit**>> shown = {
        {u"客户地区"_s, &dRegion_}, {u"客户姓名"_s, &dName_},   {u"地址"_s, &dAddress_},   {u"电话"_s, &dPhone_},
        {u"已收取押金"_s, &dHeld_}, {u"首次租桶"_s, &dFirst_}, {u"收押金时间"_s, &dTime_}, {u"产品名称"_s, &dKind_},
        {u"未还桶数"_s, &dOut_}};
    // Object names match the entries of shown by position; the two lists must keep the same order
    // and length.
    const QStringList names = {u"dRegion"_s, u"dName"_s, u"dAddress"_s, u"dPhone"_s, u"heldEdit"_s,
                               u"firstEdit"_s, u"rentalTimeEdit"_s, u"kindEdit"_s, u"outstandingEdit"_s};
    for (int i = 0; i < shown.size(); ++i) {
        *shown[i].second = edit(detail, names[i], true);
        g->addWidget(new QLabel(shown[i].first, detail), i / 4, (i % 4) * 2);
        g->addWidget(*shown[i].second, i / 4, (i % 4) * 2 + 1);
    }
    // The rent starts at 0 so the field is never blank.
    rent_ = numberEdit(detail, u"rentEdit"_s, u"0"_s);
    returned_ = numberEdit(detail, u"returnedEdit"_s);
    count_ = numberEdit(detail, u"countEdit"_s);
    // What is left follows from what is paid back, so it always matches the deposit rows.
    left_ = edit(detail, u"leftEdit"_s, true);
    warehouse_ = combo(detail, u"warehouseCombo"_s, readOrEmpty([&] { return warehouseNames(db_); }));
    g->addWidget(new QLabel(u"收取租金"_s, detail), 3, 0);
    g->addWidget(rent_, 3, 1);
    g->addWidget(new QLabel(u"返回押金"_s, detail), 3, 2);
    g->addWidget(returned_, 3, 3);
    g->addWidget(new QLabel(u"本次收桶"_s, detail), 3, 4);
    auto* countRow = new QHBoxLayout;
    countRow->addWidget(count_);
    countRow->addWidget(new QLabel(u"桶"_s, detail));
    g->addLayout(countRow, 3, 5);
    g->addWidget(new QLabel(u"还剩押金"_s, detail), 3, 6);
    g->addWidget(left_, 3, 7);
    g->addWidget(new QLabel(u"库房名称"_s, detail), 4, 0);
    g->addWidget(warehouse_, 4, 1);
    QPushButton* ok = makeButton(u"确定"_s, u"okButton"_s, detail);
    ok->setAutoDefault(true);  // Enter reaches it from the count and presses it
    g->addWidget(ok, 4, 7);
    layout->addWidget(detail);
    auto* enter = new EnterMoves(this);
    enter->add(rent_, returned_);
    enter->add(returned_, count_);
    enter->add(count_, ok);
    // Clearing the id makes the search use the typed conditions instead of the customer the form
    // was opened with.
    connect(find, &QPushButton::clicked, this, [this] {
        customerId_ = 0;
        search();
    });
    connect(ok, &QPushButton::clicked, this, &BucketTakeBackForm::save);
    connect(returned_, &QLineEdit::textChanged, this, &BucketTakeBackForm::updateLeft);
    // The rental follows the grid's current row, by mouse or by keyboard.
    connect(grid_.view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { showRental(grid_.currentRow()); });
    // Opened for a customer, the form lists that customer's rentals and shows the first, or says
    // there are none.
    if (customerId_) {
        search();
        if (grid_.model->rowCount() == 0)
            prompter().inform(u"该客户无租桶记录！！"_s);
        else
            showRental(0);
    }
    askBeforeDiscarding(this, {phone_, name_, region_, code_});
}

void BucketTakeBackForm::search()
{
    grid_.setRows(readOrEmpty([&] {
        // With a customer id set, that customer's rentals are listed; without one, open rentals
        // matching the search edits.
        return customerId_ ? customerRentals(db_, customerId_)
                           : findOpenRentals(db_, phone_->text(), name_->text(), region_->text(), code_->text());
    }));
    // Only a typed search shows a single result at once; a customer's list is handled by the
    // constructor.
    if (grid_.model->rowCount() == 1 && !customerId_)
        showRental(0);
}

// A negative row, meaning nothing is current, is ignored.
void BucketTakeBackForm::showRental(int row)
{
    if (row < 0)
        return;
    const QSqlRecord r = grid_.model->record(row);
    rentalId_ = r.value(u"id"_s).toLongLong();
    dRegion_->setText(r.value(u"客户地区"_s).toString());
    dName_->setText(r.value(u"客户姓名"_s).toString());
    dAddress_->setText(r.value(u"联系地址"_s).toString());
    dPhone_->setText(r.value(u"联系电话"_s).toString());
    // The deposit held is written through Money so updateLeft can parse it back.
    dHeld_->setText(Money::fromDb(r.value(u"收取押金"_s)).toString());
    dFirst_->setText(r.value(u"桶数"_s).toString());
    dTime_->setText(r.value(u"时间"_s).toString());
    dKind_->setText(r.value(u"产品名称"_s).toString());
    dOut_->setText(r.value(u"未还数量"_s).toString());
    updateLeft();
    // Focus goes to the rent with its text selected, so typing replaces the preset 0.
    rent_->setFocus();
    rent_->selectAll();
}

// An empty amount returned counts as zero. E.g. held 100 with 30 returned shows 70; with nothing
// typed, the full 100. If either amount fails to parse, the field is left blank.
void BucketTakeBackForm::updateLeft()
{
    const auto held = Money::parse(dHeld_->text());
    const auto back = returned_->text().trimmed().isEmpty() ? std::optional<Money>(Money()) : Money::parse(returned_->text());
    left_->setText(held && back ? (*held - *back).toString() : QString());
}

// The detail edits are emptied before the amounts. Setting returned_ recomputes left_ from an
// empty deposit, so left_ comes last in the list and ends as "0".
void BucketTakeBackForm::clearDetail()
{
    rentalId_ = 0;
    for (QLineEdit* e : {dRegion_, dName_, dAddress_, dPhone_, dHeld_, dFirst_, dTime_, dKind_, dOut_})
        e->clear();
    for (QLineEdit* e : {rent_, returned_, count_, left_})
        e->setText(u"0"_s);
}

// The request carries the outstanding count and the remaining deposit as shown, next to the
// amounts typed.
void BucketTakeBackForm::save()
{
    const TakeBackRequest r{rentalId_,         dOut_->text(),  left_->text(),          count_->text(),
                            returned_->text(), rent_->text(),  warehouse_->currentText()};
    // A non-empty text is the reason for refusing; the save stops there.
    const QString refusal = takeBackRefusal(r);
    if (!refusal.isEmpty()) {
        prompter().warn(refusal);
        return;
    }
    if (!prompter().confirm(u"确实要进行回收桶操作吗？"_s, caption()))
        return;
    // The warning does not stop the save; takeBack's status decides.
    if (dKind_->text().trimmed().isEmpty())
        prompter().warn(QString::fromUtf8(kEmptyKindWarning));
    if (!reportStatus(takeBack(db_, r, op())))
        return;
    clearDetail();
    markSaved(this);
    // Searching again refreshes the list, including the same customer's rentals when the form was
    // opened for one.
    search();
    prompter().inform(u"返还押金完毕！！"_s);
    notifyBoard();
}

// ---- Lent buckets

namespace {

// The title 首次借桶 sits over the field 桶数, so sumLine labels that total 首次借桶.
const QList<Col> kLoanColumns = {{u"单据编号"_s, u"单据编号"_s},        {u"客户自动编号"_s, u"客户编号"_s},
                                 {u"客户姓名"_s, u"客户姓名"_s},        {u"联系地址"_s, u"联系地址"_s},
                                 {u"联系电话"_s, u"联系电话"_s},        {u"产品名称"_s, u"产品名称"_s},
                                 {u"首次借桶"_s, u"桶数"_s, K::Number}, {u"未还数量"_s, u"未还数量"_s, K::Number},
                                 {u"客户地区"_s, u"客户地区"_s},        {u"欠桶发生时间"_s, u"时间"_s}};

// The conditions both loan windows share.
LoanFilter loanFilter(QCheckBox* byTime, QDateEdit* from, QDateEdit* to, QCheckBox* byCustomer, QLineEdit* customer)
{
    // An empty or non-numeric customer number gives 0 from toLongLong. The dates are read even
    // when unticked; findLoans decides what the tick means.
    LoanFilter f;
    f.byTime = byTime->isChecked();
    f.from = from->date();
    f.to = to->date();
    f.byCustomer = byCustomer->isChecked();
    f.customerId = customer->text().toLongLong();
    return f;
}

}  // namespace

// Two tabs: loans with an optional return panel, and a per-customer summary. withReturn shows the
// panel and turns on the question before discarding input.
LoanReturnForm::LoanReturnForm(QSqlDatabase db, bool withReturn, qint64 customerId, QWidget* parent)
    : QDialog(parent), db_(db)
{
    setObjectName(u"TFqiantong_guihuan"_s);
    setWindowTitle(u"欠桶查询及归还操作"_s);
    resize(980, 660);
    pages_ = new QTabWidget(this);
    pages_->setObjectName(u"pages"_s);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages_);

    auto* page = new QWidget(pages_);
    auto* pl = new QVBoxLayout(page);
    auto* cond = new QGroupBox(u"查询条件"_s, page);
    auto* cl = new QHBoxLayout(cond);
    byTime_ = new QCheckBox(u"时间从"_s, cond);
    byTime_->setObjectName(u"byTimeCheck"_s);
    from_ = dateEdit(cond, u"fromDate"_s);
    to_ = dateEdit(cond, u"toDate"_s);
    byCode_ = new QCheckBox(u"手工编码"_s, cond);
    byCode_->setObjectName(u"byCodeCheck"_s);
    code_ = edit(cond, u"codeEdit"_s);
    byCustomer_ = new QCheckBox(u"客户自动编号"_s, cond);
    byCustomer_->setObjectName(u"byCustomerCheck"_s);
    customer_ = numberEdit(cond, u"customerEdit"_s);
    deleted_ = new QCheckBox(u"已删客户"_s, cond);
    deleted_->setObjectName(u"deletedCheck"_s);
    QPushButton* find = makeButton(u"查找"_s, u"findButton"_s, cond);
    QPushButton* exportButton = makeButton(u"导出到EXCEL"_s, u"exportButton"_s, cond);
    cl->addWidget(byTime_);
    cl->addWidget(from_);
    cl->addWidget(new QLabel(u"至"_s, cond));
    cl->addWidget(to_);
    cl->addWidget(byCode_);
    cl->addWidget(code_);
    cl->addWidget(byCustomer_);
    cl->addWidget(customer_);
    cl->addWidget(deleted_);
    cl->addWidget(find);
    cl->addWidget(exportButton);
    pl->addWidget(cond);
    grid_ = Grid(page, kLoanColumns);
    pl->addWidget(grid_.view, 1);
    sums_ = new QLabel(page);
    sums_->setObjectName(u"sumLabel"_s);
    pl->addWidget(sums_);

    auto* panel = new QGroupBox(u"欠转租借操作"_s, page);
    panel->setObjectName(u"returnPanel"_s);
    auto* g = new QGridLayout(panel);
    const QList<QPair<QString, QLineEdit**>> shown = {{u"产品名称"_s, &pKind_}, {u"借桶时间"_s, &pTime_},
                                                      {u"未还桶数"_s, &pOut_},  {u"客户姓名"_s, &pName_},
                                                      {u"联系电话"_s, &pPhone_}, {u"联系地址"_s, &pAddress_}};
    const QStringList names = {u"kindEdit"_s, u"loanTimeEdit"_s, u"outstandingEdit"_s,
                               u"pNameEdit"_s, u"pPhoneEdit"_s, u"pAddressEdit"_s};
    // Six read-only fields, three to a row, take rows 0 and 1, so the return inputs sit on row 2.
    for (int i = 0; i < shown.size(); ++i) {
        *shown[i].second = edit(panel, names[i], true);
        g->addWidget(new QLabel(shown[i].first, panel), i / 3, (i % 3) * 2);
        g->addWidget(*shown[i].second, i / 3, (i % 3) * 2 + 1);
    }
    day_ = dateEdit(panel, u"returnDate"_s);
    count_ = numberEdit(panel, u"countEdit"_s);
    warehouse_ = combo(panel, u"warehouseCombo"_s, readOrEmpty([&] { return warehouseNames(db_); }));
    QPushButton* give = makeButton(u"归还"_s, u"returnButton"_s, panel);
    g->addWidget(new QLabel(u"还桶时间"_s, panel), 2, 0);
    g->addWidget(day_, 2, 1);
    g->addWidget(new QLabel(u"本次还桶"_s, panel), 2, 2);
    g->addWidget(count_, 2, 3);
    g->addWidget(new QLabel(u"放入库房"_s, panel), 2, 4);
    g->addWidget(warehouse_, 2, 5);
    g->addWidget(give, 2, 6);
    pl->addWidget(panel);
    // Without withReturn the window only lists loans.
    panel->setVisible(withReturn);
    pages_->addTab(page, u"欠桶查询及归还"_s);

    auto* spage = new QWidget(pages_);
    auto* sl = new QVBoxLayout(spage);
    auto* scond = new QHBoxLayout;
    sByTime_ = new QCheckBox(u"时间从"_s, spage);
    sByTime_->setObjectName(u"summaryByTimeCheck"_s);
    sFrom_ = dateEdit(spage, u"summaryFromDate"_s);
    sTo_ = dateEdit(spage, u"summaryToDate"_s);
    QPushButton* sFind = makeButton(u"查找"_s, u"summaryFindButton"_s, spage);
    QPushButton* sExport = makeButton(u"导出到EXCEL"_s, u"summaryExportButton"_s, spage);
    for (QWidget* w : std::initializer_list<QWidget*>{sByTime_, sFrom_, new QLabel(u"至"_s, spage), sTo_, sFind, sExport})
        scond->addWidget(w);
    scond->addStretch();
    sl->addLayout(scond);
    summary_ = Grid(spage,
                    {{u"客户自动编号"_s, u"ID"_s}, {u"总未还数量"_s, u"总未还数量"_s, K::Number}, {u"客户姓名"_s, u"客户姓名"_s},
                     {u"联系电话"_s, u"联系电话"_s}, {u"联系地址"_s, u"联系地址"_s}},
                    u"summaryGrid"_s);
    sl->addWidget(summary_.view, 1);
    summarySum_ = new QLabel(spage);
    summarySum_->setObjectName(u"summarySumLabel"_s);
    sl->addWidget(summarySum_);
    pages_->addTab(spage, u"欠桶汇总查询"_s);

    connect(find, &QPushButton::clicked, this, &LoanReturnForm::search);
    connect(sFind, &QPushButton::clicked, this, &LoanReturnForm::searchSummary);
    connect(give, &QPushButton::clicked, this, &LoanReturnForm::giveBack);
    connect(grid_.view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { showLoan(grid_.currentRow()); });
    connect(exportButton, &QPushButton::clicked, this, [this] {
        ExportOptions options;
        options.title = u"欠桶记录"_s;
        options.dropLast = 1;
        options.textColumns = {1};
        exportGrid(this, grid_.view->model(), options);
    });
    connect(sExport, &QPushButton::clicked, this, [this] {
        ExportOptions options;
        options.title = u"欠桶记录"_s;
        options.textColumns = {1};
        exportGrid(this, summary_.view->model(), options);
    });
    // Opened for a customer, the customer filter is ticked, filled in and searched at once.
    if (customerId) {
        byCustomer_->setChecked(true);
        customer_->setText(QString::number(customerId));
        search();
    }
    if (withReturn)
        askBeforeDiscarding(this, {cond, sFrom_, sTo_});
}

void LoanReturnForm::search()
{
    // The manual code and deleted-customer filters are added only in this window; the conversion
    // window uses just the shared ones.
    LoanFilter f = loanFilter(byTime_, from_, to_, byCustomer_, customer_);
    f.byCode = byCode_->isChecked();
    f.code = code_->text();
    f.deletedCustomers = deleted_->isChecked();
    const RowSet rows = readOrEmpty([&] { return findLoans(db_, f); });
    grid_.setRows(rows);
    sums_->setText(sumLine(rows, {u"桶数"_s, u"未还数量"_s}, kLoanColumns));
}

void LoanReturnForm::searchSummary()
{
    const RowSet rows = readOrEmpty([&] { return loanSummary(db_, sByTime_->isChecked(), sFrom_->date(), sTo_->date()); });
    summary_.setRows(rows);
    // Passing no columns makes the label the field name: "总未还数量合计：" followed by the total.
    summarySum_->setText(sumLine(rows, {u"总未还数量"_s}, {}));
}

void LoanReturnForm::showLoan(int row)
{
    if (row < 0)
        return;
    const QSqlRecord r = grid_.model->record(row);
    // The loan picked here is the one giveBack returns buckets to.
    loanId_ = r.value(u"id"_s).toLongLong();
    pKind_->setText(r.value(u"产品名称"_s).toString());
    pTime_->setText(r.value(u"时间"_s).toString());
    pOut_->setText(r.value(u"未还数量"_s).toString());
    pName_->setText(r.value(u"客户姓名"_s).toString());
    pPhone_->setText(r.value(u"联系电话"_s).toString());
    pAddress_->setText(r.value(u"联系地址"_s).toString());
    // The return date is reset to today each time a loan is picked.
    day_->setDate(Clock::instance().today());
}

void LoanReturnForm::clearPanel()
{
    loanId_ = 0;
    // The return date and warehouse stay as they were.
    for (QLineEdit* e : {pKind_, pTime_, pOut_, pName_, pPhone_, pAddress_, count_})
        e->clear();
}

void LoanReturnForm::giveBack()
{
    // The loan id is sent only when the panel shows a kind; an empty panel sends 0.
    const LoanReturnRequest r{pKind_->text().isEmpty() ? 0 : loanId_, pOut_->text(), count_->text(),
                              warehouse_->currentText(), day_->date()};
    // A non-empty text is the reason for refusing; the return stops there.
    const QString refusal = loanReturnRefusal(r);
    if (!refusal.isEmpty()) {
        prompter().warn(refusal);
        return;
    }
    if (!prompter().confirm(u"确实要进行归还操作吗？"_s, caption()))
        return;
    if (!reportStatus(returnLoan(db_, r, op())))
        return;
    clearPanel();
    markSaved(this);
    // Searching again shows the reduced outstanding count.
    search();
    notifyBoard();
}

// ---- Conversion

LoanConversionForm::LoanConversionForm(QSqlDatabase db, qint64 customerId, QWidget* parent) : QDialog(parent), db_(db)
{
    setObjectName(u"Ttong_qiantong"_s);
    setWindowTitle(u"欠桶查询和交纳押金"_s);
    resize(900, 600);
    auto* layout = new QVBoxLayout(this);
    auto* cond = new QGroupBox(u"查询条件"_s, this);
    auto* cl = new QHBoxLayout(cond);
    byTime_ = new QCheckBox(u"时间从"_s, cond);
    byTime_->setObjectName(u"byTimeCheck"_s);
    from_ = dateEdit(cond, u"fromDate"_s);
    to_ = dateEdit(cond, u"toDate"_s);
    byCustomer_ = new QCheckBox(u"客户编号"_s, cond);
    byCustomer_->setObjectName(u"byCustomerCheck"_s);
    customer_ = numberEdit(cond, u"customerEdit"_s);
    QPushButton* find = makeButton(u"查找"_s, u"findButton"_s, cond);
    for (QWidget* w : std::initializer_list<QWidget*>{byTime_, from_, new QLabel(u"至"_s, cond), to_, byCustomer_, customer_, find})
        cl->addWidget(w);
    cl->addStretch();
    layout->addWidget(cond);
    grid_ = Grid(this, {{u"单据编号"_s, u"单据编号"_s}, {u"客户编号"_s, u"客户编号"_s}, {u"客户姓名"_s, u"客户姓名"_s},
                        {u"联系地址"_s, u"联系地址"_s}, {u"联系电话"_s, u"联系电话"_s}, {u"产品名称"_s, u"产品名称"_s},
                        {u"未还数量"_s, u"未还数量"_s, K::Number}, {u"客户地区"_s, u"客户地区"_s}, {u"时间"_s, u"时间"_s}});
    layout->addWidget(grid_.view, 1);
    sum_ = new QLabel(this);
    sum_->setObjectName(u"sumLabel"_s);
    layout->addWidget(sum_);
    auto* panel = new QGroupBox(u"欠转租借操作"_s, this);
    auto* pl = new QHBoxLayout(panel);
    kind_ = edit(panel, u"kindEdit"_s, true);
    name_ = edit(panel, u"nameEdit"_s, true);
    count_ = edit(panel, u"countEdit"_s, true);
    deposit_ = numberEdit(panel, u"depositEdit"_s);
    QPushButton* take = makeButton(u"收取押金"_s, u"depositButton"_s, panel);
    for (const auto& [label, e] : {QPair<QString, QLineEdit*>{u"产品名称"_s, kind_}, {u"客户姓名"_s, name_},
                                   {u"桶数"_s, count_}, {u"收取押金"_s, deposit_}}) {
        pl->addWidget(new QLabel(label, panel));
        pl->addWidget(e);
    }
    pl->addWidget(take);
    layout->addWidget(panel);
    connect(find, &QPushButton::clicked, this, &LoanConversionForm::search);
    connect(take, &QPushButton::clicked, this, &LoanConversionForm::convert);
    // Only a mouse click picks a loan here, not moving the current row with the keyboard.
    connect(grid_.view, &QTableView::clicked, this, [this] {
        const int row = grid_.currentRow();
        if (row < 0)
            return;
        const QSqlRecord r = grid_.model->record(row);
        loanId_ = r.value(u"id"_s).toLongLong();
        kind_->setText(r.value(u"产品名称"_s).toString());
        name_->setText(r.value(u"客户姓名"_s).toString());
        // What becomes the rental: the buckets still owed.
        count_->setText(r.value(u"未还数量"_s).toString());
    });
    if (customerId) {
        byCustomer_->setChecked(true);
        customer_->setText(QString::number(customerId));
        search();
    }
    askBeforeDiscarding(this, {cond});
}

void LoanConversionForm::search()
{
    const LoanFilter f = loanFilter(byTime_, from_, to_, byCustomer_, customer_);
    const RowSet rows = readOrEmpty([&] { return findLoans(db_, f); });
    grid_.setRows(rows);
    sum_->setText(sumLine(rows, {u"未还数量"_s}, {}));
    // Clearing the pick after each search means a loan is converted only when picked from the
    // current list.
    loanId_ = 0;
    for (QLineEdit* e : {kind_, name_, count_})
        e->clear();
}

void LoanConversionForm::convert()
{
    if (!prompter().confirm(u"确实要进行租桶操作吗？"_s, caption()))
        return;
    // An empty list sends loan 0; convertLoan's status decides what that means.
    const qint64 loan = grid_.model->rowCount() == 0 ? 0 : loanId_;
    if (!reportStatus(convertLoan(db_, loan, deposit_->text(), op())))
        return;
    deposit_->clear();
    markSaved(this);
    search();
    notifyBoard();
}

// ---- Sale and exchange

BucketSaleForm::BucketSaleForm(QSqlDatabase db, bool exchange, QWidget* parent)
    : QDialog(parent), db_(db), exchange_(exchange)
{
    // One class serves both sale and exchange; the flag picks object name, title, size and layout.
    setObjectName(exchange ? u"TFkongtong_duihuan"_s : u"TFkongtong_xiaoshou"_s);
    setWindowTitle(exchange ? u"空桶对换"_s : u"空桶销售"_s);
    resize(820, exchange ? 600 : 420);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    code_ = edit(this, u"codeEdit"_s);
    QPushButton* find = makeButton(u"查询"_s, u"findButton"_s, this);
    top->addWidget(new QLabel(u"手工编码"_s, this));
    top->addWidget(code_);
    top->addWidget(find);
    top->addStretch();
    layout->addLayout(top);
    auto* cust = new QGroupBox(u"客户信息"_s, this);
    auto* cg = new QGridLayout(cust);
    // For an exchange, the customer block hides identity and birthday.
    fields_ = new CustomerFields(cust, cg, 0, !exchange);
    layout->addWidget(cust);
    // Read once and shared by every warehouse box of the form.
    const QStringList whs = readOrEmpty([&] { return warehouseNames(db_); });
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    if (!exchange) {
        auto* box = new QGroupBox(u"销售信息"_s, this);
        auto* g = new QGridLayout(box);
        kind_ = combo(box, u"kindCombo"_s, readOrEmpty([&] { return waterBucketKinds(db_); }), true);
        price_ = numberEdit(box, u"priceEdit"_s);
        quantity_ = numberEdit(box, u"quantityEdit"_s);
        warehouse_ = combo(box, u"warehouseCombo"_s, whs);
        due_ = numberEdit(box, u"dueEdit"_s);
        paid_ = numberEdit(box, u"paidEdit"_s);
        remark_ = edit(box, u"remarkEdit"_s);
        const QList<QPair<QString, QWidget*>> cells = {{u"商品名称"_s, kind_}, {u"单价"_s, price_},
                                                       {u"购买数量"_s, quantity_}, {u"库房名称"_s, warehouse_},
                                                       {u"应付货款"_s, due_}, {u"实付货款"_s, paid_}};
        // Six cells, three to a row, take rows 0 and 1, so the remark goes on row 2.
        for (int i = 0; i < cells.size(); ++i) {
            g->addWidget(new QLabel(cells[i].first, box), i / 3, (i % 3) * 2);
            g->addWidget(cells[i].second, i / 3, (i % 3) * 2 + 1);
        }
        g->addWidget(new QLabel(u"销售备注"_s, box), 2, 0);
        g->addWidget(remark_, 2, 1, 1, 5);
        layout->addWidget(box);
        ok = makeButton(u"保存"_s, u"saveButton"_s, this);
        ok->setAutoDefault(true);
        cancel = makeButton(u"退出"_s, u"closeButton"_s, this);
        // Enter walks price, quantity, amount due, amount paid, then Save.
        auto* enter = new EnterMoves(this);
        enter->add(price_, quantity_);
        enter->add(quantity_, due_);
        enter->add(due_, paid_);
        enter->add(paid_, ok);
    } else {
        auto* listBox = new QGroupBox(u"目前该客户租空桶情况"_s, this);
        auto* ll = new QVBoxLayout(listBox);
        rentals_ = Grid(listBox, {{u"产品名称"_s, u"产品名称"_s}, {u"桶数"_s, u"桶数"_s, K::Number},
                                  {u"收取押金"_s, u"收取押金"_s, K::Money}, {u"时间"_s, u"时间"_s},
                                  {u"未还数量"_s, u"未还数量"_s, K::Number}});
        ll->addWidget(rentals_.view);
        layout->addWidget(listBox, 1);
        // Both kind boxes start with every bucket kind; loadRentals later replaces the items of
        // the kind taken in.
        const QStringList products = readOrEmpty([&] { return bucketKinds(db_); });  // stock is kept by bucket kind
        auto* inBox = new QGroupBox(u"客户拿什么桶"_s, this);
        auto* ig = new QGridLayout(inBox);
        inKind_ = combo(inBox, u"inKindCombo"_s, products, true);
        inCount_ = numberEdit(inBox, u"inCountEdit"_s);
        deposit_ = numberEdit(inBox, u"depositEdit"_s);
        inWarehouse_ = combo(inBox, u"inWarehouseCombo"_s, whs);
        const QList<QPair<QString, QWidget*>> in = {{u"商品名称"_s, inKind_}, {u"数量"_s, inCount_},
                                                    {u"对换押金"_s, deposit_}, {u"放入库房"_s, inWarehouse_}};
        for (int i = 0; i < in.size(); ++i) {
            ig->addWidget(new QLabel(in[i].first, inBox), i, 0);
            ig->addWidget(in[i].second, i, 1);
        }
        auto* outBox = new QGroupBox(u"客户要换成什么桶"_s, this);
        auto* og = new QGridLayout(outBox);
        outKind_ = combo(outBox, u"outKindCombo"_s, products, true);
        outCount_ = numberEdit(outBox, u"outCountEdit"_s);
        outWarehouse_ = combo(outBox, u"outWarehouseCombo"_s, whs);
        const QList<QPair<QString, QWidget*>> out = {{u"商品名称"_s, outKind_}, {u"数量"_s, outCount_},
                                                     {u"出库库房"_s, outWarehouse_}};
        for (int i = 0; i < out.size(); ++i) {
            og->addWidget(new QLabel(out[i].first, outBox), i, 0);
            og->addWidget(out[i].second, i, 1);
        }
        auto* swap = new QHBoxLayout;
        swap->addWidget(inBox);
        swap->addWidget(outBox);
        layout->addLayout(swap);
        ok = makeButton(u"确定"_s, u"okButton"_s, this);
        cancel = makeButton(u"取消"_s, u"cancelButton"_s, this);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(find, &QPushButton::clicked, this, &BucketSaleForm::findCustomer);
    (new EnterMoves(this))->press(code_, find);
    connect(ok, &QPushButton::clicked, this, &BucketSaleForm::save);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    askBeforeDiscarding(this, {code_});
}

// An empty code opens the customer picker, which calls pick with the chosen id.
void BucketSaleForm::findCustomer()
{
    if (code_->text().trimmed().isEmpty()) {
        pickCustomer(this, exchange_ ? u"空桶对换"_s : u"空桶销售"_s, this, [this](qint64 id) { pick(id); });
        return;
    }
    const QList<QSqlRecord> found = readOrEmpty([&] {
        Sql q(db_, u"select * from 客户资料  where 手工编码=:手工编码"_s, {{u"手工编码"_s, code_->text().trimmed()}});
        return q.all();
    });
    // Duplicate codes clear only the id; the fields still show the previous customer.
    if (found.size() > 1) {
        prompter().warn(u"数据不唯一！！"_s);
        customerId_ = 0;
        fields_->id->clear();
        return;
    }
    // No match clears the customer, and in exchange mode the counts too.
    if (found.isEmpty()) {
        fields_->clear();
        customerId_ = 0;
        if (exchange_) {
            inCount_->clear();
            outCount_->clear();
        }
        return;
    }
    pick(found.first().value(u"id"_s).toLongLong());
}

void BucketSaleForm::pick(qint64 customerId) { showCustomer(customerId); }

// An id with no row leaves the current customer shown.
void BucketSaleForm::showCustomer(qint64 id)
{
    const QSqlRecord r = customerRecord(db_, id);
    if (r.isEmpty())
        return;
    fields_->show(r);
    customerId_ = id;
    if (exchange_)
        loadRentals();
}

// Kinds the customer is renting, each once in first-seen order: rows A, B, A give A, B.
void BucketSaleForm::loadRentals()
{
    const RowSet rows = readOrEmpty([&] { return openRentalsOf(db_, customerId_); });
    rentals_.setRows(rows);
    QStringList kinds;
    for (int i = 0; i < rows.count(); ++i)
        if (!kinds.contains(rows.value(i, u"产品名称"_s).toString()))
            kinds << rows.value(i, u"产品名称"_s).toString();
    inKind_->clear();
    inKind_->addItems(kinds);
}

void BucketSaleForm::save()
{
    // A sale is checked, confirmed and saved, then the dialog closes.
    if (!exchange_) {
        const SaleRequest r{customerId_, kind_->currentText(), warehouse_->currentText(), price_->text(), quantity_->text(),
                            due_->text(), paid_->text(),       remark_->text()};
        const QString refusal = saleRefusal(r);
        if (!refusal.isEmpty()) {
            prompter().warn(refusal);
            return;
        }
        if (!prompter().confirm(u"确实要继续吗？"_s, caption()))
            return;
        if (!reportStatus(sellBuckets(db_, r, op())))
            return;
        prompter().inform(u"空桶销售完毕！！"_s);
        notifyBoard();
        accept();
        return;
    }
    // An exchange has no check or question here; exchangeBuckets decides, and the dialog stays
    // open for another.
    const ExchangeRequest r{customerId_,        inKind_->currentText(),  inCount_->text(),
                            deposit_->text(),   inWarehouse_->currentText(), outKind_->currentText(),
                            outCount_->text(),  outWarehouse_->currentText()};
    if (!reportStatus(exchangeBuckets(db_, r, op())))
        return;
    prompter().inform(u"对换完毕"_s);
    // Reloading shows the rental counts after the exchange and refreshes the kinds the customer
    // can hand in.
    loadRentals();
    for (QLineEdit* e : {inCount_, outCount_, deposit_})
        e->clear();
    inKind_->setCurrentIndex(-1);
    outKind_->setCurrentIndex(-1);
    markSaved(this);
    notifyBoard();
}

// ---- Stock by hand

BucketStockMoveForm::BucketStockMoveForm(QSqlDatabase db, bool issue, QWidget* parent)
    : QDialog(parent), db_(db), issue_(issue)
{
    setObjectName(issue ? u"Tkongtong_chuku"_s : u"Tkongtong_ruku"_s);
    setWindowTitle(issue ? u"空桶出库"_s : u"空桶入库"_s);
    resize(560, 600);
    auto* layout = new QVBoxLayout(this);
    auto* g = new QGridLayout;
    day_ = dateEdit(this, u"dateEdit"_s);
    remark_ = edit(this, u"remarkEdit"_s);
    warehouse_ = combo(this, u"warehouseCombo"_s, readOrEmpty([&] { return warehouseNames(db_); }));
    g->addWidget(new QLabel(issue ? u"出库日期"_s : u"入库日期"_s, this), 0, 0);
    g->addWidget(day_, 0, 1);
    g->addWidget(new QLabel(u"库房名称"_s, this), 0, 2);
    g->addWidget(warehouse_, 0, 3);
    g->addWidget(new QLabel(issue ? u"出库备注"_s : u"入库备注"_s, this), 1, 0);
    g->addWidget(remark_, 1, 1, 1, 3);
    if (issue) {
        supplier_ = combo(this, u"supplierCombo"_s, readOrEmpty([&] { return suppliers(db_); }));
        // Index -1 starts the supplier blank.
        supplier_->setCurrentIndex(-1);
        g->addWidget(new QLabel(u"返给供应商"_s, this), 2, 0);
        g->addWidget(supplier_, 2, 1);
    }
    layout->addLayout(g);
    kinds_ = readOrEmpty([&] { return bucketKinds(db_); });
    // A fixed sheet of 11 rows, each a kind and a count.
    lines_ = new QTableWidget(11, 2, this);
    lines_->setObjectName(u"linesGrid"_s);
    lines_->setHorizontalHeaderLabels({u"产品名称（空桶）"_s, u"数量"_s});
    lines_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    layout->addWidget(lines_, 1);
    QPushButton* ok = makeButton(u"确定"_s, u"okButton"_s, this);
    QPushButton* cancel = makeButton(u"取消"_s, u"cancelButton"_s, this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &BucketStockMoveForm::save);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resetLines();
    askBeforeDiscarding(this);
}

// Puts a new blank kind box and count edit in every row; setCellWidget deletes a widget it
// replaces, so the old rows' inputs go away.
void BucketStockMoveForm::resetLines()
{
    for (int r = 0; r < lines_->rowCount(); ++r) {
        auto* kind = new QComboBox(lines_);
        kind->setEditable(true);
        kind->addItems(kinds_);
        kind->setCurrentIndex(-1);
        kind->setEditText({});
        lines_->setCellWidget(r, 0, kind);
        lines_->setCellWidget(r, 1, numberEdit(lines_, u"count%1"_s.arg(r)));
    }
}

void BucketStockMoveForm::save()
{
    QList<StockLine> lines;
    // Every row is sent, blank ones included; the data functions decide which lines count.
    for (int r = 0; r < lines_->rowCount(); ++r)
        lines.append({qobject_cast<QComboBox*>(lines_->cellWidget(r, 0))->currentText(),
                      qobject_cast<QLineEdit*>(lines_->cellWidget(r, 1))->text()});
    // supplier_ exists only when issue_ is set, and only that branch reads it.
    const Status st = issue_ ? issueByHand(db_, lines, warehouse_->currentText(), remark_->text(),
                                           supplier_->currentText(), day_->date(), op())
                             : receiveByHand(db_, lines, warehouse_->currentText(), remark_->text(), day_->date(), op());
    if (!reportStatus(st))
        return;
    prompter().inform(issue_ ? u"空桶出库操作完毕！！"_s : u"空桶入库操作完毕！！"_s);
    // After a receipt the remark is cleared; after an issue it stays.
    if (!issue_)
        remark_->clear();
    resetLines();
    // The fresh lines' drop-downs count as input too; nothing is typed in them yet.
    askBeforeDiscarding(this);
}

// ---- Ledgers

BucketLedgerForm::BucketLedgerForm(QSqlDatabase db, LedgerLayout ledger, QWidget* parent)
    : QDialog(parent), db_(db), ledger_(std::move(ledger))
{
    setObjectName(ledger_.objectName);
    setWindowTitle(ledger_.title);
    resize(960, 600);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    // One radio button per page; the first starts checked.
    for (int i = 0; i < ledger_.pages.size(); ++i) {
        auto* b = new QRadioButton(ledger_.pages[i], this);
        b->setObjectName(u"page%1Radio"_s.arg(i));
        b->setChecked(i == 0);
        pageButtons_ << b;
        bar->addWidget(b);
        // The button being unchecked also signals and is ignored; the checked one makes its grid
        // the only one visible and searches that page.
        connect(b, &QRadioButton::toggled, this, [this, i](bool on) {
            if (!on)
                return;
            page_ = i;
            for (int j = 0; j < grids_.size(); ++j)
                grids_[j].view->setVisible(j == i);
            search();
        });
    }
    // noDates shows no dates; tickedDates puts them behind a checkbox; otherwise they are always
    // applied.
    if (!ledger_.noDates) {
        if (ledger_.tickedDates) {
            byTime_ = new QCheckBox(u"时间从"_s, this);
            byTime_->setObjectName(u"byTimeCheck"_s);
            bar->addWidget(byTime_);
        } else {
            bar->addWidget(new QLabel(u"从"_s, this));
        }
        from_ = dateEdit(this, u"fromDate"_s);
        // yearBack starts the range a year before today.
        if (ledger_.yearBack)
            from_->setDate(Clock::instance().today().addYears(-1));
        to_ = dateEdit(this, u"toDate"_s);
        bar->addWidget(from_);
        bar->addWidget(new QLabel(ledger_.tickedDates ? u"至"_s : u"到"_s, this));
        bar->addWidget(to_);
    }
    if (!ledger_.nameLabel.isEmpty()) {
        byName_ = new QCheckBox(ledger_.nameLabel, this);
        byName_->setObjectName(u"byNameCheck"_s);
        name_ = edit(this, u"nameEdit"_s);
        bar->addWidget(byName_);
        bar->addWidget(name_);
    }
    if (!ledger_.secondNameLabel.isEmpty()) {
        bySecond_ = new QCheckBox(ledger_.secondNameLabel, this);
        bySecond_->setObjectName(u"bySecondCheck"_s);
        second_ = edit(this, u"secondEdit"_s);
        bar->addWidget(bySecond_);
        bar->addWidget(second_);
    }
    QPushButton* find = makeButton(ledger_.searchCaption, u"findButton"_s, this);
    bar->addWidget(find);
    connect(find, &QPushButton::clicked, this, &BucketLedgerForm::search);
    if (ledger_.remove) {
        QPushButton* del = makeButton(u"删除"_s, u"deleteButton"_s, this);
        bar->addWidget(del);
        connect(del, &QPushButton::clicked, this, &BucketLedgerForm::removeCurrent);
    }
    if (!ledger_.exportTitles.isEmpty()) {
        QPushButton* ex = makeButton(u"导出到EXCEL"_s, u"exportButton"_s, this);
        bar->addWidget(ex);
        connect(ex, &QPushButton::clicked, this, [this] {
            ExportOptions e;
            // A page without its own export title uses the first one.
            e.title = ledger_.exportTitles.value(page_, ledger_.exportTitles.first());
            e.dropLast = 1;
            e.textColumns = ledger_.textColumns;
            exportGrid(this, grids_[page_].view->model(), e);
        });
    }
    if (!ledger_.printTitle.isEmpty()) {
        QPushButton* pr = makeButton(u"打印"_s, u"printButton"_s, this);
        bar->addWidget(pr);
        connect(pr, &QPushButton::clicked, this, &BucketLedgerForm::printList);
    }
    if (ledger_.explain) {
        QPushButton* ex = makeButton(u"说明"_s, u"explainButton"_s, this);
        bar->addWidget(ex);
        connect(ex, &QPushButton::clicked, this, [this] { ledger_.explain(this); });
    }
    bar->addStretch();
    layout->addLayout(bar);
    for (int i = 0; i < ledger_.columns.size(); ++i) {
        // One grid per page, named grid, grid1, grid2 and so on; only the first starts visible.
        grids_ << Grid(this, ledger_.columns[i], i == 0 ? u"grid"_s : u"grid%1"_s.arg(i));
        grids_.last().view->setVisible(i == 0);
        layout->addWidget(grids_.last().view, 1);
    }
    sums_ = new QLabel(this);
    sums_->setObjectName(u"sumLabel"_s);
    layout->addWidget(sums_);
}

void BucketLedgerForm::tickDates(bool on)
{
    // Without a date checkbox there is nothing to tick.
    if (byTime_)
        byTime_->setChecked(on);
}

void BucketLedgerForm::showToday()
{
    tickDates(true);
    if (from_) {
        from_->setDate(Clock::instance().today());
        to_->setDate(Clock::instance().today());
    }
    // A todayPage of 0 or out of range searches the current page directly.
    if (ledger_.todayPage > 0 && ledger_.todayPage < pageButtons_.size())
        pageButtons_[ledger_.todayPage]->setChecked(true);  // searches
    else
        search();
}

void BucketLedgerForm::search()
{
    // With no date checkbox the dates always apply; with no date edits the dates are invalid QDate
    // values.
    const bool byTime = byTime_ ? byTime_->isChecked() : true;
    const QDate from = from_ ? from_->date() : QDate();
    const QDate to = to_ ? to_->date() : QDate();
    // A name goes to the loader only while its box is ticked; otherwise it is empty.
    const QString name = byName_ && byName_->isChecked() ? name_->text() : QString();
    const QString second = bySecond_ && bySecond_->isChecked() ? second_->text() : QString();
    const RowSet rows = readOrEmpty([&] {
        // A layout with a second name uses loadWithSecond; all others use load.
        return ledger_.loadWithSecond ? ledger_.loadWithSecond(db_, page_, byTime, from, to, name, second)
                                      : ledger_.load(db_, page_, byTime, from, to, name);
    });
    grids_[page_].setRows(rows);
    // Totals use the current page's columns for their labels.
    sums_->setText(sumLine(rows, ledger_.sumFields, ledger_.columns[page_]));
}

void BucketLedgerForm::printList()
{
    // Prints the rows of the current page only.
    print::previewList(this, ledger_.printTitle, {}, ledger_.printColumns, grids_[page_].model->rows());
}

void BucketLedgerForm::removeCurrent()
{
    const int row = grids_[page_].currentRow();
    // With nothing current, the layout's warning is shown if it has one.
    if (row < 0) {
        if (!ledger_.removeEmpty.isEmpty())
            prompter().warn(ledger_.removeEmpty);
        return;
    }
    if (!ledger_.removeQuestion.isEmpty() && !prompter().confirm(ledger_.removeQuestion, caption()))
        return;
    // The delete action gets the page and the whole record and picks the fields it needs itself.
    if (!reportStatus(ledger_.remove(db_, page_, grids_[page_].model->record(row))))
        return;
    search();
    prompter().inform(ledger_.removedMessage);
    notifyBoard();
}

// Two pages: open rentals, which are kRentalColumns with the customer number first, and the rental
// history. The loader ignores the date tick and the name.
LedgerLayout rentalLedger()
{
    LedgerLayout s;
    s.objectName = u"Ttong_chuzu_chaxun"_s;
    s.title = u"出租桶查询"_s;
    s.pages = {u"已租借未归还的桶"_s, u"租借桶流水帐"_s};
    const QList<Col> history = {{u"客户编号"_s, u"客户编号"_s}, {u"客户姓名"_s, u"客户姓名"_s}, {u"联系电话"_s, u"联系电话"_s},
                                {u"联系地址"_s, u"联系地址"_s}, {u"客户地区"_s, u"客户地区"_s}, {u"产品名称"_s, u"产品名称"_s},
                                {u"桶数"_s, u"桶数"_s, K::Number}, {u"收取押金"_s, u"收取押金"_s, K::Money},
                                {u"库房名称"_s, u"库房名称"_s}, {u"单据编号"_s, u"单据编号"_s}, {u"时间"_s, u"时间"_s}};
    QList<Col> open = kRentalColumns;
    open.prepend({u"客户编号"_s, u"客户编号"_s});
    s.columns = {open, history};
    s.sumFields = {u"桶数"_s, u"收取押金"_s};
    s.load = [](QSqlDatabase db, int page, bool, QDate from, QDate to, QString) {
        return page == 0 ? outstandingRentals(db, from, to) : rentalHistory(db, from, to);
    };
    s.remove = [](QSqlDatabase db, int page, const QSqlRecord& r) {
        // Only a history row can be deleted; deleting from the open page is refused with a
        // message.
        if (page != 1)
            return Status::failure(u"请在租借桶流水帐中选择要删除的出租记录"_s);
        // A rental is undone by customer, stored time and event number.
        return undoRental(db, r.value(u"客户编号"_s).toLongLong(), storedTime(r.value(u"时间"_s)), op(),
                          r.value(u"事件号"_s).toLongLong());
    };
    s.removeQuestion = u"确实要删除该出租桶记录吗？"_s;
    s.exportTitles = {u"已出租未还桶资料"_s, u"租借桶流水账"_s};
    // Showing today opens the history page.
    s.todayPage = 1;
    s.textColumns = {4};
    return s;
}

LedgerLayout takeBackLedger()
{
    LedgerLayout s;
    s.objectName = u"Ttong_guihuan_chaxun"_s;
    s.title = u"回收桶明细查询"_s;
    // One page of take-backs, dated by both the deposit time and the take-back time.
    s.columns = {{{u"客户编号"_s, u"客户编号"_s}, {u"客户姓名"_s, u"客户姓名"_s}, {u"联系电话"_s, u"联系电话"_s},
                  {u"产品名称"_s, u"产品名称"_s}, {u"桶数"_s, u"桶数"_s, K::Number}, {u"收取押金"_s, u"收取押金"_s, K::Money},
                  {u"收取租金"_s, u"收取租金"_s, K::Money}, {u"返还押金"_s, u"返还押金"_s, K::Money},
                  {u"收押金时间"_s, u"收押金时间"_s}, {u"回收桶时间"_s, u"回收桶时间"_s}, {u"库房名称"_s, u"库房名称"_s}}};
    s.sumFields = {u"桶数"_s, u"收取租金"_s, u"返还押金"_s};
    s.load = [](QSqlDatabase db, int, bool, QDate from, QDate to, QString) { return takeBackHistory(db, from, to); };
    // A take-back is undone by customer, take-back time and event number.
    s.remove = [](QSqlDatabase db, int, const QSqlRecord& r) {
        return undoTakeBack(db, r.value(u"客户编号"_s).toLongLong(), storedTime(r.value(u"回收桶时间"_s)), op(),
                            r.value(u"事件号"_s).toLongLong());
    };
    s.removeQuestion = u"确实要进行删除该回收桶记录吗？"_s;
    return s;
}

LedgerLayout loanReturnsLedger()
{
    LedgerLayout s;
    s.objectName = u"TFhuantong_chaxun"_s;
    s.title = u"还桶查询"_s;
    // The dates sit behind a checkbox, and the name can filter by customer.
    s.tickedDates = true;
    s.nameLabel = u"客户名称"_s;
    s.searchCaption = u"查询"_s;
    s.columns = {{{u"客户姓名"_s, u"客户姓名"_s}, {u"产品名称"_s, u"产品名称"_s}, {u"单据编号"_s, u"单据编号"_s},
                  {u"桶数"_s, u"桶数"_s, K::Number}, {u"时间"_s, u"时间"_s}, {u"联系地址"_s, u"联系地址"_s},
                  {u"联系电话"_s, u"联系电话"_s}, {u"客户地区"_s, u"客户地区"_s}}};
    s.sumFields = {u"桶数"_s};
    // Ticked, it lists today's returns whatever the dates say: the day's figure relies on it.
    s.load = [](QSqlDatabase db, int, bool byTime, QDate, QDate, QString name) { return loanReturns(db, byTime, name); };
    return s;
}

LedgerLayout bucketStockList()
{
    LedgerLayout s;
    s.objectName = u"Tkongtong_kucun"_s;
    s.title = u"空桶库存查询"_s;
    // Current stock has no dates; the button only refreshes.
    s.noDates = true;
    s.searchCaption = u"刷新"_s;
    s.columns = {{{u"库房名称"_s, u"库房名称"_s}, {u"空桶名称"_s, u"产品名称"_s}, {u"数量"_s, u"数量"_s, K::Number}}};
    s.sumFields = {u"数量"_s};
    s.load = [](QSqlDatabase db, int, bool, QDate, QDate, QString) { return bucketStockRows(db); };
    s.exportTitles = {u"客户资料"_s};
    // The explanation comes as two messages: what lowers the empty-bucket stock, then what raises
    // it.
    s.explain = [](QWidget*) {
        prompter().inform(u"导致空桶库存减少的操作有：1、产品入库同时空桶返厂，2、桶装水退款操作，3、回收桶记录删除，4、空桶出租和借用，"
                          "5、空桶出库，6、空桶销售，7、空桶兑换"_s);
        prompter().inform(u"导致空桶库存增加的操作有：1、回单空桶入库，2、租桶回收，3、删除租桶记录，4、欠桶归还，5、空桶入库，6、成批收款，"
                          "7、空桶销售退款，8、空桶兑换"_s);
    };
    return s;
}

LedgerLayout intakeLedger()
{
    LedgerLayout s;
    s.objectName = u"TFtong_ruku_mingxi"_s;
    s.title = u"空桶入库明细查询"_s;
    // The name box filters by bucket name.
    s.nameLabel = u"空桶名称"_s;
    s.searchCaption = u"查询"_s;
    s.columns = {{{u"空桶名称"_s, u"产品名称"_s}, {u"数量"_s, u"数量"_s, K::Number}, {u"操作员"_s, u"操作员"_s},
                  {u"时间"_s, u"时间"_s}, {u"订水单据编号"_s, u"订水单据编号"_s}, {u"库房名称"_s, u"库房名称"_s},
                  {u"入库备注"_s, u"入库备注"_s}}};
    s.sumFields = {u"数量"_s};
    s.load = [](QSqlDatabase db, int, bool, QDate from, QDate to, QString name) { return intakeRows(db, from, to, name); };
    return s;
}

// Issues are filtered by dates only; there is no name box.
LedgerLayout issueLedger()
{
    LedgerLayout s;
    s.objectName = u"TFtong_chuku_mingxi"_s;
    s.title = u"空桶出库明细表"_s;
    s.searchCaption = u"查询"_s;
    s.columns = {{{u"空桶名称"_s, u"产品名称"_s}, {u"数量"_s, u"数量"_s, K::Number}, {u"操作员"_s, u"操作员"_s},
                  {u"时间"_s, u"时间"_s}, {u"出库备注"_s, u"出库备注"_s}}};
    s.sumFields = {u"数量"_s};
    s.load = [](QSqlDatabase db, int, bool, QDate from, QDate to, QString) { return issueRows(db, from, to); };
    return s;
}

}  // namespace wd::containers
