#pragma once
// Acts on the next modal form of a type once it is showing, then makes sure it is closed, so a
// failed check inside the action can never leave the test waiting on the form.

#include <QApplication>
#include <QDialog>
#include <QTimer>

namespace wd::test {

template <class Form, class Action>
void whenModal(Action action)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, action]() mutable {
        auto* form = qobject_cast<Form*>(QApplication::activeModalWidget());
        if (!form)
            return;
        timer->stop();
        timer->deleteLater();
        action(form);
        if (form->isVisible())
            form->reject();
    });
    timer->start();
}

}  // namespace wd::test
