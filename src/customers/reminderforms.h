#pragma once
// The reminder windows and the timers that open them:
// "提醒设置" (TFtixing_shezhi), "未订水超时客户查看" (TFweidingshi_chaoshi_kehu), "预约提醒"
// (TFyuyue_tixing), "需要清洗饮水机的客户" (TFyinshuiji_qingxi_tixing) and "预约信息查看及管理"
// (TFyuyue_xinxi).

#include "customers/reminders.h"
#include "ui/formkit.h"

#include <QDialog>
#include <QPointer>
#include <QSqlDatabase>

class QCheckBox;
class QDateEdit;
class QLabel;
class QSpinBox;
class QTimer;

namespace wd::customers {

// Controls: overdueCheck, overdueDays, neverCheck; bookingCheck, bookingAhead, bookingInterval;
// cleaningCheck, cleaningDays; saveButton ("设置"), exitButton ("退出").
class ReminderSettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit ReminderSettingsDialog(QSqlDatabase db, QWidget* parent = nullptr);
    bool save();

private:
    void showGroups();
    QSqlDatabase db_;
    QCheckBox* overdueOn_;
    QSpinBox* overdueDays_;
    QCheckBox* includeNever_;
    QCheckBox* bookingOn_;
    QSpinBox* bookingAhead_;
    QSpinBox* bookingInterval_;
    QCheckBox* cleaningOn_;
    QSpinBox* cleaningDays_;
    QList<QWidget*> overdueParts_, bookingParts_, cleaningParts_;
};

// One list of customers or booked lines, refreshed in place when asked again: the overdue
// customers, the coming bookings and the dispensers due for cleaning.
class ReminderListWindow : public QDialog {
    Q_OBJECT
public:
    enum class Kind { Overdue, Bookings, Cleaning };
    ReminderListWindow(QSqlDatabase db, Kind kind, QWidget* parent = nullptr);
    void setRows(RowSet rows, const QString& title);
    const RowSet& rows() const { return grid_.model->rows(); }
    Kind kind() const { return kind_; }

signals:
    void refreshAsked();

private:
    QSqlDatabase db_;
    Kind kind_;
    Grid grid_;
    QLabel* count_;
};

// Controls: dateFrom, dateTo, byTimeCheck (unlabelled), queryButton, releaseButton ("解除预约").
class BookingsWindow : public QDialog {
    Q_OBJECT
public:
    explicit BookingsWindow(QSqlDatabase db, QWidget* parent = nullptr);
    void query();
    // Releases the booked line on the grid's current row, after the confirmation.
    void release();
    const RowSet& rows() const { return grid_.model->rows(); }
    Grid& grid() { return grid_; }

private:
    QSqlDatabase db_;
    QDateEdit* from_;
    QDateEdit* to_;
    QCheckBox* byTime_;
    Grid grid_;
};

// The checks the main window runs: the overdue customers and the dispensers due once, a second
// after it opened; the coming bookings then and every interval. Each timer is single-shot and
// re-armed when its tick is done, so ticks never pile up; a tick never opens a second copy of a
// list nor a modal box: it fills the one list window and brings it forward.
class ReminderScheduler : public QObject {
    Q_OBJECT
public:
    ReminderScheduler(QSqlDatabase db, QWidget* window);

    // The scheduler of the main window, made on first use.
    static ReminderScheduler* of(QWidget* window, QSqlDatabase db = QSqlDatabase::database());
    // The one that exists, if any (the settings form re-times its bookings through it).
    static ReminderScheduler* current();

    void startOverdue(int delayMs = 1000);
    // Starts (or re-times) the booking checks: the first after delayMs, then every minutes.
    void startBookings(int repeatMinutes, int delayMs = 1000);
    void stopBookings();

    // The ticks themselves (the timers call them; so do the menu commands and the tests).
    // fromMenu: nothing found is said, and a switched-off overdue reminder asks to be set.
    void checkOverdue(bool fromMenu);
    void checkBookings(bool fromMenu);
    void checkCleaning(bool fromMenu);

    QTimer* bookingTimer() const { return bookingTimer_; }
    QTimer* overdueTimer() const { return overdueTimer_; }
    ReminderListWindow* list(ReminderListWindow::Kind kind) const;

private:
    ReminderListWindow* show(ReminderListWindow::Kind kind, RowSet rows, const QString& title, bool raise);

    QSqlDatabase db_;
    QWidget* window_;
    QTimer* overdueTimer_;
    QTimer* bookingTimer_;
    int repeatMinutes_ = 0;
    bool inTick_ = false;
    QPointer<ReminderListWindow> lists_[3];
};

}  // namespace wd::customers
