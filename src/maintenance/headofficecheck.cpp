/*
 * Checks the head-office connection values as typed in the settings form, without saving them. The
 * stored head-office settings are loaded and their server, database, user and password are
 * replaced by the typed ones. A host ending in ":port" or ",port" is split into host and port.
 * Each check opens its own connection under a new name, so it does not disturb any connection
 * already open.
 */
#include "maintenance/headofficecheck.h"

#include "data/session.h"
#include "upload/headoffice.h"

#include <QRegularExpression>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace wd::maintenance {

namespace {

// The station's head-office settings with the values as typed in their place.
upload::ServerSettings typedSettings(const HeadOfficeFields& f)
{
    upload::ServerSettings s = upload::ServerSettings::load(Session::current().stationFolder);
    s.host = f.server;
    s.port = 0;
    // The match is greedy, so "server:1433" gives host "server" and port 1433, and "a:b,1433"
    // gives host "a:b". A host with no such ending keeps port 0.
    static const QRegularExpression withPort(uR"(^(.*)[:,](\d{1,5})$)"_s);
    if (const auto m = withPort.match(s.host); m.hasMatch()) {
        s.host = m.captured(1);
        s.port = m.captured(2).toInt();
    }
    s.database = f.database;
    s.user = f.user;
    s.password = f.password;
    return s;
}

// A fresh UUID on each call, so two checks never share a connection name.
QString connectionName() { return u"wd-headoffice-check-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces); }

}  // namespace

Status testHeadOffice(const HeadOfficeFields& fields)
{
    upload::HeadOffice office(connectionName());
    if (!office.open(typedSettings(fields)))
        return Status::failure(office.error());
    return Status::success();
}

BranchLogin loginBranch(const HeadOfficeFields& fields, const QString& user, const QString& password)
{
    BranchLogin out;
    upload::HeadOffice office(connectionName());
    if (!office.open(typedSettings(fields))) {
        // Unlike testHeadOffice, a failed login connection reports only the fixed "连接失败", not the
        // driver's text.
        out.status = Status::failure(u"连接失败"_s);
        return out;
    }
    try {
        const std::optional<QString> branch = office.loginBranch(user, password);
        // An empty result means no head-office operator matched the user and password.
        if (!branch)
            out.status = Status::failure(QString::fromUtf8(upload::kLoginFailed));
        else
            out.branch = *branch;
    } catch (const SqlError& e) {
        out.status = Status::failure(e.text());
    }
    return out;
}

}  // namespace wd::maintenance
