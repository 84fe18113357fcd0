#pragma once
// Backups of the station database: a consistent copy taken while other desks write, checked
// before it gets its name; restoring one into the live database only after it was checked,
// with the database as it was kept beside it.

#include "data/desks.h"
#include "data/settings.h"
#include "data/sql.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <functional>

namespace wd::maintenance {

using namespace Qt::StringLiterals;

// How far a long copy has come: pages done of pages in all.
using Progress = std::function<void(qint64 done, qint64 total)>;

inline constexpr const char* kBackupFailed = "数据文件备份失败！";
inline constexpr const char* kBackupDone = "数据文件备份成功！";
inline constexpr const char* kRestoreDone = "数据文件恢复成功";
inline constexpr const char* kRestoreFailed = "数据文件恢复失败：";

// How long automatic backups are kept, in days; the newest is always kept.
inline constexpr settings::Key AutoBackupKeepDays{settings::kShezhi, "自动备份保留天数", "值", "30"};

// Whether a file is a sound station database: it opens, "PRAGMA quick_check" answers "ok" and the
// station's own tables are there. The failure says why.
Status checkStationFile(const QString& path);

struct Copied {
    Status status;
    QString path;  // the file written (a free name beside the one asked for when that was taken)
};

// Copies the database at sourcePath into a new file named target, page by page, letting other
// desks commit between the steps; the copy holds one moment of the database. It is written under
// a temporary name, checked, flushed to disk and only then renamed; a copy that fails leaves
// nothing behind.
Copied copyDatabase(const QString& sourcePath, const QString& target, const Progress& progress = {});

// target itself when no file has that name, else "name (2).db", "name (3).db", ...
QString freeName(const QString& target);
// The name a chosen backup file gets: ".db" appended unless it already ends in it.
QString backupFileName(const QString& chosen);
// "桶装水yyyy-MM-dd hh-mm-ss.db": the name of a backup taken at that moment.
QString datedBackupName(const QDateTime& at);

// Backs up the station of stationFolder into a new file named as copyDatabase names it, while
// other desks go on writing: the station file copied page by page, or on a server station the
// server's tables, read from one moment of the server, written into a station file of the same
// layout (it restores on either kind of station) and compared table by table with the server.
Copied backupStation(const QString& stationFolder, const QString& target, const Progress& progress = {});

// The automatic backup of the station into folder under the dated name, then the automatic
// backups there older than keepDays removed (never the one just made).
Copied automaticBackup(const QString& stationFolder, const QString& folder, int keepDays, const QDateTime& now,
                       const Progress& progress = {});
// Removes the dated backups of folder older than keepDays days before now, except keep; how many went.
int removeOldBackups(const QString& folder, int keepDays, const QDateTime& now, const QString& keep = {});

// Records a successful backup: 最后备份时间 in shezhi.ini and the running copy. False with the
// reason when the settings file could not be written.
bool recordBackup(const QString& stationFolder, const QDateTime& at, QString* error = nullptr);

// Restores backupFile into the live database at databasePath: the file is checked, copied beside
// the database and checked again, the database as it is is kept in safetyFolder, and only then
// is the copy written into the database in one transaction (other desks' connections see the
// restored station; none keeps writing into a file that is gone). The layout of an older backup
// is completed afterwards through db. Other desks are told through the restore mark.
struct Restored {
    Status status;
    QString safetyCopy;  // where the database as it was before is kept
};
Restored restoreDatabase(QSqlDatabase db, const QString& databasePath, const QString& backupFile,
                         const QString& safetyFolder, const Progress& progress = {});

// Restores backupFile into the station of stationFolder that db is connected to, refused while
// other desks than desk are signed in (desk holds the station alone meanwhile). On a server
// station the file is checked and copied to this computer, the server's station is backed up
// into safetyFolder, and its tables are replaced by the file's in one transaction, compared
// table by table before it commits.
Restored restoreStation(QSqlDatabase db, const QString& stationFolder, const QString& backupFile,
                        const QString& safetyFolder, station::DeskPresence* desk, const Progress& progress = {});

// A file beside the database that changes with every restore: a desk that sees it change knows
// the station under it was replaced and must start again.
QString restoreMarkPath(const QString& databasePath);
QString readRestoreMark(const QString& databasePath);

// The folder for the copies taken before a restore or a data initialisation: the automatic
// backup folder when one is set, else "数据备份" in the station folder.
QString safetyFolder(const QString& stationFolder);

}  // namespace wd::maintenance
