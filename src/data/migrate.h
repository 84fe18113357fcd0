#pragma once
// Copying a station from its SQLite file into an empty database on a PostgreSQL server, for a
// station whose desks outgrow one shared file.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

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

}  // namespace wd::migrate
