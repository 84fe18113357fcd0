#include "shell/exitservice.h"

namespace wd::shell {

Status deleteBaskets(QSqlDatabase db, const QStringList& keys)
{
    if (keys.isEmpty())
        return Status::success();
    return inTransaction(db, [&] {
        for (const QString& key : keys)
            sqlRun(db, QStringLiteral("delete from 销售临时表 where 电话号码=:key"), {{QStringLiteral("key"), key}});
    });
}

}  // namespace wd::shell
