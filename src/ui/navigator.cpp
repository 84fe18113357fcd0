/*
 * Keeps a process-wide table from command captions to opener functions. registerCommand replaces
 * any opener already under a caption and emits commandsChanged. The enableWhileRegistered
 * connections react to that signal by re-checking their target. open looks a caption up and calls
 * its opener. withAnyRight and withRight wrap an opener so that it checks the current session's
 * rights each time it runs.
 */
#include "ui/navigator.h"

#include "data/session.h"
#include "ui/prompter.h"

#include <QAction>
#include <QWidget>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace wd {

Navigator& Navigator::instance()
{
    static Navigator n;
    return n;
}

void Navigator::registerCommand(const QString& caption, Opener opener)
{
    // insert replaces an earlier opener with the same caption.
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
    // The enabled state is set now and again on every commandsChanged. The target is the
    // connection's context, so the connection ends when the target is destroyed.
    target->setEnabled(nav.has(caption));
    QObject::connect(&nav, &Navigator::commandsChanged, target,
                     [target, caption] { target->setEnabled(Navigator::instance().has(caption)); });
}

}  // namespace

void enableWhileRegistered(QWidget* widget, const QString& caption) { followRegistration(widget, caption); }
void enableWhileRegistered(QAction* action, const QString& caption) { followRegistration(action, caption); }

Navigator::Opener withAnyRight(QList<RightRef> rights, Navigator::Opener open)
{
    return [rights = std::move(rights), open = std::move(open)](QWidget* parent, const NavContext& context) {
        const Session& session = Session::current();
        // One held right from the list is enough.
        const bool allowed = rights.isEmpty() || std::any_of(rights.cbegin(), rights.cend(), [&](const RightRef& r) {
                                 return session.hasRight(r.group, r.position);
                             });
        if (!allowed) {
            Prompter::instance().warn(u"您没有使用该功能的权限！！"_s);
            return;
        }
        open(parent, context);
    };
}

Navigator::Opener withRight(int group, int position, Navigator::Opener open)
{
    return withAnyRight({{group, position}}, std::move(open));
}

}  // namespace wd
