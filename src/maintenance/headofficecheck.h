#pragma once
// The head-office checks of the settings form: a connection test with the values as typed and
// the branch login. Nothing is stored here.

#include "data/sql.h"

#include <QString>

namespace wd::maintenance {

struct HeadOfficeFields {
    QString server;  // a name or an address, "host:port" for another port
    QString database;
    QString user;
    QString password;
};

// Connects with the driver's own setters and a time limit; the failure carries the driver's text.
Status testHeadOffice(const HeadOfficeFields& fields);

struct BranchLogin {
    Status status;   // "连接失败", "登陆密码错误" or the database's text
    QString branch;  // 部门 of the matching head-office operator
};
BranchLogin loginBranch(const HeadOfficeFields& fields, const QString& user, const QString& password);

}  // namespace wd::maintenance
