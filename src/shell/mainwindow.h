#pragma once
// The main window: menu bar, tool bar, the order board with its pop-up menu and buttons, status
// bar, F1, the start and the exit sequence. Every command opens its form through the Navigator
// and is enabled only when a form is registered for it and the operator's rights allow it; the
// board's own buttons are the board's functions and always work.

#include "shell/rights.h"
#include "ui/navigator.h"

#include <QList>
#include <QMainWindow>
#include <QSqlDatabase>
#include <functional>

class QAction;
class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QShowEvent;
class QTimer;

namespace wd::shell {

class OrderBoard;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QSqlDatabase db, QWidget* parent = nullptr);

    QSqlDatabase database() const { return db_; }

    // Re-reads nothing: enables and disables every command by the session's rights and the
    // registered forms.
    void applyRights();
    // After the rights form: the logged-in operator's name and rights as stored now.
    void reloadOperator();

    // The status-bar fields.
    void setDiskWarning(const QString& text);
    void refreshStatus();
    // A standing notice at the right of the status bar (empty clears it).
    void setNotice(const QString& text);

    // The restore mark of the station this window last saw; a watch that finds another one knows
    // the station was restored under it.
    void acknowledgeRestore(const QString& mark);
    const QString& restoreMark() const { return restoreMark_; }

    // The order board hands the selected line to the commands that act on it.
    using LineProvider = std::function<NavContext()>;
    void setSelectedLineProvider(LineProvider provider) { lineProvider_ = std::move(provider); }
    NavContext selectedLine() const { return lineProvider_ ? lineProvider_() : NavContext{}; }

    // The order board and the frame that holds it; its pop-up menu is attached to both.
    QWidget* boardArea() const { return boardArea_; }
    OrderBoard* board() const { return board_; }
    QMenu* boardMenu() const { return boardMenu_; }
    QLineEdit* quickOrderField() const { return quickOrder_; }

    // Runs one command as if its entry were clicked (nothing when it is disabled).
    void runCommand(const CommandEntry& entry);
    // The widget or action of an entry: QAction for menus, the tool bar and the pop-up,
    // QAbstractButton for buttons.
    QObject* commandObject(const CommandEntry& entry) const;
    bool isCommandEnabled(const CommandEntry& entry) const;

    // Steps of closing that other subsystems provide: the caller-ID device log and the
    // automatic backup (run only when the station has it switched on). Errors are theirs.
    struct ExitHooks {
        std::function<void()> saveDeviceLog;
        std::function<void(QWidget* mainWindow)> automaticBackup;
    };
    static ExitHooks& exitHooks();

    // Steps of showing the main window that other subsystems provide: the caller-ID device of
    // the login choice, the SMS sending timer (when an SMS account exists), the overdue-customer
    // reminder, and the booking reminders (when bookings are reminded, with the repeat interval).
    struct StartHooks {
        std::function<void(MainWindow*)> startCallerIdDevice;
        std::function<void(MainWindow*)> startSmsTimer;
        std::function<void(MainWindow*)> startOverdueReminder;
        std::function<void(MainWindow*, int repeatMinutes)> startBookingReminders;
        // Watches for a restore by another desk.
        std::function<void(MainWindow*)> startRestoreWatch;
    };
    static StartHooks& startHooks();
    // What showing the main window starts; runs once, at the first show.
    void startUp();

    static QString captionFor(const QString& programTitle);

    // A recurring job of the main window (SMS sending, reminders, watching for a restore): a
    // single-shot timer that runs tick first after firstMs, then re-arms itself intervalMs after
    // each tick has returned (intervalMs 0: once). Closing the window stops it. A tick shows no
    // modal box; it writes what it has to say into a window or the status bar.
    QTimer* startTicking(const QString& name, int firstMs, int intervalMs, std::function<void()> tick);

    // The command a line entry of the 日常业务管理 menu opens, and what it says while that
    // command has no window yet.
    static QString lineCommandOf(const QString& menuCaption);
    static QString missingWindowText(const QString& caption);

signals:
    // The exit was confirmed and done: the program ends.
    void exited();

protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    struct Slot {
        CommandEntry entry;
        QAction* action = nullptr;
        QAbstractButton* button = nullptr;
    };

    void buildMenus();
    void buildToolBar();
    void buildCentre();
    void buildStatusBar();
    void applyBrandAndDevice();
    bool rightAllows(const CommandEntry& e) const;
    void bind(QAction* action, const CommandEntry& e);
    void bind(QAbstractButton* button, const CommandEntry& e);
    void runF1();
    bool runBoardCommand(const QString& caption);
    void runLineEntry(const CommandEntry& e);

    QSqlDatabase db_;
    QList<Slot> commands_;
    QMenu* smsMenu_ = nullptr;
    QMenu* helpMenu_ = nullptr;
    QMenu* boardMenu_ = nullptr;
    QWidget* boardArea_ = nullptr;
    OrderBoard* board_ = nullptr;
    QAbstractButton* filterButton_ = nullptr;
    QLineEdit* quickOrder_ = nullptr;
    QComboBox* singlePrintStyle_ = nullptr;
    QComboBox* batchPrintStyle_ = nullptr;
    QLabel* statusOperator_ = nullptr;
    QLabel* statusDisk_ = nullptr;
    QLabel* statusBackup_ = nullptr;
    QLabel* statusNotice_ = nullptr;
    QString restoreMark_;
    LineProvider lineProvider_;
    bool exiting_ = false;
    bool started_ = false;
};

}  // namespace wd::shell
