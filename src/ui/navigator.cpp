#include "ui/navigator.h"

namespace wd {

Navigator& Navigator::instance()
{
    static Navigator n;
    return n;
}

void Navigator::registerCommand(const QString& caption, Opener opener) { openers_.insert(caption, std::move(opener)); }

bool Navigator::open(const QString& caption, QWidget* parent, const NavContext& context)
{
    const auto it = openers_.constFind(caption);
    if (it == openers_.constEnd())
        return false;
    (*it)(parent, context);
    return true;
}

}  // namespace wd
