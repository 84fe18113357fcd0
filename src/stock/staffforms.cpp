/*
 * Builds the list windows and edit forms for delivery workers, salesmen and suppliers on top of
 * the staff functions. StaffListBase owns the grid and the key column and runs new, change and
 * delete; each list subclass supplies its rows, its form and its delete call. Opening a form runs
 * it modally and then reloads the grid, whatever the outcome, so saved, deleted or vanished rows
 * show at once. Each form keeps its RowRef, saves through the matching staff save, and closes only
 * when that save succeeds. The worker and supplier forms report through loaded() when their row
 * could not be read.
 */
#include "stock/staffforms.h"

#include "data/session.h"
#include "ui/deskkeys.h"
#include "ui/prompter.h"

#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace wd {

namespace {

QLineEdit* lineEdit(QWidget* parent, const char* objectName)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(objectName));
    return e;
}

// "确定" and "取消" at the foot of an edit form; Enter on a focused "确定" saves.
QHBoxLayout* okCancel(QDialog* form, QPushButton** okOut)
{
    // Only 取消 is wired here; the caller connects 确定 to its own save, which is why the button is
    // handed back through okOut.
    QPushButton* ok = makeButton(u"确定"_s, u"okButton"_s, form);
    ok->setAutoDefault(true);
    QPushButton* cancel = makeButton(u"取消"_s, u"cancelButton"_s, form);
    QObject::connect(cancel, &QPushButton::clicked, form, &QDialog::reject);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    *okOut = ok;
    return row;
}

QString goneText() { return u"该记录已不存在，请重新打开列表！！"_s; }
}  // namespace

// ---- Lists

StaffListBase::StaffListBase(QSqlDatabase db, QString keyColumn, QList<RecordModel::Column> columns, QWidget* parent)
    : QDialog(parent), db_(db), keyColumn_(std::move(keyColumn)), grid_(this, std::move(columns))
{
    // Double-clicking works on the grid's current row and follows the same path as the 修改 button.
    connect(grid_.view, &QTableView::doubleClicked, this, &StaffListBase::editRow);
}

// Built only by the worker and salesman lists, since the supplier list lays out a menu bar
// instead. The grid view gets stretch 1 so it takes the spare height.
void StaffListBase::layOutWithButtons()
{
    auto* buttons = new QHBoxLayout;
    QPushButton* add = makeButton(u"新建"_s, u"newButton"_s, this);
    QPushButton* edit = makeButton(u"修改"_s, u"editButton"_s, this);
    QPushButton* del = makeButton(u"删除"_s, u"deleteButton"_s, this);
    QPushButton* exit = makeButton(u"退出"_s, u"exitButton"_s, this);
    for (QPushButton* b : {add, edit, del, exit})
        buttons->addWidget(b);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(grid_.view, 1);
    connect(add, &QPushButton::clicked, this, &StaffListBase::newRow);
    connect(edit, &QPushButton::clicked, this, &StaffListBase::editRow);
    connect(del, &QPushButton::clicked, this, &StaffListBase::deleteRow);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
}

void StaffListBase::reload()
{
    // When reading fails, the error is reported and the grid keeps what it showed before, because
    // setRecords is never reached.
    try {
        grid_.setRecords(rows());
    } catch (const SqlError& e) {
        reportError(e.text());
    }
}

staff::RowRef StaffListBase::currentRef() const
{
    const int row = grid_.currentRow();
    // With no current row the default reference has rowid 0, which editRow and deleteRow read
    // through isNew as nothing selected.
    return row < 0 ? staff::RowRef() : staff::refOf(grid_.model->record(row), keyColumn_);
}

// Lists take the delete caption from the session unless they override this.
QString StaffListBase::deleteCaption() const { return Session::current().confirmCaption(); }

void StaffListBase::newRow()
{
    // An empty reference tells the form to start a new row. The grid reloads after the form
    // closes, whether it was saved or cancelled.
    openForm({});
    reload();
}

void StaffListBase::editRow()
{
    const staff::RowRef ref = currentRef();
    if (ref.isNew())
        return;
    openForm(ref);
    reload();
}

void StaffListBase::deleteRow()
{
    const staff::RowRef ref = currentRef();
    if (ref.isNew())
        return;
    // Nothing is removed unless the clerk confirms. A refusal from a stale reference comes back
    // through reportStatus, and the reload then drops the gone row from the grid.
    if (!Prompter::instance().confirm(u"确实要删除吗？"_s, deleteCaption()))
        return;
    reportStatus(remove(ref));
    reload();
}

// ---- Delivery workers

WorkerListWindow::WorkerListWindow(QSqlDatabase db, QWidget* parent)
    : StaffListBase(db, u"姓名"_s,
                    {{u"姓名"_s, u"姓名"_s},
                     {u"电话"_s, u"电话"_s},
                     {u"所用车辆"_s, u"所用车辆"_s},
                     {u"配送提成"_s, u"配送提成"_s},
                     {u"一级区域"_s, u"一级区域"_s}},
                    parent)
{
    setObjectName(u"Tpeisongyuan_list"_s);
    setWindowTitle(u"配送员列表"_s);
    resize(640, 420);
    layOutWithButtons();
    reload();
}

QList<QSqlRecord> WorkerListWindow::rows() { return staff::workerRows(db_); }

void WorkerListWindow::openForm(const staff::RowRef& ref)
{
    // loaded() is false when the row has vanished or when reading it threw. In the second case the
    // clerk sees the database error from the form and then the gone message.
    WorkerForm form(db_, ref, this);
    if (form.loaded())
        form.exec();
    else
        Prompter::instance().inform(goneText());
}

Status WorkerListWindow::remove(const staff::RowRef& ref) { return staff::deleteWorker(db_, ref); }

WorkerForm::WorkerForm(QSqlDatabase db, const staff::RowRef& ref, QWidget* parent)
    : QDialog(parent), db_(db), ref_(ref)
{
    setObjectName(u"Tpeisongyuan_add"_s);
    setWindowTitle(u"配送员管理"_s);
    name_ = lineEdit(this, "nameEdit");
    phone_ = lineEdit(this, "phoneEdit");
    vehicle_ = lineEdit(this, "vehicleEdit");
    commission_ = new QComboBox(this);
    commission_->setObjectName(u"commissionCombo"_s);
    commission_->addItems({u"否"_s, u"是"_s});
    region_ = new QComboBox(this);
    region_->setObjectName(u"regionCombo"_s);

    auto* form = new QFormLayout;
    form->addRow(u"员工姓名"_s, name_);
    form->addRow(u"联系电话"_s, phone_);
    form->addRow(u"所用车辆"_s, vehicle_);
    form->addRow(u"配送提成"_s, commission_);
    form->addRow(u"配送区域"_s, region_);
    QPushButton* ok = nullptr;
    QHBoxLayout* buttons = okCancel(this, &ok);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    // Registers each field with the widget after it, from name to phone to vehicle to 确定; the two
    // combo boxes are left out.
    auto* enter = new EnterMoves(this);
    enter->add(name_, phone_);
    enter->add(phone_, vehicle_);
    enter->add(vehicle_, ok);
    connect(ok, &QPushButton::clicked, this, &WorkerForm::save);

    // A default WorkerFields starts with commission 是 and an empty region. For a new worker the
    // empty region is never appended, so the region combo is set to index -1. Saving without a
    // choice then sends an empty region, which saveWorker refuses.
    staff::WorkerFields f;  // a new worker earns delivery commission
    try {
        // The choices are filled before the row is loaded so a stored region can be looked up
        // among them. A failure in either step marks the form not loaded.
        region_->addItems(staff::workerRegionChoices(db_));
        if (!ref_.isNew())
            loaded_ = staff::loadWorker(db_, ref_, &f);
    } catch (const SqlError& e) {
        loaded_ = false;
        reportError(e.text());
    }
    name_->setText(f.name);
    phone_->setText(f.phone);
    vehicle_->setText(f.vehicle);
    commission_->setCurrentIndex(commission_->findText(f.commission));
    int region = region_->findText(f.region, Qt::MatchExactly);
    // A stored region that is no longer among the choices is appended and selected, so saving
    // unchanged keeps the stored value instead of clearing it.
    if (region < 0 && !f.region.isEmpty()) {
        region_->addItem(f.region);
        region = region_->count() - 1;
    }
    region_->setCurrentIndex(region);
    askBeforeDiscarding(this);
}

void WorkerForm::save()
{
    // Built in the declared order of WorkerFields: name, phone, vehicle, commission, region.
    const staff::WorkerFields f{name_->text(), phone_->text(), vehicle_->text(), commission_->currentText(),
                                region_->currentText()};
    // The form closes only on success; after a refusal it stays open with the clerk's input.
    if (reportStatus(staff::saveWorker(db_, ref_, f)))
        accept();
}

// ---- Salesmen

SalesmanListWindow::SalesmanListWindow(QSqlDatabase db, QWidget* parent)
    : StaffListBase(db, u"姓名"_s, {{u"姓名"_s, u"姓名"_s}}, parent)
{
    setObjectName(u"TFyewuyuan_guanli"_s);
    setWindowTitle(u"业务员管理"_s);
    resize(360, 420);
    layOutWithButtons();
    reload();
}

QList<QSqlRecord> SalesmanListWindow::rows() { return staff::salesmanRows(db_); }

void SalesmanListWindow::openForm(const staff::RowRef& ref)
{
    // The salesman form reads nothing from the database, so there is no loaded check here.
    SalesmanForm form(db_, ref, this);
    form.exec();
}

Status SalesmanListWindow::remove(const staff::RowRef& ref) { return staff::deleteSalesman(db_, ref); }

SalesmanForm::SalesmanForm(QSqlDatabase db, const staff::RowRef& ref, QWidget* parent)
    : QDialog(parent), db_(db), ref_(ref)
{
    setObjectName(u"TFyewuyuan_add"_s);
    setWindowTitle(u"业务员信息添加"_s);
    name_ = lineEdit(this, "nameEdit");
    // The name comes from the list row the reference was built from; a new reference has an empty
    // name.
    name_->setText(ref_.name);
    auto* form = new QFormLayout;
    form->addRow(u"业务员姓名"_s, name_);
    QPushButton* ok = nullptr;
    QHBoxLayout* buttons = okCancel(this, &ok);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &SalesmanForm::save);
    askBeforeDiscarding(this);
}

void SalesmanForm::save()
{
    if (reportStatus(staff::saveSalesman(db_, ref_, name_->text())))
        accept();
}

// ---- Suppliers

SupplierListWindow::SupplierListWindow(QSqlDatabase db, QWidget* parent)
    : StaffListBase(db, u"供货商"_s,
                    {{u"供货商"_s, u"供货商"_s},
                     {u"联系人"_s, u"联系人"_s},
                     {u"电话"_s, u"电话"_s},
                     {u"手机"_s, u"手机"_s},
                     {u"地址"_s, u"地址"_s},
                     {u"欠空桶"_s, u"欠空桶"_s, RecordModel::Kind::Number},
                     {u"未付货款"_s, u"未付货款"_s, RecordModel::Kind::Money}},
                    parent)
{
    setObjectName(u"TFgonghuoshang_list"_s);
    setWindowTitle(u"供货商列表"_s);
    resize(760, 440);

    auto* menu = new QMenuBar(this);
    // Each menu action is bound to a base-class slot through a member pointer. This gives the menu
    // the same new, change and delete path as the buttons of the other lists.
    auto action = [&](const char* text, const char* objectName, void (StaffListBase::*slot)()) {
        QAction* a = menu->addAction(QString::fromUtf8(text));
        a->setObjectName(QString::fromLatin1(objectName));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    action("添加", "addAction", &StaffListBase::newRow);
    action("修改", "editAction", &StaffListBase::editRow);
    action("删除", "deleteAction", &StaffListBase::deleteRow);
    // 返回 closes the list, as 退出 does in the other lists.
    QAction* back = menu->addAction(u"返回"_s);
    back->setObjectName(u"backAction"_s);
    connect(back, &QAction::triggered, this, &QDialog::reject);

    // The grid view moves into the group box's layout, which reparents it to the group.
    auto* group = new QGroupBox(u"供货商信息列表"_s, this);
    auto* inGroup = new QVBoxLayout(group);
    inGroup->addWidget(grid_.view);
    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(menu);
    layout->addWidget(group, 1);
    reload();
}

QList<QSqlRecord> SupplierListWindow::rows() { return staff::supplierRows(db_); }

void SupplierListWindow::openForm(const staff::RowRef& ref)
{
    SupplierForm form(db_, ref, this);
    if (form.loaded())
        form.exec();
    else
        Prompter::instance().inform(goneText());
}

Status SupplierListWindow::remove(const staff::RowRef& ref) { return staff::deleteSupplier(db_, ref); }

// The supplier list gives the delete confirmation a fixed caption instead of the session's.
QString SupplierListWindow::deleteCaption() const { return u"deda2008"_s; }

SupplierForm::SupplierForm(QSqlDatabase db, const staff::RowRef& ref, QWidget* parent)
    : QDialog(parent), db_(db), ref_(ref)
{
    setObjectName(u"TFgonghuoshang_add"_s);
    setWindowTitle(u"增加供货商"_s);
    name_ = lineEdit(this, "nameEdit");
    contact_ = lineEdit(this, "contactEdit");
    phone_ = lineEdit(this, "phoneEdit");
    mobile_ = lineEdit(this, "mobileEdit");
    address_ = lineEdit(this, "addressEdit");
    owedBuckets_ = lineEdit(this, "owedBucketsEdit");
    unpaid_ = lineEdit(this, "unpaidEdit");

    auto* form = new QFormLayout;
    form->addRow(u"供货商名称"_s, name_);
    form->addRow(u"联系人"_s, contact_);
    form->addRow(u"电话"_s, phone_);
    form->addRow(u"手机"_s, mobile_);
    form->addRow(u"地址"_s, address_);
    form->addRow(u"欠空桶"_s, owedBuckets_);
    form->addRow(u"未付货款"_s, unpaid_);
    QPushButton* ok = nullptr;
    QHBoxLayout* buttons = okCancel(this, &ok);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &SupplierForm::save);

    // A new supplier starts with 0 owed buckets and 0 unpaid. Only an existing reference is
    // loaded, so loaded_ stays true for a new one.
    staff::SupplierFields f;
    f.owedBuckets = u"0"_s;
    f.unpaid = u"0"_s;
    if (!ref_.isNew()) {
        try {
            loaded_ = staff::loadSupplier(db_, ref_, &f);
        } catch (const SqlError& e) {
            loaded_ = false;
            reportError(e.text());
        }
    }
    name_->setText(f.name);
    contact_->setText(f.contact);
    phone_->setText(f.phone);
    mobile_->setText(f.mobile);
    address_->setText(f.address);
    owedBuckets_->setText(f.owedBuckets);
    unpaid_->setText(f.unpaid);
    askBeforeDiscarding(this);
}

void SupplierForm::save()
{
    // Fields follow the SupplierFields order; saveSupplier repeats the number checks before
    // anything is written.
    const staff::SupplierFields f{name_->text(),    contact_->text(),     phone_->text(), mobile_->text(),
                                  address_->text(), owedBuckets_->text(), unpaid_->text()};
    if (reportStatus(staff::saveSupplier(db_, ref_, f)))
        accept();
}

}  // namespace wd
