#include "callerid/dispatch.h"

#include "callerid/callhistory.h"
#include "data/clock.h"
#include "data/dates.h"
#include "orders/orderentry.h"
#include "orders/callorderform.h"
#include "ui/prompter.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTextEdit>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace wd::callerid {

namespace {
// A database failure during a device event is shown once the event is over.
void warnLater(const QString& text)
{
    QTimer::singleShot(0, [text] { Prompter::instance().warn(text); });
}

bool isTextEntry(const QWidget* w)
{
    if (!w || !w->isEnabled())
        return false;
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        return !e->isReadOnly();
    if (auto* e = qobject_cast<const QTextEdit*>(w))
        return !e->isReadOnly();
    if (auto* e = qobject_cast<const QPlainTextEdit*>(w))
        return !e->isReadOnly();
    if (auto* c = qobject_cast<const QComboBox*>(w))
        return c->isEditable();
    return qobject_cast<const QAbstractSpinBox*>(w) != nullptr;
}

// Which window the clerk is typing in: the active window is the one the clerk last typed into,
// and its keyboard is still in a field.
class TypingWatch final : public QObject {
public:
    static TypingWatch& instance()
    {
        static TypingWatch* watch = [] {
            auto* w = new TypingWatch(qApp);
            qApp->installEventFilter(w);
            return w;
        }();
        return *watch;
    }
    bool clerkIsTyping() const
    {
        QWidget* active = QApplication::activeWindow();
        return active && typedIn_ == active && isTextEntry(QApplication::focusWidget());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!watched->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::KeyPress && isTextEntry(w) &&
            !static_cast<QKeyEvent*>(event)->text().isEmpty())
            typedIn_ = w->window();
        return false;
    }

private:
    using QObject::QObject;
    QPointer<QWidget> typedIn_;
};
}  // namespace

CallDispatcher::CallDispatcher(QSqlDatabase db, QWidget* windowParent, QString logFolder, QObject* parent)
    : QObject(parent), db_(std::move(db)), windowParent_(windowParent), log_(std::move(logFolder))
{
    TypingWatch::instance();
    if (windowParent) {
        auto* newest = new QShortcut(QKeySequence(kNewestCallKey), windowParent);
        newest->setContext(Qt::ApplicationShortcut);
        connect(newest, &QShortcut::activated, this, [this] {
            if (orders::CallOrderForm* form = newestForm())
                bringForward(form);
        });
        connect(this, &QObject::destroyed, newest, &QObject::deleteLater);
    }
}

CallDispatcher::~CallDispatcher()
{
    // Windows still open go with the dispatch that opened them; their calls are kept.
    for (const Entry& e : QList<Entry>(register_))
        if (e.form)
            record(e.form);
    for (const Entry& e : register_)
        if (e.form) {
            disconnect(e.form, nullptr, this, nullptr);
            delete e.form.data();
        }
}

QString CallDispatcher::formName(const QString& number) { return (u"a"_s + number).toLower(); }

orders::CallOrderForm* CallDispatcher::formFor(const QString& number) const
{
    const QString name = formName(number);
    for (const Entry& e : register_)
        if (e.form && e.name == name)
            return e.form;
    return nullptr;
}

QList<orders::CallOrderForm*> CallDispatcher::openForms() const
{
    QList<orders::CallOrderForm*> forms;
    for (const Entry& e : register_)
        if (e.form)
            forms << e.form;
    return forms;
}

qint64 CallDispatcher::callIdOf(const orders::CallOrderForm* form) const
{
    for (const Entry& e : register_)
        if (e.form == form)
            return e.callId;
    return 0;
}

orders::CallOrderForm* CallDispatcher::newestForm() const
{
    for (qsizetype i = register_.size() - 1; i >= 0; --i)
        if (register_.at(i).form)
            return register_.at(i).form;
    return nullptr;
}

bool CallDispatcher::isWaiting(const orders::CallOrderForm* form) const
{
    for (const Entry& e : register_)
        if (e.form == form)
            return e.waiting;
    return false;
}

void CallDispatcher::bringForward(orders::CallOrderForm* form)
{
    form->bringForward();
    for (Entry& e : register_)
        if (e.form == form && e.waiting) {
            e.waiting = false;
            emit formsChanged();
        }
}

void CallDispatcher::raise(orders::CallOrderForm* form)
{
    // A second ring of an open call must not take the keyboard from a text either.
    if (TypingWatch::instance().clerkIsTyping() && QApplication::activeWindow() != form)
        QApplication::alert(form);
    else
        bringForward(form);
}

orders::CallOrderForm* CallDispatcher::open(const QString& number, const QString& captionPrefix, const QString& orderKind,
                                            const QDateTime& at, bool wholeNumber, bool takeFocus)
{
    auto* form = new orders::CallOrderForm(db_, windowParent_);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->setWholeNumberLookup(wholeNumber);
    connect(form, &orders::CallOrderForm::closing, this, &CallDispatcher::closed);
    register_.append({formName(number), form, 0, !takeFocus, false, {}});
    form->openFor(number, captionPrefix, orderKind, at, takeFocus);
    emit formOpened(form);
    emit formsChanged();
    return form;
}

void CallDispatcher::enqueue(const IncomingCall& call)
{
    IncomingCall c = call;
    if (!c.at.isValid())
        c.at = Clock::instance().now();
    queue_ << c;
    QMetaObject::invokeMethod(this, &CallDispatcher::drain, Qt::QueuedConnection);
}

void CallDispatcher::drain()
{
    // One call at a time, in the order they came; a box some window shows meanwhile runs its
    // own loop, in which the rest of the queue goes on.
    if (draining_)
        return;
    draining_ = true;
    while (!queue_.isEmpty())
        dispatch(queue_.takeFirst());
    draining_ = false;
}

void CallDispatcher::note(const QString& text)
{
    log_.append(dates::isoDateTime(Clock::instance().now()) + u"："_s + text);
}

void CallDispatcher::dispatch(const IncomingCall& call)
{
    if (call.broken) {
        note(u"来电号码有误，未开单："_s + call.number);
        return;
    }
    if (call.withheld || !isDialableNumber(call.number)) {
        recordWithheld(call);
        return;
    }
    if (orders::CallOrderForm* open = formFor(call.number)) {
        if (call.raiseOpenForm)
            raise(open);
        return;
    }
    orders::CallOrderForm* form = open(call.number, call.captionPrefix, call.orderKind, call.at, true,
                                       !TypingWatch::instance().clerkIsTyping());
    // Writing the row waits for the disk; the clerk sees the caller first.
    for (Entry& e : register_)
        if (e.form == form) {
            e.toRecord = true;
            e.facts = {call.number, form->openedAt(), form->customerName(), form->customerNumberText(),
                       form->address()};
        }
    form->installEventFilter(this);
    // A window that is never painted (shown on no screen) still has its row soon.
    QTimer::singleShot(kRecordLatestMs, this, [this, f = QPointer<orders::CallOrderForm>(form)] {
        if (f)
            record(f);
    });
}

bool CallDispatcher::recordPending() const
{
    for (const Entry& e : register_)
        if (e.form && e.toRecord)
            return true;
    return false;
}

bool CallDispatcher::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint) {
        watched->removeEventFilter(this);
        // After this paint has reached the screen.
        QMetaObject::invokeMethod(this, [this, f = QPointer<QObject>(watched)] {
            if (f)
                record(static_cast<orders::CallOrderForm*>(f.data()));
        }, Qt::QueuedConnection);
    }
    return false;
}

void CallDispatcher::record(orders::CallOrderForm* form)
{
    Entry* entry = nullptr;
    for (Entry& e : register_)
        if (e.form == form && e.toRecord)
            entry = &e;
    if (!entry)
        return;
    entry->toRecord = false;
    try {
        entry->callId = recordCall(db_, entry->facts);
    } catch (const SqlError& e) {
        warnLater(e.text());
    }
}

void CallDispatcher::recordWithheld(const IncomingCall& call)
{
    // No form can be opened for a caller without a number; the call is still kept.
    try {
        const QDateTime at = call.at.isValid() ? call.at : Clock::instance().now();
        const qint64 id = recordCall(db_, {call.number.left(20), dates::isoDateTime(at), {},
                                           QString::fromUtf8(orders::kNoCustomer), {}});
        recordOutcome(db_, id, false, {}, {});
    } catch (const SqlError& e) {
        warnLater(e.text());
    }
}

orders::CallOrderForm* CallDispatcher::openQuickOrder(const QString& text)
{
    if (orders::CallOrderForm* open = formFor(text)) {
        bringForward(open);
        return open;
    }
    // The clerk asked for this window: it takes the keyboard, and the text is searched as typed.
    return open(text, u"订水："_s, u"手工快速开单"_s, {}, false, true);
}

void CallDispatcher::closed(orders::CallOrderForm* form)
{
    record(form);  // closed before it was painted: the call is kept all the same
    qint64 callId = 0;
    for (qsizetype i = 0; i < register_.size(); ++i) {
        if (register_.at(i).form == form) {
            callId = register_.at(i).callId;
            register_.removeAt(i);
            break;
        }
    }
    int changed = 0;
    if (callId) {
        try {
            changed = recordOutcome(db_, callId, form->ordered(), form->recordingFile(), form->orderNumber());
        } catch (const SqlError& e) {
            Prompter::instance().warn(e.text());
        }
    }
    log_.append(dates::isoDateTime(Clock::instance().now()) + u"：订水类型："_s + form->orderKind()
              + u"xiaoshou2订水关闭，录音文件为："_s + form->recordingFile() + u"更新记录条数："_s
              + QString::number(changed));
    emit formsChanged();
}

}  // namespace wd::callerid
