#pragma once
// Calls of the SQLite engine that Qt's driver does not offer (online backup, functions of our
// own), taken from the library the driver has loaded, so that they and the driver's connection
// handles belong to one engine.

#include <QSqlDatabase>

namespace wd::sqliteapi {

// The engine's function of that name; nullptr while no SQLite connection has loaded the
// library, or where the driver carries an engine of its own.
void* symbol(const char* name);

template <class F>
bool resolve(F& f, const char* name)
{
    f = reinterpret_cast<F>(symbol(name));
    return f != nullptr;
}

// The engine's handle (sqlite3*) of an open SQLite connection; nullptr for any other.
void* handle(const QSqlDatabase& db);
void* handle(const QSqlDriver* driver);

}  // namespace wd::sqliteapi
