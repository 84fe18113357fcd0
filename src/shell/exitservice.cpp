/*
 * Deletes the 销售临时表 rows of the given phone-number keys in a single transaction; an empty list
 * touches nothing.
 */
#include "shell/exitservice.h"

using namespace Qt::StringLiterals;

namespace wd::shell {

Status deleteBaskets(QSqlDatabase db, const QStringList& keys)
{
    if (keys.isEmpty())
        return Status::success();
    return inTransaction(db, [&] {
        for (const QString& key : keys)
            sqlRun(db, u"delete from 销售临时表 where 电话号码=:key"_s, {{u"key"_s, key}});
    });
}

}  // namespace wd::shell
