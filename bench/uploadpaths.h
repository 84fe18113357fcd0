#pragma once
// The head-office uploads, timed against a PostgreSQL server started for the run.

#include "hotpaths.h"

#include <QJsonArray>

namespace wd::bench {

// Prints the upload paths' rows into the benchmark's table and adds them to results. project is
// the measured station (its busy day already holds the settlement path's 500 orders).
void timeUploads(QSqlDatabase project, const QString& workFolder, int reps, QJsonArray& results);

}  // namespace wd::bench
