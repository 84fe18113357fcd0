#pragma once
// How one form opens another without depending on it: every subsystem registers the
// commands it can open under their captions, and the main window, the customer panel and the
// other forms ask for a command by caption (the constants of ui/captions.h). Commands nobody
// registered stay disabled, and become enabled by themselves when their form is registered.

#include <QDate>
#include <QObject>
#include <QHash>
#include <QList>
#include <QString>
#include <functional>

class QAction;
class QWidget;

namespace wd {

// What a command opened from the order board or another form is handed.
struct NavContext {
    QString customerId;   // 客户编号 of the selected line or customer, empty for none
    QString orderNumber;  // 单据编号 of the selected line's order
    qint64 lineId = 0;    // 产品销售开票.id of the selected line
    QString mode;         // a mode text the opened form understands (e.g. picker modes)
    QString searchText;   // a value to put into the opened form's search field (e.g. a phone)
    QString searchField;  // which search field: "电话", "姓名", "编码", "地址"
    QString style;              // the print style chosen beside a print command
    QList<qint64> lineIds;      // the order lines the board shows, in board order
    QDate periodFrom, periodTo;  // the days the board shows (today, or the period queried)
    // A picker hands the chosen customer back through this; the asking form guards it (e.g.
    // with a QPointer to itself) so that nothing happens when that window has gone.
    std::function<void(qint64 customerId)> onPick;
};

class Navigator : public QObject {
    Q_OBJECT
public:
    using Opener = std::function<void(QWidget* parent, const NavContext& context)>;

    static Navigator& instance();

    void registerCommand(const QString& caption, Opener opener);
    bool has(const QString& caption) const { return openers_.contains(caption); }
    // Opens the command's form; false when no form is registered under the caption.
    bool open(const QString& caption, QWidget* parent, const NavContext& context = {});
    QStringList commands() const { return openers_.keys(); }

    // Any form that changed orders (or other data the board shows) raises this.
    void notifyOrdersChanged() { emit ordersChanged(); }
    // The order editing form closes after a save was tried on the order of phone, taken at
    // orderTime; the caller-ID side marks that call as ordered.
    void notifyOrderEditClosed(const QString& phone, const QString& orderTime) { emit orderEditClosed(phone, orderTime); }

signals:
    // A command was registered: buttons and entries that wait for it may become enabled.
    void commandsChanged();
    void ordersChanged();
    void orderEditClosed(const QString& phone, const QString& orderTime);

private:
    QHash<QString, Opener> openers_;
};

// Keeps a button or an entry enabled exactly while a form is registered under the caption.
void enableWhileRegistered(QWidget* widget, const QString& caption);
void enableWhileRegistered(QAction* action, const QString& caption);

// One right of the rights table: group 1..9, 1-based position.
struct RightRef {
    int group = 0;
    int position = 0;
};

// An opener that opens only for an operator holding the right, whichever window asks for it;
// anyone else is told "您没有使用该功能的权限！！".
Navigator::Opener withRight(int group, int position, Navigator::Opener open);
// The same for a command that any one of several rights opens; an empty list opens for everyone.
Navigator::Opener withAnyRight(QList<RightRef> rights, Navigator::Opener open);

}  // namespace wd
