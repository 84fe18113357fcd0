/*
 * Builds three Qt dialogs on top of OperatorService: changing the logged-in operator's own
 * password, creating or editing an operator, and the operator list with per-group rights check
 * boxes. The list window fills a tree with one node per operator and one child per rights group.
 * Each item carries the operator id and the group number in item data roles, with 0 for the
 * operator node itself. Selecting a child loads that group's bit string into checkable entries,
 * and each toggle writes the whole group back. The filling_ flag stops those writes while the
 * window repopulates itself. 新建 and 修改 run OperatorForm through a replaceable runner and rebuild
 * the tree only when the form was accepted.
 */
#include "shell/operatorforms.h"

#include "data/session.h"
#include "shell/operatorservice.h"
#include "shell/rights.h"
#include "ui/deskkeys.h"
#include "ui/prompter.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace wd::shell {

namespace {

// Every tree item stores its operator's id under this role, including the group children, so a
// selected child still knows its operator.
constexpr int kIdRole = Qt::UserRole;
// Group numbers are 1-based so that 0 can mark the operator node; showGroup and editOperator tell
// the two kinds of node apart by this value.
constexpr int kGroupRole = Qt::UserRole + 1;

QLineEdit* passwordField(QWidget* parent, const char* objectName)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(objectName));
    e->setEchoMode(QLineEdit::Password);
    e->setMaxLength(50);
    return e;
}

QPushButton* button(QWidget* parent, const char* caption, const char* objectName)
{
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(QString::fromLatin1(objectName));
    // With auto-default off, Enter does not press whichever button has focus; only the button
    // explicitly made default responds to it.
    b->setAutoDefault(false);
    return b;
}

// OK is handed back through ok rather than connected to accept, so each dialog's confirm decides
// whether to close; Cancel rejects directly.
QHBoxLayout* okCancelRow(QDialog* d, QPushButton** ok)
{
    auto* row = new QHBoxLayout;
    row->addStretch();
    *ok = button(d, "确定", "okButton");
    (*ok)->setDefault(true);
    QPushButton* cancel = button(d, "取消", "cancelButton");
    row->addWidget(*ok);
    row->addWidget(cancel);
    QObject::connect(cancel, &QPushButton::clicked, d, &QDialog::reject);
    return row;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

PasswordChangeDialog::PasswordChangeDialog(QSqlDatabase db, qint64 operatorId, QWidget* parent)
    : QDialog(parent), db_(std::move(db)), operatorId_(operatorId)
{
    setObjectName(u"Txiugai_mima"_s);
    setWindowTitle(u"修改密码"_s);
    auto* form = new QFormLayout;
    old_ = passwordField(this, "oldPasswordEdit");
    new_ = passwordField(this, "newPasswordEdit");
    repeat_ = passwordField(this, "repeatPasswordEdit");
    form->addRow(u"原始密码"_s, old_);
    form->addRow(u"新密码"_s, new_);
    form->addRow(u"密码验证"_s, repeat_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    QPushButton* ok = nullptr;
    layout->addLayout(okCancelRow(this, &ok));
    connect(ok, &QPushButton::clicked, this, &PasswordChangeDialog::confirm);
    resize(320, sizeHint().height());
    askBeforeDiscarding(this);
}

void PasswordChangeDialog::showEvent(QShowEvent* e)
{
    // The fields are emptied on every show, so a reopened dialog never keeps an earlier entry.
    old_->clear();
    new_->clear();
    repeat_->clear();
    markSaved(this);
    // A preset old password is filled in and focus skips to the new-password field, so the
    // operator only types the new one twice.
    if (!preset_.isEmpty()) {
        old_->setText(preset_);
        new_->setFocus();
    } else {
        old_->setFocus();
    }
    QDialog::showEvent(e);
}

// All validation is done by changePassword; on failure the warning is shown and the dialog stays
// open with its fields untouched.
void PasswordChangeDialog::confirm()
{
    OperatorService service(db_);
    const Status s = service.changePassword(operatorId_, old_->text(), new_->text(), repeat_->text());
    if (!s) {
        Prompter::instance().warn(s.message);
        return;
    }
    Prompter::instance().inform(u"密码修改成功！！"_s);
    accept();
}

// ---------------------------------------------------------------------------------------------

OperatorForm::OperatorForm(QSqlDatabase db, qint64 operatorId, const QString& name, QWidget* parent)
    : QDialog(parent), db_(std::move(db)), id_(operatorId)
{
    setObjectName(u"Tcaozuoyuan_add"_s);
    setWindowTitle(u"操作员添加"_s);
    // The list window creates this form on the stack and reads result() after it closes, so it
    // must not delete itself on close.
    setAttribute(Qt::WA_DeleteOnClose, false);
    name_ = new QLineEdit(name, this);
    name_->setObjectName(u"nameEdit"_s);
    name_->setMaxLength(50);
    password_ = passwordField(this, "passwordEdit");
    repeat_ = passwordField(this, "repeatPasswordEdit");
    auto* form = new QFormLayout;
    form->addRow(u"用    户"_s, name_);
    form->addRow(u"密    码"_s, password_);
    form->addRow(u"重复密码"_s, repeat_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    if (id_ != 0) {
        // Stored passwords are hashes: the fields start empty and an empty pair keeps the password.
        auto* note = new QLabel(u"密码留空则不修改密码"_s, this);
        note->setObjectName(u"keepPasswordNote"_s);
        layout->addWidget(note);
    }
    QPushButton* ok = nullptr;
    layout->addLayout(okCancelRow(this, &ok));
    connect(ok, &QPushButton::clicked, this, &OperatorForm::confirm);
    resize(320, sizeHint().height());
    askBeforeDiscarding(this);
}

void OperatorForm::confirm()
{
    OperatorService service(db_);
    // The name is trimmed here, so surrounding spaces never reach the service's empty or length
    // checks.
    const QString name = name_->text().trimmed();
    // Id 0 means a new operator. Create accepts silently, while update first informs 修改完毕.
    if (id_ == 0) {
        const Status s = service.create(name, password_->text(), repeat_->text());
        if (!s) {
            Prompter::instance().warn(s.message);
            return;
        }
        accept();
        return;
    }
    const Status s = service.update(id_, name, password_->text(), repeat_->text());
    if (!s) {
        Prompter::instance().warn(s.message);
        return;
    }
    Prompter::instance().inform(u"修改完毕"_s);
    accept();
}

// ---------------------------------------------------------------------------------------------

OperatorListWindow::OperatorListWindow(QSqlDatabase db, QWidget* parent) : QDialog(parent), db_(std::move(db))
{
    setObjectName(u"Tcaozuoyuan_list"_s);
    setWindowTitle(u"操作员列表"_s);
    tree_ = new QTreeWidget(this);
    tree_->setObjectName(u"operatorTree"_s);
    tree_->setHeaderHidden(true);
    rights_ = new QListWidget(this);
    rights_->setObjectName(u"rightsList"_s);

    auto* buttons = new QVBoxLayout;
    QPushButton* create = button(this, "新建", "newButton");
    QPushButton* edit = button(this, "修改", "editButton");
    QPushButton* remove = button(this, "删除", "deleteButton");
    QPushButton* quit = button(this, "退出", "exitButton");
    for (QPushButton* b : {create, edit, remove, quit})
        buttons->addWidget(b);
    buttons->addStretch();

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(tree_, 3);
    layout->addWidget(rights_, 3);
    layout->addLayout(buttons);

    // Every change of the current node refreshes the rights list, including a change to no node at
    // all.
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) { showGroup(item); });
    connect(rights_, &QListWidget::itemChanged, this, &OperatorListWindow::rightToggled);
    connect(create, &QPushButton::clicked, this, &OperatorListWindow::createOperator);
    connect(edit, &QPushButton::clicked, this, &OperatorListWindow::editOperator);
    connect(remove, &QPushButton::clicked, this, &OperatorListWindow::deleteOperator);
    connect(quit, &QPushButton::clicked, this, &QDialog::accept);

    rebuildTree();
    resize(620, 460);
}

void OperatorListWindow::rebuildTree()
{
    // Clearing and refilling the widgets emits itemChanged; the flag keeps rightToggled from
    // writing during that.
    filling_ = true;
    tree_->clear();
    rights_->clear();
    // Resetting the shown ids makes any toggle arriving before a group is selected a no-op.
    shownOperator_ = 0;
    shownGroup_ = 0;
    try {
        for (const OperatorRow& o : OperatorService(db_).list()) {
            auto* node = new QTreeWidgetItem(tree_, QStringList{o.name});
            node->setData(0, kIdRole, o.id);
            node->setData(0, kGroupRole, 0);
            // For example, the third group under an operator gets 3, which setGroupRights turns
            // into the column right3.
            int g = 1;
            for (const RightsGroup& group : rightsGroups()) {
                auto* child = new QTreeWidgetItem(node, QStringList{group.title});
                child->setData(0, kIdRole, o.id);
                child->setData(0, kGroupRole, g++);
            }
        }
    } catch (const SqlError& e) {
        // On a database error the tree keeps whatever operators were added before the failure.
        Prompter::instance().warn(e.text());
    }
    tree_->expandAll();
    filling_ = false;
}

qint64 OperatorListWindow::operatorIdOf(const QTreeWidgetItem* item)
{
    // A null item yields id 0, which every caller treats as no operator.
    return item ? item->data(0, kIdRole).toLongLong() : 0;
}

int OperatorListWindow::groupOf(const QTreeWidgetItem* item) { return item ? item->data(0, kGroupRole).toInt() : 0; }

void OperatorListWindow::showGroup(QTreeWidgetItem* item)
{
    filling_ = true;
    rights_->clear();
    shownOperator_ = 0;
    // The operator node or no item yields 0, so the rights list stays empty.
    shownGroup_ = groupOf(item);
    if (shownGroup_ > 0) {
        shownOperator_ = operatorIdOf(item);
        QString bits;
        try {
            // value() gives an empty string when the group is missing or the read failed, and then
            // every box starts unchecked.
            bits = OperatorService(db_).find(shownOperator_).rights.value(shownGroup_ - 1);
        } catch (const SqlError& e) {
            Prompter::instance().warn(e.text());
        }
        const QStringList& names = rightsGroups().at(shownGroup_ - 1).rights;
        for (int k = 0; k < names.size(); ++k) {
            auto* entry = new QListWidgetItem(names.at(k), rights_);
            entry->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
            // Character k selects right k. For example, bits "101" check the first and third
            // entries and leave the second unchecked.
            entry->setCheckState(k < bits.size() && bits.at(k) == QLatin1Char('1') ? Qt::Checked : Qt::Unchecked);
        }
    }
    filling_ = false;
}

// The full string is rebuilt from every entry in list order, one character each, so its length
// matches the group and passes the service's check. A failed write only warns; the box stays as
// toggled.
void OperatorListWindow::rightToggled(QListWidgetItem*)
{
    if (filling_ || shownGroup_ == 0 || shownOperator_ == 0)
        return;
    QString bits;
    for (int k = 0; k < rights_->count(); ++k)
        bits += rights_->item(k)->checkState() == Qt::Checked ? QLatin1Char('1') : QLatin1Char('0');
    const Status s = OperatorService(db_).setGroupRights(shownOperator_, shownGroup_, bits);
    if (!s)
        Prompter::instance().warn(s.message);
}

// Without a runner the form runs modally; either way the caller reads form.result() afterwards.
void OperatorListWindow::runForm(OperatorForm& form)
{
    if (runner_)
        runner_(form);
    else
        form.exec();
}

void OperatorListWindow::createOperator()
{
    OperatorForm form(db_, 0, QString(), this);
    runForm(form);
    if (form.result() == QDialog::Accepted)
        rebuildTree();
}

void OperatorListWindow::editOperator()
{
    QTreeWidgetItem* item = tree_->currentItem();
    // Only an operator node, with group 0, can be edited; a group child or no selection is
    // refused.
    if (!item || groupOf(item) != 0) {
        Prompter::instance().warn(u"请选择低一层节点"_s);
        return;
    }
    OperatorForm form(db_, operatorIdOf(item), item->text(0), this);
    runForm(form);
    if (form.result() == QDialog::Accepted)
        rebuildTree();
}

void OperatorListWindow::deleteOperator()
{
    QTreeWidgetItem* item = tree_->currentItem();
    if (!item)
        return;
    const qint64 id = operatorIdOf(item);
    // Deleting oneself is refused here before the service would refuse it too.
    if (groupOf(item) == 0 && id == Session::current().operatorId) {
        Prompter::instance().warn(u"不能删除自己"_s);
        return;
    }
    if (groupOf(item) != 0) {
        Prompter::instance().warn(u"请选择低一层节点"_s);
        return;
    }
    if (!Prompter::instance().confirm(u"确实要删除吗？"_s,
                                      Session::current().brandWord + u"桶装水配送管理"_s))
        return;
    const Status s = OperatorService(db_).remove(id, Session::current().operatorId);
    if (!s) {
        Prompter::instance().warn(s.message);
        return;
    }
    filling_ = true;
    // Deleting the operator node also deletes its group children; the flag covers any signals
    // fired while the tree drops them.
    delete item;
    filling_ = false;
    // The current item may have moved to another node, so the rights list is redrawn for whatever
    // is current now.
    showGroup(tree_->currentItem());
}

}  // namespace wd::shell
