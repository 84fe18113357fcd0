#pragma once
// The incoming-call dispatch: every caller's number, whatever device reported it, ends here.
// It opens a call order form for the caller (or raises the one already open for the number),
// writes the call's history row, and when the form closes records what came of the call. The
// open forms are kept in a register, one entry per window.

#include "callerid/device.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSqlDatabase>
#include <QString>

class QWidget;

namespace wd::orders {
class CallOrderForm;
}

namespace wd::callerid {

class CallDispatcher : public QObject {
    Q_OBJECT
public:
    // Forms open as windows of their own beside windowParent; logFolder holds the recording log.
    CallDispatcher(QSqlDatabase db, QWidget* windowParent, QString logFolder, QObject* parent = nullptr);
    ~CallDispatcher() override;

    // The register's name of a caller's window.
    static QString formName(const QString& number);

    void dispatch(const wd::callerid::IncomingCall& call);
    // The main window's quick order: a form for the typed text, as a call would open it, but
    // with no history row. A window already open for the text is brought forward instead.
    orders::CallOrderForm* openQuickOrder(const QString& text);

    orders::CallOrderForm* formFor(const QString& number) const;
    QList<orders::CallOrderForm*> openForms() const;
    // The history row of an open form, 0 for a quick order.
    qint64 callIdOf(const orders::CallOrderForm* form) const;

    static constexpr const char* kLogFile = "H型录音日志.txt";

signals:
    void formOpened(wd::orders::CallOrderForm* form);

private:
    struct Entry {
        QString name;
        QPointer<orders::CallOrderForm> form;
        qint64 callId = 0;
    };
    orders::CallOrderForm* open(const QString& number, const QString& captionPrefix, const QString& orderKind);
    void closed(orders::CallOrderForm* form);
    void recordWithheld(const IncomingCall& call);
    void appendLog(const QString& line);
    void raise(orders::CallOrderForm* form);

    QSqlDatabase db_;
    QPointer<QWidget> windowParent_;
    QString logFolder_;
    QList<Entry> register_;
};

}  // namespace wd::callerid
