/*
 * A dialog for listing, adding, renaming and deleting warehouses, with a grid of id and name above
 * a single name field. The field editedId_ drives the flow: New sets it to 0 and Edit sets it to
 * the selected row's id, and both switch to editing mode. Save or Cancel leaves editing mode and
 * reloads the grid from warehouses::rows. While not editing, moving the grid selection copies that
 * row's name into the field. Delete asks for confirmation first, then removes the selected row.
 */
#include "stock/warehouseforms.h"

#include "data/session.h"
#include "stock/warehouses.h"
#include "ui/deskkeys.h"
#include "ui/prompter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace wd {

WarehouseListForm::WarehouseListForm(QSqlDatabase db, QWidget* parent)
    : QDialog(parent), db_(db), grid_(this, {{u"编号"_s, u"id"_s, RecordModel::Kind::Number}, {u"库房名称"_s, u"库房名称"_s}})
{
    setObjectName(u"Tkufang_guanli"_s);
    setWindowTitle(u"库房管理"_s);
    resize(460, 420);
    name_ = new QLineEdit(this);
    name_->setObjectName(u"nameEdit"_s);
    new_ = makeButton(u"新增"_s, u"newButton"_s, this);
    edit_ = makeButton(u"修改"_s, u"editButton"_s, this);
    save_ = makeButton(u"保存"_s, u"saveButton"_s, this);
    cancel_ = makeButton(u"取消"_s, u"cancelButton"_s, this);
    delete_ = makeButton(u"删除"_s, u"deleteButton"_s, this);
    QPushButton* close = makeButton(u"退出"_s, u"exitButton"_s, this);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {new_, edit_, save_, cancel_, delete_, close})
        buttons->addWidget(b);
    auto* field = new QHBoxLayout;
    field->addWidget(new QLabel(u"库房名称"_s, this));
    field->addWidget(name_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(grid_.view, 1);
    layout->addLayout(field);
    connect(new_, &QPushButton::clicked, this, &WarehouseListForm::startNew);
    connect(edit_, &QPushButton::clicked, this, &WarehouseListForm::startEdit);
    connect(save_, &QPushButton::clicked, this, &WarehouseListForm::save);
    connect(cancel_, &QPushButton::clicked, this, &WarehouseListForm::cancelEdit);
    connect(delete_, &QPushButton::clicked, this, &WarehouseListForm::deleteRow);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(name_, &QLineEdit::returnPressed, this, &WarehouseListForm::save);
    // The name is copied only outside editing, so a selection change cannot overwrite text the
    // user is typing. An empty selection clears the field.
    connect(grid_.view->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        if (editedId_ < 0) {
            const int r = grid_.currentRow();
            name_->setText(r < 0 ? QString() : grid_.model->value(r, u"库房名称"_s).toString());
        }
    });
    setEditing(false);
    reload();
    askBeforeDiscarding(this);
}

void WarehouseListForm::reload()
{
    try {
        grid_.setRows(warehouses::rows(db_));
    } catch (const SqlError& e) {
        reportError(e.text());
    }
}

void WarehouseListForm::setEditing(bool on)
{
    // Only leaving edit mode resets editedId_. startNew and startEdit must set it before calling
    // setEditing(true), or the id would be lost.
    if (!on)
        editedId_ = -1;
    name_->setReadOnly(!on);
    new_->setEnabled(!on);
    edit_->setEnabled(!on);
    delete_->setEnabled(!on);
    save_->setEnabled(on);
    cancel_->setEnabled(on);
    // Disabling the grid keeps the selected row fixed for as long as an edit is open.
    grid_.view->setEnabled(!on);
    if (on) {
        name_->setFocus();
        name_->selectAll();
    }
}

void WarehouseListForm::startNew()
{
    // 0 is the marker that warehouses::save receives for a new warehouse, as opposed to an
    // existing id.
    editedId_ = 0;
    name_->clear();
    setEditing(true);
}

void WarehouseListForm::startEdit()
{
    const int r = grid_.currentRow();
    if (r < 0)
        return;
    editedId_ = grid_.model->value(r, u"id"_s).toLongLong();
    name_->setText(grid_.model->value(r, u"库房名称"_s).toString());
    setEditing(true);
}

void WarehouseListForm::save()
{
    // Pressing Return in the read-only name field also reaches save. This guard ignores that case
    // when nothing is being edited.
    if (editedId_ < 0)
        return;
    // If saving fails, the form stays in editing mode with the typed name, so the user can correct
    // it and try again.
    if (!reportStatus(warehouses::save(db_, editedId_, name_->text())))
        return;
    markSaved(this);
    setEditing(false);
    reload();
}

void WarehouseListForm::cancelEdit()
{
    markSaved(this);
    setEditing(false);
    reload();
}

void WarehouseListForm::deleteRow()
{
    const int r = grid_.currentRow();
    if (r < 0)
        return;
    if (!Prompter::instance().confirm(u"确实要删除吗？"_s, Session::current().confirmCaption()))
        return;
    // The grid is reloaded whether or not the removal succeeded.
    reportStatus(warehouses::remove(db_, grid_.model->value(r, u"id"_s).toLongLong()));
    reload();
}

}  // namespace wd
