#include "stock/staffforms.h"

#include "data/session.h"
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

namespace wd {

namespace {
QString s(const char* t) { return QString::fromUtf8(t); }

QLineEdit* lineEdit(QWidget* parent, const char* objectName)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(objectName));
    return e;
}

// "确定" and "取消" at the foot of an edit form; Enter on a focused "确定" saves.
QHBoxLayout* okCancel(QDialog* form, QPushButton** okOut)
{
    QPushButton* ok = makeButton(s("确定"), s("okButton"), form);
    ok->setAutoDefault(true);
    QPushButton* cancel = makeButton(s("取消"), s("cancelButton"), form);
    QObject::connect(cancel, &QPushButton::clicked, form, &QDialog::reject);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    *okOut = ok;
    return row;
}

QString goneText() { return s("该记录已不存在，请重新打开列表！！"); }
}  // namespace

// ---- Lists

StaffListBase::StaffListBase(QSqlDatabase db, QString keyColumn, QList<RecordModel::Column> columns, QWidget* parent)
    : QDialog(parent), db_(db), keyColumn_(std::move(keyColumn)), grid_(this, std::move(columns))
{
    connect(grid_.view, &QTableView::doubleClicked, this, &StaffListBase::editRow);
}

void StaffListBase::layOutWithButtons()
{
    auto* buttons = new QHBoxLayout;
    QPushButton* add = makeButton(s("新建"), s("newButton"), this);
    QPushButton* edit = makeButton(s("修改"), s("editButton"), this);
    QPushButton* del = makeButton(s("删除"), s("deleteButton"), this);
    QPushButton* exit = makeButton(s("退出"), s("exitButton"), this);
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
    try {
        grid_.setRecords(rows());
    } catch (const SqlError& e) {
        reportError(e.text());
    }
}

staff::RowRef StaffListBase::currentRef() const
{
    const int row = grid_.currentRow();
    return row < 0 ? staff::RowRef() : staff::refOf(grid_.model->record(row), keyColumn_);
}

QString StaffListBase::deleteCaption() const { return Session::current().confirmCaption(); }

void StaffListBase::newRow()
{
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
    if (!Prompter::instance().confirm(s("确实要删除吗？"), deleteCaption()))
        return;
    reportStatus(remove(ref));
    reload();
}

// ---- Delivery workers

Tpeisongyuan_list::Tpeisongyuan_list(QSqlDatabase db, QWidget* parent)
    : StaffListBase(db, s("姓名"),
                    {{s("姓名"), s("姓名")},
                     {s("电话"), s("电话")},
                     {s("所用车辆"), s("所用车辆")},
                     {s("配送提成"), s("配送提成")},
                     {s("一级区域"), s("一级区域")}},
                    parent)
{
    setObjectName(s("Tpeisongyuan_list"));
    setWindowTitle(s("配送员列表"));
    resize(640, 420);
    layOutWithButtons();
    reload();
}

QList<QSqlRecord> Tpeisongyuan_list::rows() { return staff::workerRows(db_); }

void Tpeisongyuan_list::openForm(const staff::RowRef& ref)
{
    Tpeisongyuan_add form(db_, ref, this);
    if (form.loaded())
        form.exec();
    else
        Prompter::instance().inform(goneText());
}

Status Tpeisongyuan_list::remove(const staff::RowRef& ref) { return staff::deleteWorker(db_, ref); }

Tpeisongyuan_add::Tpeisongyuan_add(QSqlDatabase db, const staff::RowRef& ref, QWidget* parent)
    : QDialog(parent), db_(db), ref_(ref)
{
    setObjectName(s("Tpeisongyuan_add"));
    setWindowTitle(s("配送员管理"));
    name_ = lineEdit(this, "nameEdit");
    phone_ = lineEdit(this, "phoneEdit");
    vehicle_ = lineEdit(this, "vehicleEdit");
    commission_ = new QComboBox(this);
    commission_->setObjectName(s("commissionCombo"));
    commission_->addItems({s("否"), s("是")});
    region_ = new QComboBox(this);
    region_->setObjectName(s("regionCombo"));

    auto* form = new QFormLayout;
    form->addRow(s("员工姓名"), name_);
    form->addRow(s("联系电话"), phone_);
    form->addRow(s("所用车辆"), vehicle_);
    form->addRow(s("配送提成"), commission_);
    form->addRow(s("配送区域"), region_);
    QPushButton* ok = nullptr;
    QHBoxLayout* buttons = okCancel(this, &ok);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    auto* enter = new EnterMoves(this);
    enter->add(name_, phone_);
    enter->add(phone_, vehicle_);
    enter->add(vehicle_, ok);
    connect(ok, &QPushButton::clicked, this, &Tpeisongyuan_add::save);

    staff::WorkerFields f;  // a new worker earns delivery commission
    try {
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
    if (region < 0 && !f.region.isEmpty()) {
        region_->addItem(f.region);
        region = region_->count() - 1;
    }
    region_->setCurrentIndex(region);
}

void Tpeisongyuan_add::save()
{
    const staff::WorkerFields f{name_->text(), phone_->text(), vehicle_->text(), commission_->currentText(),
                                region_->currentText()};
    if (reportStatus(staff::saveWorker(db_, ref_, f)))
        accept();
}

// ---- Salesmen

TFyewuyuan_guanli::TFyewuyuan_guanli(QSqlDatabase db, QWidget* parent)
    : StaffListBase(db, s("姓名"), {{s("姓名"), s("姓名")}}, parent)
{
    setObjectName(s("TFyewuyuan_guanli"));
    setWindowTitle(s("业务员管理"));
    resize(360, 420);
    layOutWithButtons();
    reload();
}

QList<QSqlRecord> TFyewuyuan_guanli::rows() { return staff::salesmanRows(db_); }

void TFyewuyuan_guanli::openForm(const staff::RowRef& ref)
{
    TFyewuyuan_add form(db_, ref, this);
    form.exec();
}

Status TFyewuyuan_guanli::remove(const staff::RowRef& ref) { return staff::deleteSalesman(db_, ref); }

TFyewuyuan_add::TFyewuyuan_add(QSqlDatabase db, const staff::RowRef& ref, QWidget* parent)
    : QDialog(parent), db_(db), ref_(ref)
{
    setObjectName(s("TFyewuyuan_add"));
    setWindowTitle(s("业务员信息添加"));
    name_ = lineEdit(this, "nameEdit");
    name_->setText(ref_.name);
    auto* form = new QFormLayout;
    form->addRow(s("业务员姓名"), name_);
    QPushButton* ok = nullptr;
    QHBoxLayout* buttons = okCancel(this, &ok);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &TFyewuyuan_add::save);
}

void TFyewuyuan_add::save()
{
    if (reportStatus(staff::saveSalesman(db_, ref_, name_->text())))
        accept();
}

// ---- Suppliers

TFgonghuoshang_list::TFgonghuoshang_list(QSqlDatabase db, QWidget* parent)
    : StaffListBase(db, s("供货商"),
                    {{s("供货商"), s("供货商")},
                     {s("联系人"), s("联系人")},
                     {s("电话"), s("电话")},
                     {s("手机"), s("手机")},
                     {s("地址"), s("地址")},
                     {s("欠空桶"), s("欠空桶"), RecordModel::Kind::Number},
                     {s("未付货款"), s("未付货款"), RecordModel::Kind::Money}},
                    parent)
{
    setObjectName(s("TFgonghuoshang_list"));
    setWindowTitle(s("供货商列表"));
    resize(760, 440);

    auto* menu = new QMenuBar(this);
    auto action = [&](const char* text, const char* objectName, void (StaffListBase::*slot)()) {
        QAction* a = menu->addAction(s(text));
        a->setObjectName(QString::fromLatin1(objectName));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    action("添加", "addAction", &StaffListBase::newRow);
    action("修改", "editAction", &StaffListBase::editRow);
    action("删除", "deleteAction", &StaffListBase::deleteRow);
    QAction* back = menu->addAction(s("返回"));
    back->setObjectName(s("backAction"));
    connect(back, &QAction::triggered, this, &QDialog::reject);

    auto* group = new QGroupBox(s("供货商信息列表"), this);
    auto* inGroup = new QVBoxLayout(group);
    inGroup->addWidget(grid_.view);
    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(menu);
    layout->addWidget(group, 1);
    reload();
}

QList<QSqlRecord> TFgonghuoshang_list::rows() { return staff::supplierRows(db_); }

void TFgonghuoshang_list::openForm(const staff::RowRef& ref)
{
    TFgonghuoshang_add form(db_, ref, this);
    if (form.loaded())
        form.exec();
    else
        Prompter::instance().inform(goneText());
}

Status TFgonghuoshang_list::remove(const staff::RowRef& ref) { return staff::deleteSupplier(db_, ref); }

QString TFgonghuoshang_list::deleteCaption() const { return s("deda2008"); }

TFgonghuoshang_add::TFgonghuoshang_add(QSqlDatabase db, const staff::RowRef& ref, QWidget* parent)
    : QDialog(parent), db_(db), ref_(ref)
{
    setObjectName(s("TFgonghuoshang_add"));
    setWindowTitle(s("增加供货商"));
    name_ = lineEdit(this, "nameEdit");
    contact_ = lineEdit(this, "contactEdit");
    phone_ = lineEdit(this, "phoneEdit");
    mobile_ = lineEdit(this, "mobileEdit");
    address_ = lineEdit(this, "addressEdit");
    owedBuckets_ = lineEdit(this, "owedBucketsEdit");
    unpaid_ = lineEdit(this, "unpaidEdit");

    auto* form = new QFormLayout;
    form->addRow(s("供货商名称"), name_);
    form->addRow(s("联系人"), contact_);
    form->addRow(s("电话"), phone_);
    form->addRow(s("手机"), mobile_);
    form->addRow(s("地址"), address_);
    form->addRow(s("欠空桶"), owedBuckets_);
    form->addRow(s("未付货款"), unpaid_);
    QPushButton* ok = nullptr;
    QHBoxLayout* buttons = okCancel(this, &ok);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &TFgonghuoshang_add::save);

    staff::SupplierFields f;
    f.owedBuckets = s("0");
    f.unpaid = s("0");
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
}

void TFgonghuoshang_add::save()
{
    const staff::SupplierFields f{name_->text(),    contact_->text(),     phone_->text(), mobile_->text(),
                                  address_->text(), owedBuckets_->text(), unpaid_->text()};
    if (reportStatus(staff::saveSupplier(db_, ref_, f)))
        accept();
}

}  // namespace wd
