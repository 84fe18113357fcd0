#include "shell/operatorservice.h"

#include "data/passwords.h"
#include "shell/rights.h"

#include <QRegularExpression>
#include <QSqlRecord>

namespace wd::shell {

namespace {

constexpr int kMaxNameLength = 50;

OperatorRow rowOf(const QSqlRecord& r)
{
    OperatorRow o;
    o.id = r.value(QStringLiteral("id")).toLongLong();
    o.name = r.value(QStringLiteral("用户")).toString();
    for (int g = 1; g <= 9; ++g)
        o.rights << r.value(QStringLiteral("right%1").arg(g)).toString();
    return o;
}

// Another operator (not exceptId) already holds the name.
bool nameTaken(QSqlDatabase db, const QString& name, qint64 exceptId)
{
    return sqlScalar(db, QStringLiteral("select count(*) from 登陆 where 用户=:用户 and id<>:id"),
                     {{QStringLiteral("用户"), name}, {QStringLiteral("id"), exceptId}})
               .toLongLong() > 0;
}

}  // namespace

QList<OperatorRow> OperatorService::list() const
{
    QList<OperatorRow> rows;
    Sql q(db_, QStringLiteral("select * from 登陆 order by id"));
    for (const QSqlRecord& r : q.all())
        rows << rowOf(r);
    return rows;
}

OperatorRow OperatorService::find(qint64 id) const
{
    Sql q(db_, QStringLiteral("select * from 登陆 where id=:id"), {{QStringLiteral("id"), id}});
    const QList<QSqlRecord> rows = q.all();
    return rows.isEmpty() ? OperatorRow{} : rowOf(rows.first());
}

Status OperatorService::create(const QString& name, const QString& password, const QString& repeat, qint64* newId)
{
    if (name.isEmpty())
        return Status::failure(QStringLiteral("请输入用户名"));
    if (password.isEmpty())
        return Status::failure(QStringLiteral("请输入密码"));
    if (password != repeat)
        return Status::failure(QStringLiteral("两次密码输入的不一致！！"));
    if (name.size() > kMaxNameLength)
        return Status::failure(QStringLiteral("用户名不能超过50个字符！！"));
    const QString hashed = passwords::hash(password);
    return inTransaction(db_, [&] {
        if (nameTaken(db_, name, 0))
            throw Refusal(QStringLiteral("此用户名已经存在！！"));
        const QString none = newOperatorRights();
        Sql q(db_, QStringLiteral("insert into 登陆 (用户,密码,权限,right1,right2,right3,right4,right5,right6,right7,"
                                  "right8,right9) values (:用户,:密码,:权限,:right1,:right2,:right3,:right4,:right5,"
                                  ":right6,:right7,:right8,:right9)"));
        q.bind(QStringLiteral("用户"), name).bind(QStringLiteral("密码"), hashed).bind(QStringLiteral("权限"), QString());
        for (int g = 1; g <= 9; ++g)
            q.bind(QStringLiteral("right%1").arg(g), none);
        q.run();
        if (newId)
            *newId = q.lastInsertId().toLongLong();
    });
}

Status OperatorService::update(qint64 id, const QString& name, const QString& password, const QString& repeat)
{
    if (name.isEmpty())
        return Status::failure(QStringLiteral("请输入用户名"));
    if (password != repeat)
        return Status::failure(QStringLiteral("两次密码输入的不一致！！"));
    if (name.size() > kMaxNameLength)
        return Status::failure(QStringLiteral("用户名不能超过50个字符！！"));
    const QString hashed = password.isEmpty() ? QString() : passwords::hash(password);
    return inTransaction(db_, [&] {
        if (nameTaken(db_, name, id))
            throw Refusal(QStringLiteral("此用户名已经存在！！"));
        int changed = 0;
        if (hashed.isEmpty())
            changed = sqlRun(db_, QStringLiteral("update 登陆 set 用户=:用户 where id=:id"),
                             {{QStringLiteral("用户"), name}, {QStringLiteral("id"), id}});
        else
            changed = sqlRun(db_, QStringLiteral("update 登陆 set 用户=:用户,密码=:密码 where id=:id"),
                             {{QStringLiteral("用户"), name}, {QStringLiteral("密码"), hashed}, {QStringLiteral("id"), id}});
        if (changed == 0)
            throw Refusal(QStringLiteral("该用户已经不存在！！"));
    });
}

Status OperatorService::remove(qint64 id, qint64 loggedInId)
{
    if (id == loggedInId)
        return Status::failure(QStringLiteral("不能删除自己"));
    return inTransaction(db_, [&] {
        sqlRun(db_, QStringLiteral("delete from 登陆 where id=:id"), {{QStringLiteral("id"), id}});
    });
}

Status OperatorService::setGroupRights(qint64 id, int group, const QString& bits)
{
    if (group < 1 || group > rightsGroups().size())
        return Status::failure(QStringLiteral("权限组不存在！！"));
    const int length = int(rightsGroups().at(group - 1).rights.size());
    if (bits.size() != length || bits.contains(QRegularExpression(QStringLiteral("[^01]"))))
        return Status::failure(QStringLiteral("权限设置错误！！"));
    const QString column = QStringLiteral("right%1").arg(group);
    return inTransaction(db_, [&] {
        sqlRun(db_, QStringLiteral("update 登陆 set %1=:%1 where id=:id").arg(column),
               {{column, bits}, {QStringLiteral("id"), id}});
    });
}

Status OperatorService::changePassword(qint64 id, const QString& oldPassword, const QString& newPassword,
                                       const QString& repeat)
{
    if (newPassword.isEmpty())
        return Status::failure(QStringLiteral("新密码不能为空！！"));
    if (newPassword != repeat)
        return Status::failure(QStringLiteral("两次输入的密码不相同！！"));
    if (newPassword == oldPassword)
        return Status::failure(QStringLiteral("新密码不能与原密码相同！！"));
    // The slow hash checks run outside the write lock; the update then insists that the row
    // still holds the hash that was verified.
    QVariant stored;
    try {
        stored = sqlScalar(db_, QStringLiteral("select 密码 from 登陆 where id=:id"), {{QStringLiteral("id"), id}});
    } catch (const SqlError& e) {
        return Status::failure(e.text());
    }
    if (!stored.isValid() || !passwords::verify(oldPassword, stored.toString()))
        return Status::failure(QStringLiteral("原密码错误！！"));
    const QString hashed = passwords::hash(newPassword);
    return inTransaction(db_, [&] {
        const int changed = sqlRun(db_, QStringLiteral("update 登陆 set 密码=:密码 where id=:id and 密码=:旧密码"),
                                   {{QStringLiteral("密码"), hashed},
                                    {QStringLiteral("id"), id},
                                    {QStringLiteral("旧密码"), stored.toString()}});
        if (changed == 0)
            throw Refusal(QStringLiteral("原密码错误！！"));
    });
}

}  // namespace wd::shell
