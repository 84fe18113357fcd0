// waterdesk-migrate: copies a station's SQLite database into an empty PostgreSQL database and,
// when asked, points the station folder at the server.

#include "data/migrate.h"
#include "data/schema.h"
#include "data/settings.h"
#include "data/sql.h"
#include "data/station.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

using namespace Qt::StringLiterals;
using namespace wd;

// Exit codes: 2 for wrong arguments, 1 for any refusal or failure, 0 when the copy, and the
// optional switch-over, succeed.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription(u"把水站的 SQLite 数据库复制到一个空的 PostgreSQL 数据库。密码取自环境变量 PGPASSWORD。"_s);
    p.addHelpOption();
    p.addPositionalArgument(u"station"_s, u"水站目录（其中的 cjs.db，工作站模式下为设置的目录中的）"_s);
    const QCommandLineOption host(u"host"_s, u"服务器"_s, u"host"_s, u"127.0.0.1"_s);
    const QCommandLineOption port(u"port"_s, u"端口"_s, u"port"_s, u"5432"_s);
    const QCommandLineOption database(u"database"_s, u"数据库名"_s, u"name"_s);
    const QCommandLineOption user(u"user"_s, u"用户"_s, u"user"_s);
    const QCommandLineOption use(u"use"_s, u"复制成功后，水站改用这个数据库（写入 moshi.ini）"_s);
    p.addOptions({host, port, database, user, use});
    p.process(app);
    QTextStream out(stdout), err(stderr);
    if (p.positionalArguments().size() != 1 || !p.isSet(database) || !p.isSet(user)) {
        err << p.helpText();
        return 2;
    }
    const QString folder = p.positionalArguments().first();
    // A station already set to use a server is refused before anything is opened.
    if (station::usesServer(folder)) {
        err << u"这个水站已经使用 PostgreSQL 数据库。\n"_s;
        return 1;
    }
    const station::Opened o = station::openDatabase(folder, u"source"_s, false);
    if (!o.ok) {
        err << station::connectionFailedMessage(o.workMode, o.error) << '\n';
        return 1;
    }
    QSqlDatabase source = QSqlDatabase::database(u"source"_s);
    QString error;
    // A file of an earlier version is brought up to this one first, as the desk does at start.
    if (!schema::ensureSchema(source, &error)) {
        err << error << '\n';
        return 1;
    }
    station::ServerSettings s;
    s.host = p.value(host);
    s.port = p.value(port).toInt();
    s.database = p.value(database);
    s.user = p.value(user);
    // The password comes only from PGPASSWORD, never from an option, and is empty when that
    // variable is unset.
    s.password = qEnvironmentVariable("PGPASSWORD");
    // openServer reports through its return value, and an empty string means the target connection
    // opened.
    error = station::openServer(s, u"target"_s);
    if (!error.isEmpty()) {
        err << u"连接失败："_s << error << '\n';
        return 1;
    }
    out << o.path << u" → "_s << s.describe() << '\n';
    out.flush();
    const migrate::Result r = migrate::copyStation(source, QSqlDatabase::database(u"target"_s));
    if (!r.ok) {
        err << u"复制失败，目标数据库未改动："_s << r.error << '\n';
        return 1;
    }
    // Each checked line from copyStation is printed before the closing message that all tables
    // match.
    for (const QString& line : r.checked)
        out << line << '\n';
    out << u"复制完毕，每个表的行数和合计都相同。\n"_s;
    // The station folder is switched only when --use is given and the copy succeeded. If saving
    // the settings fails, the data is already copied but the folder keeps its SQLite setting and
    // the exit code is 1.
    if (p.isSet(use)) {
        if (!station::saveServerSettings(folder, s, &error)) {
            err << error << '\n';
            return 1;
        }
        out << u"水站已改用 "_s << s.describe() << '\n';
    }
    return 0;
}
