#pragma once
// The station file's `like`, made to match letters as a station on a database server does.

#include <QSqlDatabase>

namespace wd::textmatch {

// Gives the SQLite connection db, and every SQLite connection opened after it, a `like` that
// ignores the case of every letter (full-width ones too, as Chinese input methods type them),
// not only of ASCII letters: a server's `ilike` does, and a clerk's search must find the same
// rows on either kind of station. Does nothing on another engine. False when the engine's
// library cannot be reached (the built-in `like` stays then).
bool install(const QSqlDatabase& db);

}  // namespace wd::textmatch
