#include "ui/navigator.h"

#include "data/session.h"
#include "ui/prompter.h"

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

Navigator::Opener withRight(int group, int position, Navigator::Opener open)
{
    return [group, position, open = std::move(open)](QWidget* parent, const NavContext& context) {
        if (!Session::current().hasRight(group, position)) {
            Prompter::instance().warn(QStringLiteral("您没有使用该功能的权限！！"));
            return;
        }
        open(parent, context);
    };
}

}  // namespace wd
