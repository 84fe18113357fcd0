#include "ui/navigator.h"

#include <QAction>
#include <QWidget>

namespace wd {

Navigator& Navigator::instance()
{
    static Navigator n;
    return n;
}

void Navigator::registerCommand(const QString& caption, Opener opener)
{
    openers_.insert(caption, std::move(opener));
    emit commandsChanged();
}

bool Navigator::open(const QString& caption, QWidget* parent, const NavContext& context)
{
    const auto it = openers_.constFind(caption);
    if (it == openers_.constEnd())
        return false;
    (*it)(parent, context);
    return true;
}

namespace {

template <typename T>
void followRegistration(T* target, const QString& caption)
{
    Navigator& nav = Navigator::instance();
    target->setEnabled(nav.has(caption));
    QObject::connect(&nav, &Navigator::commandsChanged, target,
                     [target, caption] { target->setEnabled(Navigator::instance().has(caption)); });
}

}  // namespace

void enableWhileRegistered(QWidget* widget, const QString& caption) { followRegistration(widget, caption); }
void enableWhileRegistered(QAction* action, const QString& caption) { followRegistration(action, caption); }

}  // namespace wd
