#pragma once
// The call order form "订水": one window per caller, opened by the incoming-call dispatch or by
// the main window's quick order, so that a clerk can take several calls at once. It is the
// manual form with the differences of a call: the caller's addresses on a page of their own,
// the notice that the caller ordered today already, and the call's recording.

#include "orders/orderform.h"

class QTableWidget;

namespace wd::orders {

class CallOrderForm : public OrderEntryForm {
    Q_OBJECT
public:
    explicit CallOrderForm(QSqlDatabase db, QWidget* parent = nullptr);

    static FormVariant callVariant();

    // Takes the call: caption prefix + number, phone field, no recording yet; shows the window
    // and looks the caller up.
    void openFor(const QString& number, const QString& captionPrefix, const QString& orderKind);

    QString number() const { return number_; }
    QString openedAt() const;        // Label21: the opening time, "yyyy-MM-dd hh:mm:ss"
    QString orderKind() const { return orderKind_; }
    QString recordingFile() const;   // Label31
    void setRecordingFile(const QString& path);
    // An order was stored from this window, and its number.
    bool ordered() const { return ordered_; }
    QString orderNumber() const { return orderNumber_; }
    // What the lookup put into the form, for the call history.
    QString customerName() const;
    QString customerNumberText() const;
    QString address() const;

    OrderInput gatherInput() const override;

signals:
    // The window is closing (any way); its basket is still there.
    void closing(wd::orders::CallOrderForm* form);

protected:
    void runPhoneLookup(const QString& phone) override;
    void runNameLookup(const QString& name) override;
    void runCodeLookup(const QString& code) override;
    void afterSave(const SaveResult& result) override;
    void done(int result) override;

private:
    void listAddresses(const QList<QSqlRecord>& customers);
    void chooseAddress(int row);
    void clearCustomerFields();

    QTableWidget* addresses_;   // DBGrid2
    QList<QSqlRecord> found_;   // the customers of the last phone lookup
    QLabel* orderedToday_;      // Label35
    QLabel* recording_;         // Label31
    QString number_;
    QString orderKind_;
    bool ordered_ = false;
    QString orderNumber_;
    bool closed_ = false;
};

}  // namespace wd::orders
