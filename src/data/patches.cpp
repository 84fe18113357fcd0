#include "data/patches.h"

#include "data/sql.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace wd::patches {

QString dotless(const QVariant& version)
{
    if (version.isNull())
        return {};
    QString s = version.toString().trimmed();
    s.remove(QLatin1Char('.'));
    return s;
}

namespace {
// Dotless versions compared as numbers; an empty level is below every version.
int compareVersions(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return a.isEmpty() ? (b.isEmpty() ? 0 : -1) : 1;
    const double x = a.toDouble();
    const double y = b.toDouble();
    return x < y ? -1 : (x > y ? 1 : 0);
}
}  // namespace

Replayed replay(QSqlDatabase db)
{
    Replayed r;
    try {
        const QString highest = dotless(sqlScalar(db, u"select max(版本号) as cc from 命令表"_s));
        const QString level = dotless(sqlScalar(db, u"select * from 版本号"_s));
        r.level = highest;

        QList<QString> pending;
        {
            Sql q(db, u"select 版本号, sql语句 from 命令表 order by rowid"_s);
            q.run();
            while (q.next()) {
                const QString v = dotless(q.value(0));
                if (compareVersions(v, level) > 0 && compareVersions(v, highest) <= 0)
                    pending << q.value(1).toString();
            }
        }
        for (const QString& statement : pending) {
            // Patch statements run as written; one that fails is skipped.
            QSqlQuery q(db);
            if (q.exec(statement))
                ++r.run;
            else
                ++r.failed;
            q.finish();
        }
        if (level != highest || !pending.isEmpty()) {
            Transaction tx(db);
            sqlRun(db, u"delete from 版本号"_s);
            sqlRun(db, u"insert into 版本号 (版本号) values (:版本号)"_s,
                   {{u"版本号"_s, highest.isEmpty() ? QVariant() : QVariant(highest)}});
            tx.commit();
        }
    } catch (const SqlError&) {
        // The patch run never stops the program; a later start tries again.
    }
    return r;
}

}  // namespace wd::patches
