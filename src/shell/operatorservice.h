#pragma once
// Every write to the operators table 登陆: new operators, edits, deletion, rights and own
// password. Rows are always addressed by id; passwords are stored hashed.

#include "data/sql.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace wd::shell {

struct OperatorRow {
    qint64 id = 0;
    QString name;
    QStringList rights;  // right1..right9
};

class OperatorService {
public:
    explicit OperatorService(QSqlDatabase db) : db_(std::move(db)) {}

    QList<OperatorRow> list() const;
    // The row of that id; id 0 when it is gone.
    OperatorRow find(qint64 id) const;

    // "新建": name, password and its repetition; a new operator holds no right.
    Status create(const QString& name, const QString& password, const QString& repeat, qint64* newId = nullptr);
    // "修改": renames, and sets a new password only when one is typed.
    Status update(qint64 id, const QString& name, const QString& password, const QString& repeat);
    // "删除": never the operator who is logged in.
    Status remove(qint64 id, qint64 loggedInId);
    // Rewrites one group's string (group 1..9) with exactly the group's number of characters.
    Status setGroupRights(qint64 id, int group, const QString& bits);
    // The logged-in operator's own password.
    Status changePassword(qint64 id, const QString& oldPassword, const QString& newPassword, const QString& repeat);

private:
    QSqlDatabase db_;
};

}  // namespace wd::shell
