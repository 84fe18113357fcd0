#pragma once
// The station folder and its database: where they are, opening the connection the way all
// three programs do, and the start-up of the data module.

#include <QSqlDatabase>
#include <QString>

namespace wd::station {

inline constexpr const char* kDatabaseFile = "cjs.db";
inline constexpr const char* kStockUploader = "stocklift";
inline constexpr const char* kLedgerUploader = "ledgerlift";

// $WATERDESK_HOME when set, else programDir when writable, else the user's application-data folder.
QString resolveFolder(const QString& programDir);

// Where the database lies for a station folder: the folder itself in mode "服务器", the folder of
// moshi.ini's 目录 in mode "工作站".
QString databasePath(const QString& stationFolder, QString* workMode = nullptr);

// "连接失败，请您先进行数据库设置！！当前工作模式：…,当前错误提示：…"
QString connectionFailedMessage(const QString& workMode, const QString& errorText);

// A station database on a PostgreSQL server, as moshi.ini names it.
struct ServerSettings {
    QString host;
    int port = 5432;
    QString database;
    QString user;
    QString password;
    // "host:port/database", for messages
    QString describe() const;
};
// Whether the station's database lies on a PostgreSQL server rather than in cjs.db.
bool usesServer(const QString& stationFolder);
ServerSettings serverSettings(const QString& stationFolder);
// Writes the kind "PostgreSQL" with these settings (password packed); false with the reason.
bool saveServerSettings(const QString& stationFolder, const ServerSettings& s, QString* error = nullptr);
// Opens a connection to the server under connectionName with the settings every program uses;
// the database's error text when it cannot (the connection is then removed again).
QString openServer(const ServerSettings& s, const QString& connectionName);
// Connects once and disconnects: empty when the server answers, else its error text.
QString testServer(const ServerSettings& s);

struct Opened {
    bool ok = false;
    QString workMode;
    QString path;
    QString error;  // the database's own error text
};

// Opens (and, when createIfMissing in mode "服务器", creates) the station database under
// connectionName, with the connection settings every program uses.
Opened openDatabase(const QString& stationFolder, const QString& connectionName, bool createIfMissing);
void closeDatabase(const QString& connectionName);
// How long an open connection waits for another desk's lock before its statement fails ("database
// is locked" on the file, a lock timeout on a server); false when it could not be set. On the
// file the lock is tried again every millisecond meanwhile (see sql.cpp).
bool setLockWait(QSqlDatabase db, int ms);

struct Started {
    bool ok = false;
    QString message;  // the text to show when !ok
    QString workMode;
    QString databasePath;
};

// The data module's start: open the database, create what a new station lacks, stop every
// running stock uploader and start one when uploading is enabled, replay the patch table.
Started startDataModule(const QString& stationFolder, const QString& programDir,
                        const QString& connectionName = QLatin1String(QSqlDatabase::defaultConnection));

}  // namespace wd::station
