/*
 * Reads and writes the 登陆 table of operators. Each row holds an id, a name, a password hash and
 * nine rights columns, right1 to right9, each a string with one '0' or '1' per right. Argument
 * checks return a failed Status before the database is touched. Writes run inside inTransaction
 * lambdas, which report a refusal by throwing Refusal with its message. Passwords are hashed with
 * passwords::hash before any write, and only the hash is stored.
 */
#include "shell/operatorservice.h"

#include "data/passwords.h"
#include "shell/rights.h"

#include <QRegularExpression>
#include <QSqlRecord>

using namespace Qt::StringLiterals;

namespace wd::shell {

namespace {

constexpr int kMaxNameLength = 50;

// The rights list always gets nine entries; index g-1 holds column right g.
OperatorRow rowOf(const QSqlRecord& r)
{
    OperatorRow o;
    o.id = r.value(u"id"_s).toLongLong();
    o.name = r.value(u"用户"_s).toString();
    for (int g = 1; g <= 9; ++g)
        o.rights << r.value(u"right%1"_s.arg(g)).toString();
    return o;
}

// Another operator (not exceptId) already holds the name.
bool nameTaken(QSqlDatabase db, const QString& name, qint64 exceptId)
{
    // Create passes 0 as exceptId, while update passes the operator's own id, so keeping one's own
    // name is not a conflict.
    return sqlScalar(db, u"select count(*) from 登陆 where 用户=:用户 and id<>:id"_s,
                     {{u"用户"_s, name}, {u"id"_s, exceptId}})
               .toLongLong() > 0;
}

}  // namespace

QList<OperatorRow> OperatorService::list() const
{
    QList<OperatorRow> rows;
    Sql q(db_, u"select * from 登陆 order by id"_s);
    for (const QSqlRecord& r : q.all())
        rows << rowOf(r);
    return rows;
}

OperatorRow OperatorService::find(qint64 id) const
{
    Sql q(db_, u"select * from 登陆 where id=:id"_s, {{u"id"_s, id}});
    const QList<QSqlRecord> rows = q.all();
    return rows.isEmpty() ? OperatorRow{} : rowOf(rows.first());
}

Status OperatorService::create(const QString& name, const QString& password, const QString& repeat, qint64* newId)
{
    // The checks run in a fixed order, so an empty name is reported before a password mismatch.
    if (name.isEmpty())
        return Status::failure(u"请输入用户名"_s);
    if (password.isEmpty())
        return Status::failure(u"请输入密码"_s);
    if (password != repeat)
        return Status::failure(u"两次密码输入的不一致！！"_s);
    if (name.size() > kMaxNameLength)
        return Status::failure(u"用户名不能超过50个字符！！"_s);
    // The hash is computed before the transaction begins, so the transaction does no hashing.
    const QString hashed = passwords::hash(password);
    return inTransaction(db_, [&] {
        // The name check sits inside the same transaction as the insert.
        if (nameTaken(db_, name, 0))
            throw Refusal(u"此用户名已经存在！！"_s);
        // All nine groups start from newOperatorRights(), and 权限 is written empty.
        const QString none = newOperatorRights();
        Sql q(db_, u"insert into 登陆 (用户,密码,权限,right1,right2,right3,right4,right5,right6,right7,"
                                  "right8,right9) values (:用户,:密码,:权限,:right1,:right2,:right3,:right4,:right5,"
                                  ":right6,:right7,:right8,:right9)"_s);
        q.bind(u"用户"_s, name).bind(u"密码"_s, hashed).bind(u"权限"_s, QString());
        for (int g = 1; g <= 9; ++g)
            q.bind(u"right%1"_s.arg(g), none);
        q.run();
        if (newId)
            *newId = q.lastInsertId().toLongLong();
    });
}

Status OperatorService::update(qint64 id, const QString& name, const QString& password, const QString& repeat)
{
    if (name.isEmpty())
        return Status::failure(u"请输入用户名"_s);
    if (password != repeat)
        return Status::failure(u"两次密码输入的不一致！！"_s);
    if (name.size() > kMaxNameLength)
        return Status::failure(u"用户名不能超过50个字符！！"_s);
    // An empty pair passes the mismatch check and keeps the stored hash, because only the name is
    // updated then.
    const QString hashed = password.isEmpty() ? QString() : passwords::hash(password);
    return inTransaction(db_, [&] {
        if (nameTaken(db_, name, id))
            throw Refusal(u"此用户名已经存在！！"_s);
        int changed = 0;
        if (hashed.isEmpty())
            changed = sqlRun(db_, u"update 登陆 set 用户=:用户 where id=:id"_s,
                             {{u"用户"_s, name}, {u"id"_s, id}});
        else
            changed = sqlRun(db_, u"update 登陆 set 用户=:用户,密码=:密码 where id=:id"_s,
                             {{u"用户"_s, name}, {u"密码"_s, hashed}, {u"id"_s, id}});
        // No row updated means the id no longer exists.
        if (changed == 0)
            throw Refusal(u"该用户已经不存在！！"_s);
    });
}

Status OperatorService::remove(qint64 id, qint64 loggedInId)
{
    // Deleting an id that has no row is not reported as an error.
    if (id == loggedInId)
        return Status::failure(u"不能删除自己"_s);
    return inTransaction(db_, [&] {
        sqlRun(db_, u"delete from 登陆 where id=:id"_s, {{u"id"_s, id}});
    });
}

Status OperatorService::setGroupRights(qint64 id, int group, const QString& bits)
{
    if (group < 1 || group > rightsGroups().size())
        return Status::failure(u"权限组不存在！！"_s);
    const int length = int(rightsGroups().at(group - 1).rights.size());
    // The string must have exactly one character per right of the group, each a 0 or a 1. For
    // example, a group of four rights accepts "0101" but rejects "010" and "01x1".
    if (bits.size() != length || bits.contains(QRegularExpression(u"[^01]"_s)))
        return Status::failure(u"权限设置错误！！"_s);
    // A column name cannot be a bound parameter, so it is spliced into the SQL text; it is built
    // only from the range-checked group number.
    const QString column = u"right%1"_s.arg(group);
    return inTransaction(db_, [&] {
        sqlRun(db_, u"update 登陆 set %1=:%1 where id=:id"_s.arg(column),
               {{column, bits}, {u"id"_s, id}});
    });
}

Status OperatorService::changePassword(qint64 id, const QString& oldPassword, const QString& newPassword,
                                       const QString& repeat)
{
    if (newPassword.isEmpty())
        return Status::failure(u"新密码不能为空！！"_s);
    if (newPassword != repeat)
        return Status::failure(u"两次输入的密码不相同！！"_s);
    // This compares the plain texts, before any hashing.
    if (newPassword == oldPassword)
        return Status::failure(u"新密码不能与原密码相同！！"_s);
    // The slow hash checks run outside the write lock; the update then insists that the row
    // still holds the hash that was verified.
    QVariant stored;
    try {
        stored = sqlScalar(db_, u"select 密码 from 登陆 where id=:id"_s, {{u"id"_s, id}});
    } catch (const SqlError& e) {
        return Status::failure(e.text());
    }
    // No row for the id gives an invalid value, which is reported as a wrong old password.
    if (!stored.isValid() || !passwords::verify(oldPassword, stored.toString()))
        return Status::failure(u"原密码错误！！"_s);
    const QString hashed = passwords::hash(newPassword);
    return inTransaction(db_, [&] {
        // The update works as compare-and-set: if the hash changed after it was verified, no row
        // matches and the change is refused.
        const int changed = sqlRun(db_, u"update 登陆 set 密码=:密码 where id=:id and 密码=:旧密码"_s,
                                   {{u"密码"_s, hashed},
                                    {u"id"_s, id},
                                    {u"旧密码"_s, stored.toString()}});
        if (changed == 0)
            throw Refusal(u"原密码错误！！"_s);
    });
}

}  // namespace wd::shell
