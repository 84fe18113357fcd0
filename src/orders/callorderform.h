#pragma once
// The call order form "订水": one window per caller, opened by the incoming-call dispatch or by
// the main window's quick order, so that a clerk can take several calls at once. It is the
// manual form with the differences of a call: the caller's addresses on a page of their own,
// the notice that the caller ordered today already, and the call's recording.

#include "orders/orderform.h"

#include <QDateTime>
#include <QPointer>

class QTableWidget;

namespace wd::orders {

class CallOrderForm : public OrderEntryForm {
    Q_OBJECT
public:
    explicit CallOrderForm(QSqlDatabase db, QWidget* parent = nullptr);

    static FormVariant callVariant();

    // Takes the call: caption prefix + number, phone field, no recording yet; shows the window
    // and looks the caller up. at: when the call came in (it becomes the opening time; invalid
    // keeps the time the window was made). Without takeFocus the window comes up beside the
    // window the clerk types in, flashing, and leaves the keyboard there. The lookup's messages
    // come after this returns, over this window (once the clerk brings it forward).
    void openFor(const QString& number, const QString& captionPrefix, const QString& orderKind,
                 const QDateTime& at = {}, bool takeFocus = true);
    // Shows the window in front with the keyboard (the clerk asked for it).
    void bringForward();
    // A caller's number is looked up whole (a stored number equal to it, or ending in it);
    // what the clerk types into the phone field is searched as contained text.
    void setWholeNumberLookup(bool on) { wholeNumber_ = on; }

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
    void changeEvent(QEvent* event) override;

private:
    struct Notice {
        bool warning = false;
        QString text, caption;
    };
    void showNotices();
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
    bool wholeNumber_ = false;
    QList<Notice> notices_;  // the lookup's messages, shown once the window is the clerk's
    QPointer<QWidget> keyboardWasIn_;  // while the window comes up beside the clerk's typing
    static constexpr int kActivationGraceMs = 500;
};

}  // namespace wd::orders
