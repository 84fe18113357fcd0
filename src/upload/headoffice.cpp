/*
 * Connects to the head-office server and runs the branch's writes there. ServerSettings::load
 * reads the station folder's kf.ini settings. HeadOffice::open builds a Qt connection registered
 * under name_, using an ODBC connection text for QODBC and the driver's own setters otherwise;
 * close removes that connection again. ensureTables, replaceStock and insertLines each run inside
 * a ServerTransaction, which rolls back when anything throws, so a failed statement leaves no
 * partial write at head office. Every method after open reaches the connection through db() by
 * name, so each needs a successful open first.
 */
#include "upload/headoffice.h"

#include "data/ini.h"

#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace wd::upload {

namespace {

// Prefers the server's own message and falls back to Qt's combined text when the server gave none;
// the result can still be empty.
QString errorText(const QSqlError& e)
{
    QString t = e.databaseText().trimmed();
    if (t.isEmpty())
        t = e.text().trimmed();
    return t;
}

// A missing key reads as "default": that is no setting, not a server of that name.
QString setting(const QString& folder, const settings::Key& key)
{
    const QString v = settings::get(folder, key);
    // The value is trimmed, so spaces around a name in the ini never reach the driver.
    return v == QLatin1String(IniFile::kMissing) ? QString() : v.trimmed();
}

// Wraps a value for an ODBC connection text and doubles each closing brace inside it: the password
// a}b becomes {a}}b}.
QString braced(const QString& v) { return u"{"_s + QString(v).replace(u"}"_s, u"}}"_s) + u"}"_s; }

// A head-office transaction through the driver (portable to every server), rolled back unless
// committed: PostgreSQL refuses every later statement of a transaction that met an error.
class ServerTransaction {
public:
    // A failed begin throws before active_ is set, so the destructor never rolls back a
    // transaction that was not started.
    explicit ServerTransaction(QSqlDatabase db) : db_(db)
    {
        if (!db_.transaction())
            throw SqlError(errorText(db_.lastError()));
        active_ = true;
    }
    ~ServerTransaction()
    {
        if (active_)
            db_.rollback();
    }
    void commit()
    {
        // active_ is cleared first: a failed commit is rolled back right here, and the destructor
        // then leaves the connection alone.
        active_ = false;
        if (!db_.commit()) {
            const QString e = errorText(db_.lastError());
            db_.rollback();
            throw SqlError(e);
        }
    }

private:
    QSqlDatabase db_;
    bool active_ = false;
};

}  // namespace

ServerSettings ServerSettings::load(const QString& stationFolder)
{
    ServerSettings s;
    const QString driver = setting(stationFolder, HqDriver);
    // A blank or missing driver setting keeps the struct's default driver.
    if (!driver.isEmpty())
        s.driver = driver;
    s.host = setting(stationFolder, settings::HqServer);
    // "host:port" (or the "host,port" of other tools) names a port.
    static const QRegularExpression withPort(uR"(^(.*)[:,](\d{1,5})$)"_s);
    // For example "srv:5433" or "srv,5433" gives host srv and port 5433; a host without such a
    // suffix keeps port 0.
    if (const auto m = withPort.match(s.host); m.hasMatch()) {
        s.host = m.captured(1);
        s.port = m.captured(2).toInt();
    }
    s.database = setting(stationFolder, settings::HqDatabase);
    s.user = setting(stationFolder, settings::HqUser);
    s.password = settings::getPacked(stationFolder, settings::HqPassword);
    s.branchUser = setting(stationFolder, settings::BranchUser);
    s.branchPassword = settings::getPacked(stationFolder, settings::BranchPassword);
    // A password that reads as the missing marker counts as none, like the plain settings above.
    if (s.password == QLatin1String(IniFile::kMissing))
        s.password.clear();
    if (s.branchPassword == QLatin1String(IniFile::kMissing))
        s.branchPassword.clear();
    return s;
}

QString odbcConnectionString(const ServerSettings& s)
{
    // Port 0 falls back to 1433. For host srv and database shop with no user, the result is
    // DRIVER={FreeTDS};SERVER={srv};PORT=1433;DATABASE={shop};TDS_Version=7.4;ClientCharset=UTF-8.
    QString text = u"DRIVER={FreeTDS};SERVER="_s + braced(s.host) + u";PORT="_s +
                   QString::number(s.port > 0 ? s.port : 1433) + u";DATABASE="_s + braced(s.database);
    // Without a user no UID or PWD is written at all, so the password is left out as well.
    if (!s.user.isEmpty())
        text += u";UID="_s + braced(s.user) + u";PWD="_s + braced(s.password);
    return text + u";TDS_Version=7.4;ClientCharset=UTF-8"_s;
}

// These are the four tables that ensureTables creates; the two lists must name the same tables.
QStringList headOfficeTables() { return {u"登陆"_s, u"分店库存表"_s, u"分店空桶库存表"_s, u"分店上传订单表"_s}; }

HeadOffice::HeadOffice(QString connectionName) : name_(std::move(connectionName)) {}

HeadOffice::~HeadOffice() { close(); }

bool HeadOffice::open(const ServerSettings& s, int timeoutSeconds)
{
    // Closing first lets a second open replace the connection of the same name instead of clashing
    // with it. Clearing error_ makes error() describe only this attempt.
    close();
    error_.clear();
    if (!s.configured()) {
        error_ = QString::fromUtf8(kServerNotSet);
        return false;
    }
    {
        // The handle lives only inside this block. close() removes the connection by name, and Qt
        // expects every handle to a connection to be gone before removal.
        QSqlDatabase db = QSqlDatabase::addDatabase(s.driver, name_);
        if (!db.isValid()) {
            error_ = u"没有数据库驱动 "_s + s.driver;
        } else if (s.driver == QLatin1String("QODBC")) {
            // The driver would paste user and password into the text unquoted: they go in quoted here.
            db.setDatabaseName(odbcConnectionString(s));
            // The same number of seconds bounds both the login and later waits on the connection.
            db.setConnectOptions(u"SQL_ATTR_LOGIN_TIMEOUT=%1;SQL_ATTR_CONNECTION_TIMEOUT=%1"_s.arg(timeoutSeconds));
        } else {
            db.setHostName(s.host);
            if (s.port > 0)
                db.setPort(s.port);
            db.setDatabaseName(s.database);
            db.setUserName(s.user);
            db.setPassword(s.password);
            // connect_timeout is the PostgreSQL client option, given in seconds.
            db.setConnectOptions(u"connect_timeout=%1"_s.arg(timeoutSeconds));
        }
        // open is attempted only when the driver was valid, so error_ never holds two messages.
        if (error_.isEmpty() && !db.open())
            error_ = errorText(db.lastError());
    }
    if (!error_.isEmpty()) {
        // On failure the connection is removed again: isOpen() then reads false and the next open
        // starts clean.
        close();
        return false;
    }
    return true;
}

void HeadOffice::close()
{
    // With no connection of this name there is nothing to do, so close may run repeatedly and
    // before any open.
    if (!QSqlDatabase::contains(name_))
        return;
    // The statements cached for this connection name are dropped before the connection goes.
    clearStatementCache(name_);
    {
        QSqlDatabase db = QSqlDatabase::database(name_, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name_);
}

bool HeadOffice::isOpen() const
{
    // Reads false both when no connection is registered and when one is registered but closed.
    return QSqlDatabase::contains(name_) && QSqlDatabase::database(name_, false).isOpen();
}

QSqlDatabase HeadOffice::db() const { return QSqlDatabase::database(name_, false); }

std::optional<QString> HeadOffice::loginBranch(const QString& user, const QString& password)
{
    // Only the first matching row counts; the unique index on 用户 allows at most one per user.
    Sql q(db(), u"select 部门 from 登陆 where 用户=:用户 and 密码=:密码"_s, {{u"用户"_s, user}, {u"密码"_s, password}});
    q.run();
    if (!q.next())
        return std::nullopt;
    const QString branch = q.value(0).toString();
    // The query is finished once its value is read, so no open result stays on the connection.
    q.finish();
    return branch;
}

void HeadOffice::ensureTables()
{
    QSqlDatabase d = db();
    const QStringList existing = d.tables();
    // The driver decides the column types, since QODBC here means a SQL Server reached through
    // FreeTDS.
    const bool odbc = d.driverName() == QLatin1String("QODBC");
    // SQL Server keeps Chinese text only in its national types.
    const QString text = odbc ? u"nvarchar(255)"_s : u"varchar(255)"_s;
    const QString stamp = odbc ? u"datetime"_s : u"timestamp"_s;
    // Four decimals, the same precision that the station's number() conversion sends.
    const QString number = u"numeric(19,4)"_s;
    const QList<QPair<QString, QStringList>> ddl = {
        {u"登陆"_s,
         {u"create table 登陆 (用户 %1, 密码 %1, 部门 %1)"_s.arg(text),
          u"create unique index ix_登陆_用户 on 登陆 (用户)"_s}},
        {u"分店库存表"_s,
         {u"create table 分店库存表 (分店名称 %1, 库房名称 %1, 产品名称 %1, 数量 %2)"_s.arg(text, number),
          u"create index ix_分店库存表_分店 on 分店库存表 (分店名称)"_s}},
        {u"分店空桶库存表"_s,
         {u"create table 分店空桶库存表 (分店名称 %1, 库房名称 %1, 空桶名称 %1, 数量 %2)"_s.arg(text, number),
          u"create index ix_分店空桶库存表_分店 on 分店空桶库存表 (分店名称)"_s}},
        {u"分店上传订单表"_s,
         {u"create table 分店上传订单表 (网点名称 %1 not null, 单据编号 %1, 产品名称 %1, 数量 %2, 单价 %2, "
          "应付货款 %2, 客户姓名 %1, 网点订单id bigint not null, 送货地址 %1, 购物日期 %3)"_s.arg(text, number, stamp),
          // One line per branch and station line id, whoever uploads it.
          u"create unique index ix_分店上传订单表_网点订单 on 分店上传订单表 (网点名称, 网点订单id)"_s}},
    };
    for (const auto& [table, statements] : ddl) {
        // A table that already exists is left as it is, even when its columns differ from these.
        if (existing.contains(table))
            continue;
        // A table's create and index statements commit together, and a throw rolls back the whole
        // table.
        ServerTransaction tx(d);
        for (const QString& s : statements) {
            QSqlQuery q(d);
            if (!q.exec(s))
                throw SqlError(errorText(q.lastError()));
        }
        tx.commit();
    }
}

// Both tables are changed inside one transaction: head office either keeps the old rows of both or
// gets the new rows of both. An empty list leaves the branch with no rows in that table.
void HeadOffice::replaceStock(const QString& branch, const QList<StockRow>& stock, const QList<StockRow>& buckets)
{
    QSqlDatabase d = db();
    ServerTransaction tx(d);
    auto replace = [&](const QString& table, const QString& nameColumn, const QList<StockRow>& rows) {
        // Only this branch's rows are deleted; other branches' stock stays untouched.
        Sql(d, u"delete from %1 where 分店名称=:分店名称"_s.arg(table), {{u"分店名称"_s, branch}}).run();
        // The insert is prepared once and rebound for each row. :名称 fills whichever name column
        // the table has.
        Sql insert(d, u"insert into %1 (分店名称,库房名称,%2,数量) values (:分店名称,:库房名称,:名称,:数量)"_s.arg(
                          table, nameColumn));
        for (const StockRow& r : rows) {
            insert.bind(u"分店名称"_s, branch)
                .bind(u"库房名称"_s, r.warehouse)
                .bind(u"名称"_s, r.product)
                .bind(u"数量"_s, r.quantity);
            insert.run();
        }
    };
    replace(u"分店库存表"_s, u"产品名称"_s, stock);
    replace(u"分店空桶库存表"_s, u"空桶名称"_s, buckets);
    tx.commit();
}

// For each line, the held query looks up branch plus id. A line held under the same number is
// skipped and not counted; a different number throws, which rolls back every insert of this call.
// For example, with three lines where one is already held under the same number, the method
// returns 2.
int HeadOffice::insertLines(const QString& branch, const QList<OrderLine>& lines)
{
    QSqlDatabase d = db();
    ServerTransaction tx(d);
    Sql held(d, u"select 单据编号 from 分店上传订单表 where 网点名称=:网点名称 and 网点订单id=:网点订单id"_s);
    Sql insert(d, u"insert into 分店上传订单表 (网点名称,单据编号,产品名称,数量,单价,应付货款,客户姓名,网点订单id,送货地址,"
                  "购物日期) values (:网点名称,:单据编号,:产品名称,:数量,:单价,:应付货款,:客户姓名,:网点订单id,"
                  ":送货地址,:购物日期)"_s);
    int added = 0;
    for (const OrderLine& l : lines) {
        held.bind(u"网点名称"_s, branch).bind(u"网点订单id"_s, l.id);
        held.run();
        if (held.next()) {
            const QString number = held.value(0).toString();
            // The lookup is finished before the insert and before the next lookup reuses it.
            held.finish();
            // The same id under another order number is another line (a database restored
            // from an older copy hands ids out again): refuse rather than skip it silently.
            if (number != l.number)
                throw SqlError(u"总部已有网点订单id %1 的订单 %2，与本地订单 %3 不同"_s.arg(l.id).arg(number, l.number));
            continue;
        }
        held.finish();
        insert.bind(u"网点名称"_s, branch)
            .bind(u"单据编号"_s, l.number)
            .bind(u"产品名称"_s, l.product)
            .bind(u"数量"_s, l.quantity)
            .bind(u"单价"_s, l.price)
            .bind(u"应付货款"_s, l.amount)
            .bind(u"客户姓名"_s, l.customer)
            .bind(u"网点订单id"_s, l.id)
            .bind(u"送货地址"_s, l.address)
            .bind(u"购物日期"_s, l.date);
        insert.run();
        // Only inserted lines are counted, which is why the count can be lower than lines.size().
        ++added;
    }
    tx.commit();
    return added;
}

}  // namespace wd::upload
