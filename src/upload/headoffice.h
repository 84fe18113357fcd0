#pragma once
// The head-office database as the station's uploaders and settings see it: the connection from
// kf.ini built with the driver's own setters and a timeout, the branch login, the branch's
// stock rows replaced in one transaction, and order lines inserted only when head office does
// not hold them yet.

#include "data/settings.h"
#include "data/sql.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <optional>

namespace wd::upload {

// kf.ini settings of the upload besides the six that waterdesk's settings form writes.
// The Qt driver of the head-office server: QPSQL, or QODBC for an ODBC data source.
inline constexpr settings::Key HqDriver{settings::kKf, "网站数据库类型", "值", "QPSQL"};
// Seconds between two order lines of a day's upload; 0 sends the lines in batches.
inline constexpr settings::Key LinePause{settings::kKf, "订单上传间隔", "值", "2"};

// Messages of the uploaders.
inline constexpr const char* kServerNotSet = "总部服务器未设置";
inline constexpr const char* kStockConnectFailed = "总部服务器连接失败";
inline constexpr const char* kLedgerConnectFailed = "连接失败";
inline constexpr const char* kLoginFailed = "登陆密码错误";

struct ServerSettings {
    QString driver = u"QPSQL"_s;
    QString host;  // a name, an address or (PostgreSQL) a socket folder; "host:port" names a port
    int port = 0;  // 0: the driver's default
    QString database;
    QString user;
    QString password;
    QString branchUser;
    QString branchPassword;

    // The settings of a station folder's kf.ini, passwords unpacked.
    static ServerSettings load(const QString& stationFolder);
    bool configured() const { return !host.isEmpty(); }
};

// The ODBC connection text: each value in braces (a closing brace doubled), so that a ";" in a
// password cannot end it or add attributes.
QString odbcConnectionString(const ServerSettings& s);

struct StockRow {
    QString warehouse;
    QString product;
    QVariant quantity;  // a number, or null
};

struct OrderLine {
    qint64 id = 0;  // the station's line id, 网点订单id at head office
    QString number;
    QString product;
    QVariant quantity, price, amount;  // numbers, or null
    QString customer;
    QString address;
    QVariant date;  // QDateTime, or null
};

// Which head-office tables the uploaders write, created when missing.
QStringList headOfficeTables();

class HeadOffice {
public:
    explicit HeadOffice(QString connectionName = u"headoffice"_s);
    ~HeadOffice();
    HeadOffice(const HeadOffice&) = delete;
    HeadOffice& operator=(const HeadOffice&) = delete;

    // Opens the connection; a server that does not answer fails after timeoutSeconds.
    // On failure error() holds the driver's text.
    bool open(const ServerSettings& s, int timeoutSeconds = 5);
    void close();
    bool isOpen() const;
    const QString& error() const { return error_; }
    QSqlDatabase db() const;

    // The branch name (部门) of the login, nothing when no login matches. Throws SqlError.
    std::optional<QString> loginBranch(const QString& user, const QString& password);
    // Creates the tables the uploaders write when they are missing. Throws SqlError.
    void ensureTables();
    // Replaces the branch's product and bucket stock rows in one transaction. Throws SqlError.
    void replaceStock(const QString& branch, const QList<StockRow>& stock, const QList<StockRow>& buckets);
    // Inserts, in one transaction, each line whose id head office does not hold for the branch;
    // returns how many were new. A held id under another order number is refused. Throws SqlError.
    int insertLines(const QString& branch, const QList<OrderLine>& lines);

private:
    QString name_;
    QString error_;
};

}  // namespace wd::upload
