#pragma once
// Saving the station settings and the work mode: each save checks what was typed, writes the
// stored setting and only then the running copy, so the two never disagree after a failure.

#include "data/settings.h"
#include "data/sql.h"
#include "data/station.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

namespace wd::maintenance {

using namespace Qt::StringLiterals;

inline constexpr const char* kSettingsSaved = "设置完毕";

// The first page: commission of the delivery workers ("产品", "客户地区", "客户类型"), the
// salesman's commission per unit as typed, ticket recycling and extra returned buckets.
struct BasicSettings {
    QString commissionMode;
    QString salesmanCommission;
    bool ticketRecycling = false;
    bool extraBuckets = false;
};
// Writes 提成方式 (its one row made again when it is missing) and the running switches.
Status saveBasicSettings(QSqlDatabase db, const BasicSettings& in);

// The page "其他功能": stock warning, loading the previous order, and whether orders are shipped
// as a step of their own.
Status saveOtherSettings(QSqlDatabase db, const QString& stationFolder, bool stockWarning, bool loadLastOrder,
                         bool shippingStep);

// One shezhi.ini, moshi.ini or kf.ini value; its running copy follows where the program holds one.
Status saveSetting(const QString& stationFolder, const settings::Key& key, const QString& value);
Status saveSettings(const QString& stationFolder, const QList<QPair<settings::Key, QString>>& values);

// Deletes the files of the recordings folder last changed more than days days before now.
struct Cleaned {
    Status status;
    int count = 0;
};
Cleaned cleanRecordings(const QString& stationFolder, int days, const QDateTime& now);
QString recordingsFolder(const QString& stationFolder);

// The work mode: "服务器", or "工作站" with the database's folder as typed.
Status saveWorkMode(const QString& stationFolder, bool workstation, const QString& databaseFolder);
// The station database: the file (onServer false) or a PostgreSQL server with its settings, the
// password kept packed. Takes effect at the next start.
Status saveStationDatabase(const QString& stationFolder, bool onServer, const station::ServerSettings& server);
// Connects to the server once: success, or the failure with the server's own text.
Status testStationDatabase(const station::ServerSettings& server);

}  // namespace wd::maintenance
