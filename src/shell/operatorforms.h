#pragma once
// Operators and rights: the rights form, the operator form and the own-password form.

#include <QDialog>
#include <QSqlDatabase>
#include <functional>

class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace wd::shell {

// "修改密码": the logged-in operator's own password.
class PasswordChangeDialog : public QDialog {
    Q_OBJECT
public:
    PasswordChangeDialog(QSqlDatabase db, qint64 operatorId, QWidget* parent = nullptr);
    // Fills "原始密码" when the form opens (the first login already knows it).
    void presetOldPassword(const QString& password) { preset_ = password; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    void confirm();

    QSqlDatabase db_;
    qint64 operatorId_;
    QString preset_;
    QLineEdit* old_;
    QLineEdit* new_;
    QLineEdit* repeat_;
};

// "操作员添加": a new operator (id 0) or an existing one to rename or give a new password.
class OperatorForm : public QDialog {
    Q_OBJECT
public:
    OperatorForm(QSqlDatabase db, qint64 operatorId, const QString& name, QWidget* parent = nullptr);

private:
    void confirm();

    QSqlDatabase db_;
    qint64 id_;
    QLineEdit* name_;
    QLineEdit* password_;
    QLineEdit* repeat_;
};

// "操作员列表": one node per operator with the nine rights groups under it.
class OperatorListWindow : public QDialog {
    Q_OBJECT
public:
    OperatorListWindow(QSqlDatabase db, QWidget* parent = nullptr);

    void rebuildTree();
    // How "新建" and "修改" show the operator form; tests replace it to fill the form.
    using FormRunner = std::function<void(OperatorForm&)>;
    void setFormRunner(FormRunner runner) { runner_ = std::move(runner); }

private:
    void showGroup(QTreeWidgetItem* item);
    void rightToggled(QListWidgetItem* item);
    void createOperator();
    void editOperator();
    void deleteOperator();
    void runForm(OperatorForm& form);
    static qint64 operatorIdOf(const QTreeWidgetItem* item);
    static int groupOf(const QTreeWidgetItem* item);

    QSqlDatabase db_;
    QTreeWidget* tree_;
    QListWidget* rights_;
    FormRunner runner_;
    qint64 shownOperator_ = 0;
    int shownGroup_ = 0;
    bool filling_ = false;
};

}  // namespace wd::shell
