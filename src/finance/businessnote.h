#pragma once
// The business note "业务交接单": the money figures of the ledger over a range of days, the
// hand-over sheet between shifts or days. It stores nothing.

#include "data/money.h"

#include <QDate>
#include <QDialog>
#include <QList>
#include <QSqlDatabase>
#include <QString>

class QDateEdit;
class QLabel;
class QPushButton;

namespace wd::finance {

struct BusinessNote {
    QDate from, to;
    Money totalIncome, totalExpense, balance;
    Money orderCash, ticketSales, bucketRent, bucketDeposit, dispenserRent, dispenserDeposit, dispenserCleaning;
    Money dispenserSales;  // a display figure from the order lines; counted in other income
    Money otherIncome;
    Money bucketDepositBack, dispenserDepositBack, ticketBuyBack, otherExpense;
};

// The figures of the days from..to, both whole (a range given backwards is read forwards).
BusinessNote businessNote(QSqlDatabase db, QDate from, QDate to);

// The printed note: caption and value, in the order of the sheet.
QList<std::pair<QString, Money>> printedFigures(const BusinessNote& note);

// Form Tyewudan, "业务交接单".
class BusinessNoteForm : public QDialog {
    Q_OBJECT
public:
    explicit BusinessNoteForm(QSqlDatabase db, QWidget* parent = nullptr);

    const BusinessNote& note() const { return note_; }

public slots:
    void query();
    void print();

private:
    void show(const BusinessNote& note);

    QSqlDatabase db_;
    BusinessNote note_;
    QDateEdit* from_;
    QDateEdit* to_;
    QList<std::pair<Money BusinessNote::*, QLabel*>> figures_;
};

}  // namespace wd::finance
