#pragma once
// What pressing "登陆" does, without widgets: the hardware checks, the operator check, the
// program-wide values of the session, the backup age and the system-disk warning.

#include "data/session.h"
#include "data/sql.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace wd::shell {

using namespace Qt::StringLiterals;

// The caller-ID and recording hardware chosen on the login form.
struct HardwareChoice {
    bool serial = false;  // "串口来电"
    QString port;         // "串口": "1".."20"
    QString kind;         // "类型": "MODEM", "一路", "二路", "四路"
    bool usb = false;     // "USB来电录音"
    QString model;        // "型号": "H型", "X型", "Q型", "H型无录音"
    QString lines;        // "路数", or the port number ("编号") for the X type
};

// Checks 1-3 of the login in their order; the exact refusal text, empty when the choice is fine.
QString checkHardware(const HardwareChoice& choice);
// "来电登陆", "录音登陆" + model, or empty.
QString callerIdMode(const HardwareChoice& choice);
// The choice the login form starts with, as the last login stored it.
HardwareChoice loadHardware(QSqlDatabase db);
// Stores the choice in 串口编号, 来电路数 and 录音设备 in one transaction.
Status storeHardware(QSqlDatabase db, const HardwareChoice& choice);

// The operators of the "用户名" list, in id order.
QStringList operatorNames(QSqlDatabase db);

struct OperatorMatch {
    bool ok = false;
    qint64 id = 0;
    QString name;
    QStringList rights;       // right1..right9, NULL read as empty
    bool initialPassword = false;  // the new station's operator still has its initial password
};
// The operator row of that name whose stored hash the password verifies.
OperatorMatch checkOperator(QSqlDatabase db, const QString& name, const QString& password);
// Whether the operator's stored password is still the new station's initial one (the main window
// does not open until it has been changed). Throws SqlError when it cannot be read.
bool usesInitialPassword(QSqlDatabase db, qint64 operatorId);
inline constexpr const char* kChangeInitialPassword = "您正在使用新数据库的初始密码，请设置新密码！！";
inline constexpr const char* kInitialPasswordKept = "必须将初始密码修改为新的密码才能登陆本系统！！";

// The nine rights strings of an operator row, empty strings for a missing row.
QStringList readRights(QSqlDatabase db, qint64 operatorId);

// "-" or "/" as today's date in the computer's short format shows it; otherwise current.
QString dateSeparatorFor(const QString& shortDateText, const QString& current);
QString systemDateSeparator(const QString& current);

// The third status-bar field. previous is kept when the stored date cannot be read.
QString backupAgeText(const QString& storedDate, const QDate& today, const QString& separator,
                      const QString& previous);

// The system-disk warning: whether folder lies on the filesystem of root, and the mount point
// that stands where the drive letter used to.
struct DiskCheck {
    bool onSystemDisk = false;
    QString mountPoint;
};
DiskCheck systemDiskCheck(const QString& folder, const QString& root = u"/"_s);
// Whether the automatic backup is on and goes to a folder on another filesystem than folder's.
bool backupLeavesDisk(const QString& folder, const settings::StationSettings& station);
// The station's database file on the system disk with no automatic backup to another disk; never
// on a station whose data lies on a database server.
DiskCheck stationDiskCheck(const QString& stationFolder, const settings::StationSettings& station);
inline constexpr const char* kSystemDiskMessage =
    "您的数据保存在系统盘上，又没有自动备份到其他磁盘，对您的数据安全有影响，"
    "请在“自动数据备份”中选择其他磁盘上的备份路径，或将数据放到非系统盘下";
QString systemDiskStatusText(const QString& mountPoint);
// The status-bar text of stationDiskCheck, empty when no warning is due.
QString diskWarningStatus(const QString& stationFolder, const settings::StationSettings& station);

struct LoginRequest {
    QString user;
    QString password;
    HardwareChoice hardware;
};

struct LoginOutcome {
    bool ok = false;
    QString refusal;               // the message that stopped the login
    QString upgradeError;          // shown, then the login goes on
    QStringList afterLoginErrors;  // the later upgrade steps that failed
    QString hardwareError;         // storing the hardware choice failed
    bool initialPassword = false;
    DiskCheck disk;
};

inline constexpr const char* kNoRightToLogin = "您无权登陆本系统！！";

// Pressing "登陆": checks, upgrade, operator, then every program-wide value of the session.
// session.stationFolder must be set; today is the clock's date.
LoginOutcome login(QSqlDatabase db, const LoginRequest& request, Session& session);

// Reads the business switches of 提成方式 into session with their empty-value defaults.
void loadBusinessSwitches(QSqlDatabase db, Session& session);

// Brand word and program title before login, from shezhi.ini.
QString brandWordOf(const QString& stationFolder);

}  // namespace wd::shell
