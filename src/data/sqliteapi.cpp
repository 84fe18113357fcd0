#include "data/sqliteapi.h"

#include <QSqlDriver>
#include <QVariant>

#include <dlfcn.h>

namespace wd::sqliteapi {

void* symbol(const char* name)
{
    // Not loaded here: the library must be the one the driver already holds.
    void* lib = dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (!lib)
        return nullptr;
    void* f = dlsym(lib, name);
    dlclose(lib);  // the driver keeps it loaded
    return f;
}

void* handle(const QSqlDatabase& db)
{
    return db.isOpen() ? handle(db.driver()) : nullptr;
}

void* handle(const QSqlDriver* driver)
{
    if (!driver || driver->dbmsType() != QSqlDriver::SQLite || !driver->isOpen())
        return nullptr;
    const QVariant h = driver->handle();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<void* const*>(h.constData());
}

}  // namespace wd::sqliteapi
