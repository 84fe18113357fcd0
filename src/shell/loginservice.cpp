/*
 * Carries out the login without widgets. checkHardware validates the caller-ID choice first. login
 * then runs the pre-login upgrade, matches the operator by name and verified password hash, and
 * fills the shared Session with the operator, hardware, station settings, backup age and business
 * switches. The hardware choice round-trips through the 串口编号, 来电路数 and 录音设备 tables: loadHardware
 * reads back what storeHardware wrote at the last login, and a stored port of 0 means no serial
 * device. The disk checks compare stat device numbers to tell whether the database folder shares
 * the root filesystem and whether the automatic backup leaves it.
 */
#include "shell/loginservice.h"

#include "data/clock.h"
#include "data/dates.h"
#include "data/passwords.h"
#include "data/schema.h"
#include "data/settings.h"
#include "data/station.h"
#include "data/upgrade.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSqlRecord>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace wd::shell {

namespace {

// Built once on first call. The checks accept these three box kinds plus "MODEM".
const QStringList& boxKinds()
{
    static const QStringList k = {u"一路"_s, u"二路"_s, u"四路"_s};
    return k;
}

}  // namespace

// The first failing check returns its text, so the order decides the message. For example, kind
// "二路" with port "6" gets the 1-4 message even when the serial box is off. An empty kind passes
// the first check, and serial port "0" fails the last check with the "must be a number" text.
QString checkHardware(const HardwareChoice& c)
{
    const QString kind = c.kind;
    if (!kind.isEmpty() && !boxKinds().contains(kind) && kind != QLatin1String("MODEM"))
        return u"接收设备类型选择错误！！"_s;
    // toInt gives 0 for non-numeric text, so a port like "abc" passes here and is caught below
    // only when serial is on.
    if (boxKinds().contains(kind) && c.port.trimmed().toInt() > 4)
        return u"一路和二路和四路的来电显示接收盒有效串口编号为1-4，请重新进行设置！！"_s;
    if (c.serial && c.port.trimmed().isEmpty())
        return u"请选择串口编号！！"_s;
    if (c.serial) {
        bool ok = false;
        const int n = c.port.trimmed().toInt(&ok);
        if (!ok || n < 1)
            return u"串口编号必须是数字！！"_s;
    }
    return {};
}

// USB wins when both are on. For example, usb with model "Q型" gives "录音登陆Q型", the exact text
// MainWindow compares against for the Q box.
QString callerIdMode(const HardwareChoice& c)
{
    if (c.usb)
        return u"录音登陆"_s + c.model;
    if (c.serial)
        return u"来电登陆"_s;
    return {};
}

HardwareChoice loadHardware(QSqlDatabase db)
{
    HardwareChoice c;
    const QVariant port = sqlScalar(db, u"select 编号 from 串口编号"_s);
    c.kind = sqlScalar(db, u"select 路数 from 来电路数"_s).toString();
    // A stored 0 or blank port means no serial device; the port is kept as trimmed text.
    if (!port.isNull() && port.toString().trimmed() != QLatin1String("0") && !port.toString().trimmed().isEmpty()) {
        c.serial = true;
        c.port = port.toString().trimmed();
    }
    // Only the first row of 录音设备 is read. An empty model means no USB device, although lines is
    // still copied.
    Sql q(db, u"select 录音设备, 路数 from 录音设备"_s);
    q.run();
    if (q.next()) {
        c.model = q.value(0).toString();
        c.lines = q.value(1).toString();
        c.usb = !c.model.isEmpty();
    }
    q.finish();
    return c;
}

// The updates carry no WHERE, so they set every row of each table. With serial off, 来电路数 keeps its
// old value. The port is stored as an integer, so text that toInt reads as 0 comes back from
// loadHardware as no serial.
Status storeHardware(QSqlDatabase db, const HardwareChoice& c)
{
    return inTransaction(db, [&] {
        if (c.serial) {
            sqlRun(db, u"update 串口编号 set 编号=:编号"_s, {{u"编号"_s, c.port.trimmed().toInt()}});
            sqlRun(db, u"update 来电路数 set 路数=:路数"_s, {{u"路数"_s, c.kind}});
        } else {
            sqlRun(db, u"update 串口编号 set 编号=:编号"_s, {{u"编号"_s, 0}});
        }
        if (c.usb)
            sqlRun(db, u"update 录音设备 set 录音设备=:录音设备,路数=:路数"_s,
                   {{u"录音设备"_s, c.model}, {u"路数"_s, c.lines}});
        else
            sqlRun(db, u"update 录音设备 set 录音设备=:录音设备"_s, {{u"录音设备"_s, QString()}});
    });
}

QStringList operatorNames(QSqlDatabase db)
{
    QStringList names;
    // Every column is selected and 用户 is read by name.
    Sql q(db, u"select * from 登陆 order by id"_s);
    q.run();
    while (q.next())
        names << q.value(u"用户"_s).toString();
    return names;
}

namespace {

// Reads columns right1 to right9 in order; a NULL reads as an empty string.
QStringList rightsOf(const QSqlRecord& r)
{
    QStringList rights;
    for (int g = 1; g <= 9; ++g)
        rights << r.value(u"right%1"_s.arg(g)).toString();
    return rights;
}

}  // namespace

// Rows of that name are tried in id order and the first whose stored hash verifies the password
// wins. initialPassword is set only when the initial operator's name was typed together with the
// initial password.
OperatorMatch checkOperator(QSqlDatabase db, const QString& name, const QString& password)
{
    OperatorMatch m;
    Sql q(db, u"select * from 登陆 where 用户=:nm order by id"_s, {{u"nm"_s, name}});
    for (const QSqlRecord& r : q.all()) {
        if (!passwords::verify(password, r.value(u"密码"_s).toString()))
            continue;
        m.ok = true;
        m.id = r.value(u"id"_s).toLongLong();
        m.name = r.value(u"用户"_s).toString();
        m.rights = rightsOf(r);
        m.initialPassword = m.name == QString::fromUtf8(schema::kInitialOperator) &&
                            password == QString::fromUtf8(schema::kInitialPassword);
        break;
    }
    return m;
}

bool usesInitialPassword(QSqlDatabase db, qint64 operatorId)
{
    const QVariant stored =
        sqlScalar(db, u"select 密码 from 登陆 where id=:id"_s, {{u"id"_s, operatorId}});
    // A variant that is not valid is treated as not the initial password.
    return stored.isValid() && passwords::verify(QString::fromUtf8(schema::kInitialPassword), stored.toString());
}

QStringList readRights(QSqlDatabase db, qint64 operatorId)
{
    Sql q(db, u"select * from 登陆 where id=:id"_s, {{u"id"_s, operatorId}});
    const QList<QSqlRecord> rows = q.all();
    // A missing row yields nine empty strings, the same shape rightsOf returns.
    if (rows.isEmpty())
        return QStringList(9, QString());
    return rightsOf(rows.first());
}

QString dateSeparatorFor(const QString& shortDateText, const QString& current)
{
    // '-' is checked before '/', so text with both yields "-".
    if (shortDateText.contains(QLatin1Char('-')))
        return u"-"_s;
    if (shortDateText.contains(QLatin1Char('/')))
        return u"/"_s;
    return current;
}

QString systemDateSeparator(const QString& current)
{
    // Formats the Clock's today rather than the system date, so a fixed clock gives a fixed
    // separator.
    return dateSeparatorFor(QLocale::system().toString(Clock::instance().today(), QLocale::ShortFormat), current);
}

QString backupAgeText(const QString& storedDate, const QDate& today, const QString& separator,
                      const QString& previous)
{
    const QString stored = storedDate.trimmed();
    // Both an empty date and the literal "default" mean no backup was ever made.
    if (stored.isEmpty() || stored == QLatin1String("default"))
        return u"您从未进行过数据备份，请及时进行数据备份"_s;
    QString shown = stored;
    if (separator == QLatin1String("/"))
        shown.replace(QLatin1Char('-'), QLatin1Char('/'));
    else if (separator == QLatin1String("-"))
        shown.replace(QLatin1Char('/'), QLatin1Char('-'));
    // Parses the stored text as it was, so the separator swap for display never affects parsing.
    const QDate date = dates::parseDate(stored);
    if (!date.isValid())
        return previous;
    // A date of today or later (days <= 0) shows the date alone, with no count of days.
    const qint64 days = dates::daysBetween(date, today);
    if (days <= 0)
        return u"最后备份时间："_s + shown;
    return u"最后备份时间："_s + shown + u"您已经"_s + QString::number(days) +
           u"天没有进行数据备份了"_s;
}

// Returns the default, meaning not on the system disk, when either stat fails or the device
// numbers differ.
DiskCheck systemDiskCheck(const QString& folder, const QString& root)
{
    DiskCheck d;
    struct stat f {}, r {};
    const QString path = QFileInfo(folder).absoluteFilePath();
    if (::stat(QFile::encodeName(path).constData(), &f) != 0 || ::stat(QFile::encodeName(root).constData(), &r) != 0)
        return d;
    if (f.st_dev != r.st_dev)
        return d;
    d.onSystemDisk = true;
    // The mount point: the highest folder above the station folder on the same filesystem.
    QString mount = QFileInfo(path).canonicalFilePath();
    if (mount.isEmpty())
        mount = path;
    // Each step takes the parent path, so the loop ends at "/" or at the first parent on another
    // device. For example, /srv/data on the root filesystem climbs to /srv, then to "/".
    while (mount != QLatin1String("/")) {
        const QString parent = QFileInfo(mount).path();
        struct stat p {};
        if (::stat(QFile::encodeName(parent).constData(), &p) != 0 || p.st_dev != f.st_dev)
            break;
        mount = parent;
    }
    d.mountPoint = mount;
    return d;
}

bool backupLeavesDisk(const QString& folder, const settings::StationSettings& station)
{
    // The backup counts only when it is switched on with "是" and has a path.
    if (station.autoBackup != u"是"_s || station.autoBackupPath.isEmpty())
        return false;
    struct stat f {}, b {};
    // A stat failure on either path counts as not leaving the disk, so the warning stays.
    if (::stat(QFile::encodeName(QFileInfo(folder).absoluteFilePath()).constData(), &f) != 0 ||
        ::stat(QFile::encodeName(QFileInfo(station.autoBackupPath).absoluteFilePath()).constData(), &b) != 0)
        return false;
    return f.st_dev != b.st_dev;
}

DiskCheck stationDiskCheck(const QString& stationFolder, const settings::StationSettings& station)
{
    // A server station keeps its data on the database server, not on this computer's disks.
    if (station::usesServer(stationFolder))
        return {};
    // The data at risk is the database, which a workstation keeps on the server's share.
    const QString folder = QFileInfo(station::databasePath(stationFolder)).absolutePath();
    // root defaults to "/".
    DiskCheck d = systemDiskCheck(folder);
    // A backup to another device cancels the warning entirely, including its mount point.
    if (d.onSystemDisk && backupLeavesDisk(folder, station))
        d = DiskCheck{};
    return d;
}

QString systemDiskStatusText(const QString& mountPoint)
{
    return u"数据在系统盘（"_s + mountPoint + u"）上，且没有自动备份到其他磁盘，数据安全性非常低"_s;
}

QString diskWarningStatus(const QString& stationFolder, const settings::StationSettings& station)
{
    const DiskCheck d = stationDiskCheck(stationFolder, station);
    return d.onSystemDisk ? systemDiskStatusText(d.mountPoint) : QString();
}

void loadBusinessSwitches(QSqlDatabase db, Session& s)
{
    BusinessSwitches b;
    // Only the first row is used; with no row the switches stay default-constructed.
    Sql q(db, u"select * from 提成方式"_s);
    const QList<QSqlRecord> rows = q.all();
    if (!rows.isEmpty()) {
        const QSqlRecord& r = rows.first();
        auto text = [&](const char* column, const QString& fallback) {
            const QString v = r.value(QString::fromUtf8(column)).toString();
            return v.isEmpty() ? fallback : v;
        };
        // 方式 and the commission are taken as stored. Only the three switches below fall back to
        // defaults when empty.
        b.commissionMode = r.value(u"方式"_s).toString();
        b.salesmanCommission = Money::fromDb(r.value(u"业务员提成单价"_s));
        b.ticketRecycling = text("水票循环使用", u"否"_s);
        b.extraBuckets = text("允许多返空桶", u"否"_s);
        b.shippingStep = text("发货功能", u"需要"_s);
    }
    s.business = b;
}

QString brandWordOf(const QString& stationFolder) { return settings::get(stationFolder, settings::BrandWord); }

// Hardware is checked before the database is touched. Upgrade errors do not stop the login, while
// an SqlError from the operator check becomes the refusal. The session is written only after a
// match, and storing the hardware happens only for an accepted operator. A failed store is
// reported but the login goes on.
LoginOutcome login(QSqlDatabase db, const LoginRequest& request, Session& session)
{
    LoginOutcome out;
    out.refusal = checkHardware(request.hardware);
    if (!out.refusal.isEmpty())
        return out;
    out.upgradeError = upgrade::runBeforeLogin(db);

    OperatorMatch who;
    try {
        who = checkOperator(db, request.user, request.password);
    } catch (const SqlError& e) {
        out.refusal = e.text();
        return out;
    }
    if (!who.ok) {
        out.refusal = QString::fromUtf8(kNoRightToLogin);
        return out;
    }
    out.initialPassword = who.initialPassword;

    const QString folder = session.stationFolder;
    session.operatorId = who.id;
    session.operatorName = who.name;
    session.rights = who.rights;
    session.specialMode = settings::get(folder, settings::SpecialMode);

    const Status stored = storeHardware(db, request.hardware);
    if (!stored)
        out.hardwareError = stored.message;
    const HardwareChoice& hw = request.hardware;
    session.callerIdMode = callerIdMode(hw);
    session.serialKind = hw.serial ? hw.kind : QString();
    // checkHardware has already ensured a number of at least 1 when serial is on.
    session.serialPort = hw.serial ? hw.port.trimmed().toInt() : 0;
    session.recordingLines = hw.usb ? hw.lines : QString();

    session.station = settings::StationSettings::load(folder);
    // Printed on every note: a station that has not named itself prints nothing rather than "default".
    for (QString* printed : {&session.station.shopName, &session.station.shopPhone, &session.station.servicePhrase})
        if (*printed == QLatin1String("default"))
            printed->clear();
    session.brandWord = session.station.brandWord;
    // The session's current backupAgeText is passed as previous, so an unreadable date keeps the
    // text already shown.
    session.backupAgeText = backupAgeText(session.station.lastBackupDate, Clock::instance().today(),
                                          session.dateSeparator, session.backupAgeText);
    // A failure here lands in afterLoginErrors instead of refusing the login.
    try {
        loadBusinessSwitches(db, session);
    } catch (const SqlError& e) {
        out.afterLoginErrors << e.text();
    }
    out.afterLoginErrors << upgrade::runAfterLogin(db);
    // Uses the station settings loaded just above.
    out.disk = stationDiskCheck(folder, session.station);
    out.ok = true;
    return out;
}

}  // namespace wd::shell
