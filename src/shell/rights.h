#pragma once
// The nine rights groups of an operator and which right each command of the main window
// answers to.

#include <QList>
#include <QString>
#include <QStringList>

namespace wd::shell {

struct RightsGroup {
    QString title;        // tree node text, e.g. "1. 基础数据"
    QStringList rights;   // names shown in the check list; the string has one character each
};

// The nine groups in order (group g is rights().at(g - 1)).
const QList<RightsGroup>& rightsGroups();

// A new operator's string in every group.
inline constexpr int kNewOperatorRightsLength = 31;
QString newOperatorRights();

// Where a command sits in the main window.
enum class Place { Menu, Tool, Popup, Button };

struct CommandEntry {
    Place place;
    QString menu;        // menu title for Place::Menu, empty otherwise
    QString caption;     // the entry's caption, which is also its Navigator command
    int group = 0;       // rights group 1..9, 0 when no right controls the entry
    int position = 0;    // 1-based position in the group's string
    // Enabled by its right alone, before the window it opens exists: a line command of the menu that
    // opens the pop-up's window of the same function, and says so while that window is missing.
    bool rightsOnly = false;
    bool selectedLine = false;  // hands the order board's selected line to the form
    bool separatorBefore = false;
};

// Every menu entry, tool button, pop-up entry and button of the main window, in display order.
const QList<CommandEntry>& commandTable();
// The objectName of an entry's action or button: "menu:基本数据/商品资料设定", "tool:单一发货",
// "popup:成批收款", "button:历史来电记录".
QString commandObjectName(const CommandEntry& e);
// The menu titles in menu-bar order.
QStringList menuTitles();
// Whether the logged-in operator may open a command's form from outside the table (the
// board's "..." buttons): some entry of the table that opens it must be allowed, or none controls it.
bool commandAllowed(const QString& caption);

// The menu whose every entry follows one right (the SMS menu and right 8.6).
inline constexpr const char* kSmsMenu = "手机短信";
inline constexpr int kSmsGroup = 8;
inline constexpr int kSmsPosition = 6;

}  // namespace wd::shell
