#include "maintenance/headofficecheck.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace wd::maintenance {

namespace {

// A connection to head office for one check, gone with the object.
class HeadOfficeConnection {
public:
    explicit HeadOfficeConnection(const HeadOfficeFields& f)
        : name_(u"wd-headoffice-check-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QPSQL"_s, name_);
        const QString host = f.server.section(QLatin1Char(':'), 0, 0);
        const int port = f.server.section(QLatin1Char(':'), 1).toInt();
        db.setHostName(host);
        if (port > 0)
            db.setPort(port);
        db.setDatabaseName(f.database);
        db.setUserName(f.user);
        db.setPassword(f.password);
        // An unreachable server answers within seconds instead of freezing the form.
        db.setConnectOptions(u"connect_timeout=5"_s);
        if (!db.isValid())
            error_ = db.lastError().text();
        else if (f.server.isEmpty())
            error_ = u"总部服务器未设置"_s;
        else if (!db.open())
            error_ = db.lastError().text();
    }
    ~HeadOfficeConnection()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(name_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name_);
    }
    QSqlDatabase db() const { return QSqlDatabase::database(name_, false); }
    const QString& error() const { return error_; }

private:
    QString name_;
    QString error_;
};

}  // namespace

Status testHeadOffice(const HeadOfficeFields& fields)
{
    HeadOfficeConnection c(fields);
    return c.error().isEmpty() ? Status::success() : Status::failure(c.error());
}

BranchLogin loginBranch(const HeadOfficeFields& fields, const QString& user, const QString& password)
{
    BranchLogin out;
    HeadOfficeConnection c(fields);
    if (!c.error().isEmpty()) {
        out.status = Status::failure(u"连接失败"_s);
        return out;
    }
    QSqlQuery q(c.db());
    q.prepare(u"select 部门 from 登陆 where 用户=? and 密码=?"_s);
    q.addBindValue(user);
    q.addBindValue(password);
    if (!q.exec()) {
        out.status = Status::failure(q.lastError().text());
        return out;
    }
    if (!q.next()) {
        out.status = Status::failure(u"登陆密码错误"_s);
        return out;
    }
    out.branch = q.value(0).toString();
    return out;
}

}  // namespace wd::maintenance
