#pragma once
// The incoming-call dispatch: every caller's number, whatever device reported it, ends here.
// It opens a call order form for the caller (or raises the one already open for the number),
// writes the call's history row, and when the form closes records what came of the call. The
// open forms are kept in a register, one entry per window.

#include "callerid/callhistory.h"
#include "callerid/device.h"
#include "callerid/devicelog.h"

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

    // A device's call: queued with its time and dispatched as soon as the device's event is
    // over, so that nothing the dispatch does can hold the device back.
    void enqueue(const wd::callerid::IncomingCall& call);
    // Dispatches at once (the queue's calls come here one by one). The caller's window opens
    // first; the call's history row follows as soon as the window is painted (or closed).
    void dispatch(const wd::callerid::IncomingCall& call);
    // Whether some open window's history row is still to be written.
    bool recordPending() const;
    // The main window's quick order: a form for the typed text, as a call would open it, but
    // with no history row. A window already open for the text is brought forward instead.
    orders::CallOrderForm* openQuickOrder(const QString& text);

    orders::CallOrderForm* formFor(const QString& number) const;
    QList<orders::CallOrderForm*> openForms() const;
    // The history row of an open form, 0 for a quick order.
    qint64 callIdOf(const orders::CallOrderForm* form) const;
    // The newest call window that is still open (nullptr when none is).
    orders::CallOrderForm* newestForm() const;
    // Brings a call window forward and gives it the keyboard.
    void bringForward(orders::CallOrderForm* form);
    // A call window the clerk has not brought forward since it came up beside another.
    bool isWaiting(const orders::CallOrderForm* form) const;

    DeviceLog& log() { return log_; }
    // A line of the device log, with the time in front.
    void note(const QString& text);

    static constexpr const char* kLogFile = DeviceLog::kFile;
    // The key that brings the newest call window forward from any window of the desk.
    static constexpr Qt::Key kNewestCallKey = Qt::Key_F12;
    // The latest a call's history row waits for its window's first paint.
    static constexpr int kRecordLatestMs = 500;

signals:
    void formOpened(wd::orders::CallOrderForm* form);
    // A call window opened, closed or was brought forward: the board's list follows.
    void formsChanged();

private:
    struct Entry {
        QString name;
        QPointer<orders::CallOrderForm> form;
        qint64 callId = 0;
        bool waiting = false;
        bool toRecord = false;  // the call's history row is written once its window is painted
        CallFacts facts;        // as the lookup found them when the call came
    };
    orders::CallOrderForm* open(const QString& number, const QString& captionPrefix, const QString& orderKind,
                                const QDateTime& at, bool wholeNumber, bool takeFocus);
    void closed(orders::CallOrderForm* form);
    void recordWithheld(const IncomingCall& call);
    void raise(orders::CallOrderForm* form);
    void drain();
    void record(orders::CallOrderForm* form);
    bool eventFilter(QObject* watched, QEvent* event) override;

    QSqlDatabase db_;
    QPointer<QWidget> windowParent_;
    DeviceLog log_;
    QList<Entry> register_;
    QList<IncomingCall> queue_;
    bool draining_ = false;
};

}  // namespace wd::callerid
