#pragma once
// "库房管理": the list of warehouses.

#include "ui/formkit.h"

#include <QDialog>
#include <QSqlDatabase>

class QLineEdit;
class QPushButton;

namespace wd {

class WarehouseListForm : public QDialog {
    Q_OBJECT
public:
    explicit WarehouseListForm(QSqlDatabase db, QWidget* parent = nullptr);
    void startNew();
    void startEdit();
    void save();
    void cancelEdit();
    void deleteRow();

private:
    void reload();
    void setEditing(bool on);

    QSqlDatabase db_;
    Grid grid_;
    QLineEdit* name_;
    QPushButton* new_;
    QPushButton* edit_;
    QPushButton* save_;
    QPushButton* cancel_;
    QPushButton* delete_;
    qint64 editedId_ = -1;  // -1 when not editing, 0 for a new warehouse
};

}  // namespace wd
