/*
 * Shows one row per call form the dispatcher has open and brings a form forward when its row is
 * activated. The constructor connects the dispatcher's formsChanged to refresh, so the list is
 * rebuilt from scratch on every change. Each row stores its form's address as a number under
 * Qt::UserRole. Activation only acts on a form whose address is still among the dispatcher's open
 * forms, so a row left over from a form closed since the last refresh does nothing.
 */
#include "callerid/callboard.h"

#include "callerid/dispatch.h"
#include "orders/callorderform.h"

#include <QColor>
#include <QFont>
#include <QKeySequence>
#include <QListWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace wd::callerid {

CallBoardList::CallBoardList(CallDispatcher& dispatcher, QWidget* parent)
    : QGroupBox(parent), dispatcher_(&dispatcher), list_(new QListWidget(this))
{
    setObjectName(u"callWindows"_s);
    setTitle(u"来电窗口（%1 调出最新来电）"_s.arg(QKeySequence(CallDispatcher::kNewestCallKey).toString()));
    list_->setObjectName(u"callWindowList"_s);
    list_->setMinimumHeight(60);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(4, 2, 4, 4);
    v->addWidget(list_);
    connect(dispatcher_, &CallDispatcher::formsChanged, this, &CallBoardList::refresh);
    connect(list_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        // The stored address is only compared with the open forms, never used as a form by itself.
        const auto* wanted = reinterpret_cast<const orders::CallOrderForm*>(item->data(Qt::UserRole).value<quintptr>());
        // dispatcher_ is a QPointer, so it is null once the dispatcher has been destroyed, for
        // example by stopCallerIdDevice.
        if (!dispatcher_)
            return;
        for (orders::CallOrderForm* form : dispatcher_->openForms())
            if (form == wanted)
                dispatcher_->bringForward(form);
    });
    refresh();
}

void CallBoardList::refresh()
{
    list_->clear();
    if (!dispatcher_)
        return;
    const QList<orders::CallOrderForm*> forms = dispatcher_->openForms();
    // Walks openForms from its end, so the list shows the forms in reverse of the dispatcher's
    // order.
    for (qsizetype i = forms.size() - 1; i >= 0; --i) {
        orders::CallOrderForm* form = forms.at(i);
        const bool waiting = dispatcher_->isWaiting(form);
        // The time is characters 11 to 15 of openedAt; for a text laid out as yyyy-MM-dd hh:mm:ss,
        // that is hh:mm. A waiting form gets a leading dot.
        auto* item = new QListWidgetItem(u"%1%2 %3 %4"_s.arg(waiting ? u"● "_s : QString(), form->openedAt().mid(11, 5),
                                                               form->number(), form->customerName()),
                                         list_);
        item->setData(Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(form)));
        item->setToolTip(form->windowTitle());
        if (waiting) {
            QFont f = item->font();
            f.setBold(true);
            item->setFont(f);
            item->setForeground(QColor(0xb0, 0, 0));
        }
    }
}

}  // namespace wd::callerid
