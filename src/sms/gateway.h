#pragma once
// The SMS gateways as HTTP peers: the addresses of the account check and of sending for each
// gateway kind, and what their answer pages mean. No network and no database here.

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace wd::sms {

using namespace Qt::StringLiterals;

enum class GatewayKind { One, Two, Zy0739, Zy106 };

// The kind stored in 短信帐户.网关; an empty or unknown text sends as "网关1".
GatewayKind kindOf(const QString& stored);
QString kindText(GatewayKind kind);

// The base address (scheme, host, port) of a kind, a station setting in shezhi.ini; empty
// when the station has not set it.
QString baseAddress(const QString& stationFolder, GatewayKind kind);
bool setBaseAddress(const QString& stationFolder, GatewayKind kind, const QString& address, QString* error = nullptr);
// The port a kind answers on when its address names none.
int defaultPort(GatewayKind kind);

// A value for the query: the gateway's charset (GBK), every byte that is not a plain letter,
// digit or "-._~," percent-encoded, so "&", "+", "#" and "%" in a message stay in the message.
QByteArray encodeValue(const QString& value);

struct Account {
    QString user;
    QString password;
    GatewayKind kind = GatewayKind::One;
};

// The full addresses; invalid when base is empty or not an http address.
QUrl checkUrl(const QString& base, const Account& account);
QUrl sendUrl(const QString& base, const Account& account, const QString& numbers, const QString& message);

// The text of an answer page: decoded by the charset its header or <meta> names (GB18030
// otherwise), tags removed, trimmed.
QString pageText(const QByteArray& body, const QByteArray& contentType = {});

struct SendVerdict {
    QString result;     // zt
    bool sent = false;  // only the gateway's success answer counts as sent
};
// What a send answer says; an answer that fits none of the kind's rules is "网关返回无法识别".
SendVerdict readSendAnswer(GatewayKind kind, const QString& page);

struct AccountVerdict {
    bool valid = false;
    QString detail;  // "账户余额：…" or "剩余条数：…条", shown beside the verdict
};
AccountVerdict readAccountAnswer(GatewayKind kind, const QString& page);

inline constexpr const char* kSent = "发送成功";
inline constexpr const char* kUnreadable = "网关返回无法识别";
inline constexpr const char* kNoAnswer = "网关无应答";
inline constexpr const char* kNoAddress = "短信网关地址未设置";

}  // namespace wd::sms
