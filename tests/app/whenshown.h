#pragma once
// Acting on a window from inside the modal loop that opened it.

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace wd::test {

// Runs act on the first visible top-level window for which match holds, once it shows. Gives up
// after five seconds, so that a window that never came does not haunt later tests.
inline void whenShown(const std::function<bool(QWidget*)>& match, const std::function<void(QWidget*)>& act)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, match, act, ticks = 0]() mutable {
        if (++ticks > 500) {
            timer->stop();
            timer->deleteLater();
            return;
        }
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && match(w)) {
                timer->stop();
                timer->deleteLater();
                act(w);
                return;
            }
    });
    timer->start();
}

// The same for the window of that object name.
inline void whenShown(const QString& name, const std::function<void(QWidget*)>& act)
{
    whenShown([name](QWidget* w) { return w->objectName() == name; }, act);
}

}  // namespace wd::test
