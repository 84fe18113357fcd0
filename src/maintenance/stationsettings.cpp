/*
 * Writes station settings to ini files and to the station database, and keeps the running Session
 * copies in step. saveSetting writes one key through settings::set and then updates the matching
 * in-memory field that runningCopy finds. saveSettings chains these calls and stops at the first
 * failure, so keys written earlier in a batch stay written. saveBasicSettings and
 * saveOtherSettings update the 提成方式 table inside a transaction and insert a row when none changed;
 * they touch Session::current().business only after the transaction succeeds. The file also
 * deletes old recordings and saves work-mode and database choices, checking server fields before
 * saving or testing them.
 */
#include "maintenance/stationsettings.h"

#include "data/money.h"
#include "data/session.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace wd::maintenance {

namespace {

// The error text from settings::set is appended to this prefix.
const QString kNotSaved = u"设置保存失败："_s;

// The running copy of a shezhi.ini value, nullptr for the settings the program reads when it needs them.
QString* runningCopy(const settings::Key& key)
{
    // Only shezhi.ini keys have running copies, so keys of any other file return nullptr here.
    if (qstrcmp(key.file, settings::kShezhi) != 0)
        return nullptr;
    settings::StationSettings& s = Session::current().station;
    // Matching is by section and key name rather than by Key address, because saveSettings passes
    // copies of the Key constants that are stored in its list.
    const struct {
        const settings::Key* key;
        QString* value;
    } copies[] = {
        {&settings::ShopName, &s.shopName},
        {&settings::ShopPhone, &s.shopPhone},
        {&settings::ServicePhrase, &s.servicePhrase},
        {&settings::ProgramName, &s.programName},
        {&settings::PrintPreview, &s.printPreview},
        {&settings::StockWarning, &s.stockWarning},
        {&settings::LoadLastOrder, &s.loadLastOrder},
        {&settings::NoteTemplateStyle, &s.noteTemplateStyle},
        {&settings::SinglePrintMethod, &s.singlePrintMethod},
        {&settings::PrintOnSave, &s.printOnSave},
        {&settings::PrintOnShip, &s.printOnShip},
        {&settings::SettlementPaper, &s.settlementPaper},
        {&settings::QLineGain, &s.qLineGain},
        {&settings::AutoBackup, &s.autoBackup},
        {&settings::AutoBackupPath, &s.autoBackupPath},
    };
    for (const auto& c : copies)
        if (qstrcmp(c.key->section, key.section) == 0 && qstrcmp(c.key->key, key.key) == 0)
            return c.value;
    return nullptr;
}

}  // namespace

Status saveSetting(const QString& stationFolder, const settings::Key& key, const QString& value)
{
    QString error;
    // The disk write comes first, so a failed save leaves the session value unchanged.
    if (!settings::set(stationFolder, key, value, &error))
        return Status::failure(kNotSaved + error);
    if (QString* running = runningCopy(key))
        *running = value;
    return Status::success();
}

Status saveSettings(const QString& stationFolder, const QList<QPair<settings::Key, QString>>& values)
{
    // There is no rollback: when the third key fails, the first two remain written.
    for (const auto& [key, value] : values)
        if (const Status s = saveSetting(stationFolder, key, value); !s)
            return s;
    return Status::success();
}

Status saveBasicSettings(QSqlDatabase db, const BasicSettings& in)
{
    // The mode must match one of these three strings exactly.
    static const QStringList modes{u"产品"_s, u"客户地区"_s, u"客户类型"_s};
    if (!modes.contains(in.commissionMode))
        return Status::failure(u"请选择送水工提成方式！！"_s);
    // The value is trimmed before parsing, so " 1.5 " is accepted; an empty or non-numeric value
    // fails here before the database is touched.
    const std::optional<Money> rate = Money::parse(in.salesmanCommission.trimmed());
    if (!rate)
        return Status::failure(u"业务员提成单价必须是数字！！"_s);
    // Both switches are stored as the text 是 or 否.
    const QString recycling = in.ticketRecycling ? u"是"_s : u"否"_s;
    const QString extra = in.extraBuckets ? u"是"_s : u"否"_s;
    const Status s = inTransaction(db, [&] {
        Sql update(db, u"update 提成方式 set 方式=:方式,业务员提成单价=:业务员提成单价,水票循环使用=:水票循环使用,允许多返空桶=:允许多返空桶"_s);
        update.bind(u"方式"_s, in.commissionMode)
            .bind(u"业务员提成单价"_s, *rate)
            .bind(u"水票循环使用"_s, recycling)
            .bind(u"允许多返空桶"_s, extra)
            .run();
        // A station file that lost the row would otherwise answer every save with success and keep nothing.
        if (update.rowsAffected() == 0)
            sqlRun(db, u"insert into 提成方式 (方式,业务员提成单价,水票循环使用,允许多返空桶,发货功能) values (:方式,:单价,:循环,:多返,:发货)"_s,
                   {{u"方式"_s, in.commissionMode},
                    {u"单价"_s, *rate},
                    {u"循环"_s, recycling},
                    {u"多返"_s, extra},
                    {u"发货"_s, Session::current().business.shippingStep}});
    });
    // The session fields change only after the transaction has succeeded.
    if (!s)
        return s;
    BusinessSwitches& b = Session::current().business;
    b.commissionMode = in.commissionMode;
    b.salesmanCommission = *rate;
    b.ticketRecycling = recycling;
    b.extraBuckets = extra;
    return Status::success();
}

Status saveOtherSettings(QSqlDatabase db, const QString& stationFolder, bool stockWarning, bool loadLastOrder,
                         bool shippingStep)
{
    // The ini keys are written before the database, so if the 发货功能 update then fails, the ini
    // changes remain.
    if (const Status s = saveSettings(stationFolder, {{settings::StockWarning, stockWarning ? u"提示"_s : u"不提示"_s},
                                                      {settings::LoadLastOrder, loadLastOrder ? u"是"_s : u"否"_s}});
        !s)
        return s;
    const QString step = shippingStep ? u"需要"_s : u"不需要"_s;
    const Status s = inTransaction(db, [&] {
        // This update has no where clause, so it sets 发货功能 on every row.
        const int changed = sqlRun(db, u"update 提成方式 set 发货功能=:发货功能"_s, {{u"发货功能"_s, step}});
        // When no row exists, the other columns are filled from the session values, so only the
        // shipping step changes.
        if (changed == 0) {
            const BusinessSwitches& b = Session::current().business;
            sqlRun(db, u"insert into 提成方式 (方式,业务员提成单价,水票循环使用,允许多返空桶,发货功能) values (:方式,:单价,:循环,:多返,:发货)"_s,
                   {{u"方式"_s, b.commissionMode},
                    {u"单价"_s, b.salesmanCommission},
                    {u"循环"_s, b.ticketRecycling},
                    {u"多返"_s, b.extraBuckets},
                    {u"发货"_s, step}});
        }
    });
    if (!s)
        return s;
    Session::current().business.shippingStep = step;
    return Status::success();
}

QString recordingsFolder(const QString& stationFolder) { return QDir(stationFolder).filePath(u"录音文件"_s); }

Cleaned cleanRecordings(const QString& stationFolder, int days, const QDateTime& now)
{
    Cleaned out;
    // Zero or fewer days would take every recording, today's included.
    if (days < 1) {
        out.status = Status::failure(u"天数必须是大于0的整数！！"_s);
        return out;
    }
    // For example, with days = 7 a file modified 8 days before now is removed and one modified 6
    // days before is kept. Because the comparison is strict, a file dated exactly at the limit
    // stays.
    const QDateTime limit = now.addDays(-days);
    // Hidden and system files are included, but subfolders are not entered, because no
    // Subdirectories flag is given.
    QDirIterator it(recordingsFolder(stationFolder), QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        const QFileInfo f(it.next());
        // Only files that were actually removed are counted, and a failed removal is skipped
        // silently.
        if (f.lastModified() < limit && QFile::remove(f.absoluteFilePath()))
            ++out.count;
    }
    return out;
}

Status saveWorkMode(const QString& stationFolder, bool workstation, const QString& databaseFolder)
{
    // Server mode writes only WorkMode and leaves WorkFolder as it was.
    if (!workstation)
        return saveSetting(stationFolder, settings::WorkMode, QString::fromUtf8(settings::kServerMode));
    return saveSettings(stationFolder, {{settings::WorkMode, QString::fromUtf8(settings::kWorkstationMode)},
                                        {settings::WorkFolder, databaseFolder}});
}

namespace {
Status checkServerFields(const station::ServerSettings& s)
{
    // Values are trimmed, so a field of spaces counts as empty; the password is not checked.
    if (s.host.trimmed().isEmpty() || s.database.trimmed().isEmpty() || s.user.trimmed().isEmpty())
        return Status::failure(u"请填写数据库服务器、数据库名和用户名！！"_s);
    if (s.port < 1 || s.port > 65535)
        return Status::failure(u"端口必须是 1 到 65535 之间的数字！！"_s);
    return Status::success();
}
}  // namespace

Status saveStationDatabase(const QString& stationFolder, bool onServer, const station::ServerSettings& server)
{
    // File mode writes only DatabaseKind, without checking or saving the server fields. In server
    // mode, an error from saveServerSettings is returned without the kNotSaved prefix.
    if (!onServer)
        return saveSetting(stationFolder, settings::DatabaseKind, QString::fromUtf8(settings::kSqliteKind));
    if (const Status s = checkServerFields(server); !s)
        return s;
    QString error;
    if (!station::saveServerSettings(stationFolder, server, &error))
        return Status::failure(error);
    return Status::success();
}

Status testStationDatabase(const station::ServerSettings& server)
{
    if (const Status s = checkServerFields(server); !s)
        return s;
    // An empty error string from testServer means the connection succeeded.
    const QString error = station::testServer(server);
    return error.isEmpty() ? Status::success() : Status::failure(u"连接失败："_s + error);
}

}  // namespace wd::maintenance
