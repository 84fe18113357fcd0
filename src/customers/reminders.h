#pragma once
// Reminders: customers who have not ordered for too long, booked deliveries coming up, and
// dispensers due for cleaning; their settings, and releasing a booked order line. No widgets.

#include "data/sql.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

namespace wd::customers::reminders {

struct Settings {
    int overdueDays = 0;        // 未订水提醒天数.超时天数; 0 is off
    bool includeNever = false;  // 包含未订水
    int bookingAhead = 0;       // 预约设置.提前分钟; 0 is off
    int bookingInterval = 0;    // 间隔分钟
    int cleaningDays = 0;       // 饮水机清洗提醒.天数; 0 is off
};
Settings settings(QSqlDatabase db);

// What the settings form sends: a group that is not ticked switches its reminder off.
struct SettingsInput {
    bool overdueOn = false;
    int overdueDays = 0;
    bool includeNever = false;
    bool bookingOn = false;
    int bookingAhead = 0;
    int bookingInterval = 0;
    bool cleaningOn = false;
    int cleaningDays = 0;
};
// Saved group by group; an interval of 0 is refused with "间隔时间不能设置为0分钟！！" after the
// first group was saved, the later groups unchanged.
Status saveSettings(QSqlDatabase db, const SettingsInput& in);
inline constexpr const char* kZeroInterval = "间隔时间不能设置为0分钟！！";

// Customers whose last order is before today minus days (and with includeNever those who never
// ordered), by region, sub-region and last order.
RowSet overdueCustomers(QSqlDatabase db, const QDate& today, int days, bool includeNever);

// The window ahead of now in which booked deliveries are reminded: 1/14 of a day, or the
// minutes the station set when they are more.
qint64 bookingWindowSecs(int aheadMinutes);
// Unshipped booked lines whose booked time lies from now to the end of the window.
RowSet comingBookings(QSqlDatabase db, const QDateTime& now, int aheadMinutes);

// Customers whose next cleaning is today.
RowSet cleaningDue(QSqlDatabase db, const QDate& today);

// Booked lines, all or those entered in a period (by the order's time, both days whole).
RowSet bookedLines(QSqlDatabase db, bool byTime, const QDate& from, const QDate& to);

// Releases a booked line: its quantity goes back to its warehouse, the customer's totals go
// down by its quantity and amount, and the line is deleted, in one transaction. A line shipped
// or paid meanwhile (by another desk too) is refused with its message.
Status releaseBooking(QSqlDatabase db, qint64 lineId);
inline constexpr const char* kReleaseShipped =
    "此单已经发货完毕，不能解除预约，您可以先进行退货后再进行解除预约";
inline constexpr const char* kReleasePaid = "此单已经收款完毕，不能解除预约，您可以先进行退款后再进行解除预约";
inline constexpr const char* kReleaseConfirm = "确实要解除预约吗？";

}  // namespace wd::customers::reminders
