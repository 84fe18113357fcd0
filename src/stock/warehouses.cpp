/*
 * Reads, adds, renames and deletes rows of the 库房名称 table. save trims and checks the name first,
 * then runs the duplicate check and the insert or update inside a single inTransaction call, so
 * both belong to one transaction. remove deletes by id alone, and it also runs in a transaction.
 */
#include "stock/warehouses.h"

using namespace Qt::StringLiterals;

namespace wd::warehouses {

RowSet rows(QSqlDatabase db)
{
    Sql q(db, u"select id,库房名称 from 库房名称 order by id"_s);
    return q.rowSet();
}

Status save(QSqlDatabase db, qint64 id, const QString& typed, qint64* savedId)
{
    const QString name = typed.trimmed();
    if (name.isEmpty())
        return Status::failure(u"库房名称不能为空！！"_s);
    // saved starts as id, so a rename reports the same id and only an insert replaces it. It
    // reaches savedId only when the returned status succeeded.
    qint64 saved = id;
    const Status status = inTransaction(db, [&] {
        // Stock, orders and documents find their warehouse by name: two of one name would merge them.
        if (sqlScalar(db, u"select count(*) from 库房名称 where 库房名称=:库房名称 and id<>:id"_s,
                      {{u"库房名称"_s, name}, {u"id"_s, id}})
                .toInt() > 0)
            throw Refusal(u"该库房已经存在！！"_s);
        if (id == 0) {
            Sql q(db, u"insert into 库房名称 (库房名称) values (:库房名称)"_s, {{u"库房名称"_s, name}});
            q.run();
            saved = q.lastInsertId().toLongLong();
        } else if (sqlRun(db, u"update 库房名称 set 库房名称=:库房名称 where id=:id"_s,
                          {{u"库房名称"_s, name}, {u"id"_s, id}}) == 0) {
            // Zero rows updated means no row has this id, so the id was deleted after the clerk's
            // list was read.
            throw Refusal(u"该记录已不存在，请重新打开列表！！"_s);
        }
    });
    if (status && savedId)
        *savedId = saved;
    return status;
}

Status remove(QSqlDatabase db, qint64 id)
{
    return inTransaction(db, [&] { sqlRun(db, u"delete from 库房名称 where id=:id"_s, {{u"id"_s, id}}); });
}

}  // namespace wd::warehouses
