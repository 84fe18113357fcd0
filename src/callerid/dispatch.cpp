#include "callerid/dispatch.h"

#include "callerid/callhistory.h"
#include "data/clock.h"
#include "data/dates.h"
#include "orders/orderentry.h"
#include "orders/callorderform.h"
#include "ui/prompter.h"

#include <QDir>
#include <QFile>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace wd::callerid {

namespace {
// A database failure during a device event is shown once the event is over.
void warnLater(const QString& text)
{
    QTimer::singleShot(0, [text] { Prompter::instance().warn(text); });
}
}  // namespace

CallDispatcher::CallDispatcher(QSqlDatabase db, QWidget* windowParent, QString logFolder, QObject* parent)
    : QObject(parent), db_(std::move(db)), windowParent_(windowParent), logFolder_(std::move(logFolder))
{
}

CallDispatcher::~CallDispatcher()
{
    // Windows still open go with the dispatch that opened them.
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

void CallDispatcher::raise(orders::CallOrderForm* form)
{
    form->setWindowState(form->windowState() & ~Qt::WindowMinimized);
    form->show();
    form->raise();
    form->activateWindow();
}

orders::CallOrderForm* CallDispatcher::open(const QString& number, const QString& captionPrefix, const QString& orderKind)
{
    auto* form = new orders::CallOrderForm(db_, windowParent_);
    form->setAttribute(Qt::WA_DeleteOnClose);
    connect(form, &orders::CallOrderForm::closing, this, &CallDispatcher::closed);
    register_.append({formName(number), form, 0});
    form->openFor(number, captionPrefix, orderKind);
    emit formOpened(form);
    return form;
}

void CallDispatcher::dispatch(const IncomingCall& call)
{
    if (call.withheld || !isDialableNumber(call.number)) {
        recordWithheld(call);
        return;
    }
    if (orders::CallOrderForm* open = formFor(call.number)) {
        if (call.raiseOpenForm)
            raise(open);
        return;
    }
    QPointer<orders::CallOrderForm> form = open(call.number, call.captionPrefix, call.orderKind);
    if (!form)
        return;
    try {
        const qint64 id = recordCall(db_, {call.number, form->openedAt(), form->customerName(),
                                           form->customerNumberText(), form->address()});
        for (Entry& e : register_)
            if (e.form == form)
                e.callId = id;
    } catch (const SqlError& e) {
        warnLater(e.text());
    }
}

void CallDispatcher::recordWithheld(const IncomingCall& call)
{
    // No form can be opened for a caller without a number; the call is still kept.
    try {
        const qint64 id = recordCall(db_, {call.number.left(20), dates::isoDateTime(Clock::instance().now()), {},
                                           QString::fromUtf8(orders::kNoCustomer), {}});
        recordOutcome(db_, id, false, {}, {});
    } catch (const SqlError& e) {
        warnLater(e.text());
    }
}

orders::CallOrderForm* CallDispatcher::openQuickOrder(const QString& text)
{
    if (orders::CallOrderForm* open = formFor(text)) {
        raise(open);
        return open;
    }
    return open(text, u"订水："_s, u"手工快速开单"_s);
}

void CallDispatcher::closed(orders::CallOrderForm* form)
{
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
    appendLog(dates::isoDateTime(Clock::instance().now()) + u"：订水类型："_s + form->orderKind()
              + u"xiaoshou2订水关闭，录音文件为："_s + form->recordingFile() + u"更新记录条数："_s
              + QString::number(changed));
}

void CallDispatcher::appendLog(const QString& line)
{
    if (logFolder_.isEmpty())
        return;
    QFile f(QDir(logFolder_).filePath(QString::fromUtf8(kLogFile)));
    if (f.open(QIODevice::Append | QIODevice::Text))
        f.write(line.toUtf8() + '\n');
}

}  // namespace wd::callerid
