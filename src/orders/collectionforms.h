#pragma once
// The two collection windows: "回单登记" registers what came back from the door for the board's
// order; "成批收款" lists unpaid lines and collects the ticked ones at once.

#include "orders/collection.h"

#include <QDialog>
#include <QHash>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QTimeEdit;

namespace wd::orders {

class CollectionForm : public QDialog {
    Q_OBJECT
public:
    // order as CollectionService::open loaded it; the window's rows go when it closes.
    CollectionForm(QSqlDatabase db, CollectionOrder order, QWidget* parent = nullptr);
    ~CollectionForm() override;

    // The checks of the board command, then the window, modal; false when a check refused.
    static bool openFor(QSqlDatabase db, const QString& orderNumber, qint64 lineId, CollectCommand command,
                        QWidget* parent);

    PayKind kind() const;
    void setKind(PayKind kind);
    const CollectionResult& lastResult() const { return result_; }

public slots:
    void confirm();
    void addTicket();
    void removeTicket();

private:
    void loadRows();
    void cellChanged(int row, int column);
    void kindChosen(PayKind kind);
    // Paying in tickets: what each line takes and what the customer then has left.
    void showTicketUse();
    bool ticketsMayGoBelowZero();
    void openTutorial();

    QSqlDatabase db_;
    CollectionService service_;
    CollectionOrder order_;
    QList<CollectionRow> rows_;
    CollectionResult result_;
    bool loading_ = false;

    QTableWidget* grid_;
    QLabel* ticketUse_;
    QLineEdit* name_;
    QLineEdit* customerNumber_;
    QLineEdit* region_;
    QLineEdit* phone_;
    QLineEdit* address_;
    QLineEdit* code_;
    QComboBox* worker_;
    QComboBox* warehouse_;
    QLineEdit* due_;
    QLineEdit* received_;
    QDateEdit* date_;
    QTimeEdit* time_;
    QLineEdit* signer_;
    QButtonGroup* kinds_;
    QHash<int, QRadioButton*> kindButtons_;
    QGroupBox* tracking_;
    QCheckBox* trackingOn_;
    QLineEdit* ticketNumber_;
    QPushButton* addTicket_;
    QPushButton* removeTicket_;
    QListWidget* tickets_;
    QPushButton* tutorial_;
    QPushButton* confirm_;
    QPushButton* back_;
};

class BatchCollectionForm : public QDialog {
    Q_OBJECT
public:
    explicit BatchCollectionForm(QSqlDatabase db, QWidget* parent = nullptr);

    int rowCount() const;
    // Ticking a line ticks the other lines of its order: an order is collected whole.
    void setTicked(int row, bool on);
    bool isTicked(int row) const;
    const BatchCollectionResult& lastBatch() const { return batch_; }

public slots:
    void query();
    void collect();
    void tickAll(bool on);

private:
    void itemChanged(int row, int column);

    QSqlDatabase db_;
    CollectionService service_;
    QList<UnpaidLine> lines_;
    BatchCollectionResult batch_;
    bool ticking_ = false;

    QCheckBox* byWorker_;
    QComboBox* worker_;
    QCheckBox* byDate_;
    QDateEdit* from_;
    QDateEdit* to_;
    QPushButton* query_;
    QTableWidget* list_;
    QComboBox* warehouse_;
    QCheckBox* uniform_;
    QComboBox* uniformKind_;
    QCheckBox* all_;
    QPushButton* confirm_;
    QPushButton* quit_;
};

}  // namespace wd::orders
