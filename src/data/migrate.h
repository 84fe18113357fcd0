#pragma once
// Copying a station from its SQLite file into an empty database on a PostgreSQL server, for a
// station whose desks outgrow one shared file.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>

namespace wd::migrate {

struct Result {
    bool ok = false;
    QString error;        // why nothing was copied
    QStringList checked;  // one line per table: its rows and the sums compared
};

// Creates the schema in target (a PostgreSQL connection whose database holds none of the
// station's tables), copies every row of every table with its ids, moves the id sequences past
// the ids the file ever handed out, and compares every table's row count and column sums with
// the source. One transaction: a copy that fails or does not compare leaves target as it was.
Result copyStation(QSqlDatabase source, QSqlDatabase target);

// How far a long copy has come: steps done of steps in all.
using Progress = std::function<void(qint64 done, qint64 total)>;

// The same into a database that holds a station already (a restore): its rows are replaced by
// the source's in one transaction under the write lock, checked the same way, and its id
// sequences never go back, so no id handed out before is handed out again.
Result replaceStation(QSqlDatabase source, QSqlDatabase target, const Progress& progress = {});

// Copies the station on a server into file, a new SQLite database, from one moment of the
// server (other desks keep writing meanwhile), with every table compared in that same moment.
Result copyToFile(QSqlDatabase server, QSqlDatabase file, const Progress& progress = {});

}  // namespace wd::migrate
