#pragma once
// The three take-back windows of the board: "退货" (Ttuihuo), "退款" (Ttuikuan) and "退单"
// (Ttuidan). Each lists the order's lines and runs its operation of ReturnsService.

#include "orders/returns.h"
#include "ui/formkit.h"

#include <QDialog>
#include <QMap>

class QLineEdit;
class QPushButton;

namespace wd::orders {

class TakeBackForm : public QDialog {
    Q_OBJECT
public:
    enum class Kind { Return, Refund, Delete };
    TakeBackForm(QSqlDatabase db, Kind kind, TakeBackOrder order, QWidget* parent = nullptr);

    // The board's checks, then the window, modal; false when a check refused. A refund of a
    // prepaid order says so and opens the deletion instead.
    static bool openFor(QSqlDatabase db, Kind kind, const QString& orderNumber, qint64 lineId, QWidget* parent);

public slots:
    void confirm();

private:
    void showCurrentLine();
    void countEdited();

    QSqlDatabase db_;
    Kind kind_;
    ReturnsService service_;
    TakeBackOrder order_;
    QList<QSqlRecord> shownLines_;
    QMap<qint64, QString> counts_;  // typed return counts per line id

    Grid grid_;
    QLineEdit* name_ = nullptr;
    QLineEdit* region_ = nullptr;
    QLineEdit* phone_ = nullptr;
    QLineEdit* address_ = nullptr;
    QLineEdit* payKind_ = nullptr;
    QLineEdit* quantity_ = nullptr;
    QLineEdit* shipped_ = nullptr;
    QLineEdit* customerNumber_ = nullptr;
    QLineEdit* worker_ = nullptr;
    QLineEdit* due_ = nullptr;
    QLineEdit* paid_ = nullptr;
    QLineEdit* count_ = nullptr;  // 退货数量 of the current line
    QPushButton* confirm_ = nullptr;
    QPushButton* back_ = nullptr;
};

}  // namespace wd::orders
