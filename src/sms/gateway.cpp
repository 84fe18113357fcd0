/*
 * Speaks to four kinds of SMS gateway. kindOf reads the stored kind text, and baseAddress reads
 * that kind's address from shezhi.ini. checkUrl and sendUrl append a kind-specific path and query,
 * with every value GB18030 percent-encoded, and compose joins it to the address. A reply body goes
 * through pageText, which decodes it by its charset and strips the markup. readSendAnswer or
 * readAccountAnswer then turn the remaining text into a verdict.
 */
#include "sms/gateway.h"

#include "data/settings.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <cerrno>
#include <iconv.h>
#include <optional>

namespace wd::sms {

namespace {

// shezhi.ini sections holding each kind's address.
constexpr settings::Key kAddressKeys[] = {
    {settings::kShezhi, "短信网关1地址", "值", ""},
    {settings::kShezhi, "短信网关2地址", "值", ""},
    {settings::kShezhi, "中亿传媒0739地址", "值", ""},
    {settings::kShezhi, "中亿传媒106地址", "值", ""},
};

// Bytes from one charset to another through the C library's converter (GB18030 covers every
// character); a byte the source charset does not know is skipped rather than ending the text.
std::optional<QByteArray> convert(const QByteArray& bytes, const char* to, const char* from)
{
    // Returns no value only when the converter cannot be opened. A failure during conversion still
    // returns what was converted so far.
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1))
        return std::nullopt;
    // Four bytes per input byte plus slack is enough room for either direction used here.
    QByteArray out(bytes.size() * 4 + 16, Qt::Uninitialized);
    char* in = const_cast<char*>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char* o = out.data();
    size_t outLeft = size_t(out.size());
    // Only EILSEQ skips a byte and resumes. For example, "ab\xFFc" read as UTF-8 converts "ab",
    // skips \xFF, then converts "c". Any other error, such as a truncated final sequence, ends the
    // loop and keeps what was converted.
    while (inLeft > 0 && iconv(cd, &in, &inLeft, &o, &outLeft) == size_t(-1) && errno == EILSEQ) {
        ++in;
        --inLeft;
    }
    iconv_close(cd);
    // outLeft is the unused tail of the buffer, so this trims to the bytes actually written.
    out.resize(out.size() - qsizetype(outLeft));
    return out;
}

QByteArray toCharset(const QString& text, const char* charset)
{
    const QByteArray utf8 = text.toUtf8();
    // Without a converter, the raw UTF-8 bytes are sent unchanged.
    return convert(utf8, charset, "UTF-8").value_or(utf8);
}

QString fromCharset(const QByteArray& bytes, const QByteArray& charset)
{
    const QByteArray name = charset.trimmed().toLower();
    if (name == "utf-8" || name == "utf8")
        return QString::fromUtf8(bytes);
    if (name == "iso-8859-1" || name == "latin1")
        return QString::fromLatin1(bytes);
    // Any other declared charset name is decoded as GB18030. If iconv cannot open, the bytes are
    // read as UTF-8.
    return QString::fromUtf8(convert(bytes, "UTF-8", "GB18030").value_or(bytes));
}

QByteArray charsetOf(const QByteArray& body, const QByteArray& contentType)
{
    static const QRegularExpression re(u"charset\\s*=\\s*[\"']?([A-Za-z0-9_-]+)"_s,
                                       QRegularExpression::CaseInsensitiveOption);
    // The Content-Type header wins. Only when it names no charset is the start of the body
    // searched, for example for a meta tag. "text/html; charset=\"UTF-8\"" yields "UTF-8", which
    // fromCharset then lowercases.
    auto m = re.match(QString::fromLatin1(contentType));
    if (!m.hasMatch())
        m = re.match(QString::fromLatin1(body.left(2048)));
    return m.hasMatch() ? m.captured(1).toLatin1() : QByteArray("gb18030");
}

// The 0739 and 106 answers carry one signed number as their page.
std::optional<int> pageNumber(const QString& page)
{
    // The whole page must be one optional sign and 1 to 9 digits, so toInt cannot overflow. "
    // -1\n" gives -1, while "12 34" or "1.5" give no value.
    static const QRegularExpression re(u"^\\s*(-?\\d{1,9})\\s*$"_s);
    const auto m = re.match(page);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1).toInt();
}

// The key is appended as written. Only the value is encoded, so the key must already be URL-safe.
QString q(const QString& key, const QString& value) { return key + QString::fromLatin1(encodeValue(value)); }

}  // namespace

GatewayKind kindOf(const QString& stored)
{
    const QString t = stored.trimmed();
    if (t == u"网关2"_s)
        return GatewayKind::Two;
    if (t == u"中亿传媒0739"_s)
        return GatewayKind::Zy0739;
    if (t == u"中亿传媒106"_s)
        return GatewayKind::Zy106;
    // Anything unrecognised falls back to the first gateway, including empty text and "网关1".
    return GatewayKind::One;
}

QString kindText(GatewayKind kind)
{
    switch (kind) {
    case GatewayKind::Two: return u"网关2"_s;
    case GatewayKind::Zy0739: return u"中亿传媒0739"_s;
    case GatewayKind::Zy106: return u"中亿传媒106"_s;
    case GatewayKind::One: break;
    }
    return u"网关1"_s;
}

QString baseAddress(const QString& stationFolder, GatewayKind kind)
{
    // Indexes kAddressKeys by the kind's integer value, so the array's order must follow the
    // enum's.
    return settings::get(stationFolder, kAddressKeys[int(kind)]).trimmed();
}

bool setBaseAddress(const QString& stationFolder, GatewayKind kind, const QString& address, QString* error)
{
    return settings::set(stationFolder, kAddressKeys[int(kind)], address.trimmed(), error);
}

int defaultPort(GatewayKind kind)
{
    switch (kind) {
    case GatewayKind::One: return 8000;
    case GatewayKind::Zy0739: return 8004;
    default: return 80;
    }
}

QByteArray encodeValue(const QString& value)
{
    // The comma stays literal, so a comma-separated list of numbers passes through unescaped, as
    // do the unreserved characters.
    return toCharset(value, "GB18030").toPercentEncoding(",");
}

namespace {

QUrl compose(const QString& base, GatewayKind kind, const QString& pathAndQuery)
{
    QUrl root(base.contains(u"://"_s) ? base : u"http://"_s + base, QUrl::StrictMode);
    if (base.isEmpty() || !root.isValid() || root.host().isEmpty()
        || (root.scheme() != u"http"_s && root.scheme() != u"https"_s))
        return {};
    // Port -1 means the base named none, so the kind's default applies.
    if (root.port() < 0)
        root.setPort(defaultPort(kind));
    QString prefix = root.toString(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
    QString path = root.path();
    if (path.endsWith(u'/'))
        path.chop(1);
    return QUrl::fromEncoded((prefix + path + pathAndQuery).toLatin1(), QUrl::StrictMode);
}

}  // namespace

QUrl checkUrl(const QString& base, const Account& a)
{
    QString tail;
    switch (a.kind) {
    case GatewayKind::One:
        tail = q(u"/ye.htm?user="_s, a.user) + q(u"&password="_s, a.password);
        break;
    case GatewayKind::Two:
        tail = q(u"/UserInterface/GetUserInfo.asp?UserName="_s, a.user) + q(u"&Password="_s, a.password);
        break;
    case GatewayKind::Zy0739:
        tail = q(u"/0576_GetAccount.asp?USERNAME="_s, a.user) + q(u"&PASSWORD="_s, a.password);
        break;
    case GatewayKind::Zy106:
        tail = q(u"/daredo/pushsms/mingxun_score.jsp?CP_ID="_s, a.user) + q(u"&CP_PASSWORD="_s, a.password);
        break;
    }
    return compose(base, a.kind, tail);
}

QUrl sendUrl(const QString& base, const Account& a, const QString& numbers, const QString& message)
{
    QString tail;
    switch (a.kind) {
    case GatewayKind::One:
        tail = q(u"/?user="_s, a.user) + q(u"&password="_s, a.password) + q(u"&phonenumber="_s, numbers)
               + q(u"&text="_s, message) + u"&charset=gb2312"_s;
        break;
    case GatewayKind::Two:
        tail = q(u"/UserInterface/SendSmsBatch.asp?UserName="_s, a.user) + q(u"&Password="_s, a.password)
               + q(u"&Mobile="_s, numbers) + q(u"&MsgContent="_s, message);
        break;
    case GatewayKind::Zy0739:
        tail = q(u"/0576_IO.asp?USERNAME="_s, a.user) + q(u"&password="_s, a.password) + q(u"&MOBILE="_s, numbers)
               + q(u"&CONTENT="_s, message);
        break;
    case GatewayKind::Zy106:
        tail = q(u"/daredo/pushsms/mingxun_mt_rpt.jsp?CP_ID="_s, a.user) + q(u"&CP_PASSWORD="_s, a.password)
               + q(u"&PHONE="_s, numbers) + q(u"&DELIVEROID=0&MSG="_s, message)
               + u"&SPNUMBER=100301&SVCTYPE=TEST&LINKID=TEST&AUTHCODE=TEST"_s;
        break;
    }
    return compose(base, a.kind, tail);
}

QString pageText(const QByteArray& body, const QByteArray& contentType)
{
    QString t = fromCharset(body, charsetOf(body, contentType));
    // What a browser would not show: the head, scripts and styles, then every tag.
    static const QRegularExpression hidden(u"<(head|script|style)[^>]*>.*?</\\1\\s*>"_s,
                                           QRegularExpression::CaseInsensitiveOption
                                               | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression tags(u"<[^>]*>"_s);
    // Head, script and style blocks are removed before the general tag pass, because stripping
    // tags first would leave their text behind. The \1 back-reference requires the matching
    // closing tag.
    t.remove(hidden);
    t.remove(tags);
    // &nbsp; is the only entity replaced. Other entities remain as text.
    t.replace(u"&nbsp;"_s, u" "_s);
    return t.trimmed();
}

SendVerdict readSendAnswer(GatewayKind kind, const QString& page)
{
    const auto sent = [] { return SendVerdict{QString::fromUtf8(kSent), true}; };
    const auto failed = [](const char* why) { return SendVerdict{QString::fromUtf8(why), false}; };
    switch (kind) {
    case GatewayKind::One:
        if (page.contains(u"您所发送的信息已经成功提交"_s))
            return sent();
        if (page.contains(u"Invalid Parameter"_s))
            return failed("发送的号码存在错误");
        if (page.contains(u"Message Quota Exceeded"_s))
            return failed("余额不足");
        return failed("其他原因");
    case GatewayKind::Two:
        // "ResultCode=0" counts only when no digit follows it, so "ResultCode=01" is not read as
        // sent.
        if (page.contains(u"ResultCode=0"_s) && !page.contains(QRegularExpression(u"ResultCode=0\\d"_s)))
            return sent();
        if (page.contains(u"ResultCode=30"_s))
            return failed("发送的号码存在错误");
        if (page.contains(u"ResultCode=50"_s))
            return failed("余额不足");
        return failed("其他原因");
    case GatewayKind::Zy0739: {
        const auto n = pageNumber(page);
        if (!n)
            return failed(kUnreadable);
        // Any positive number means sent. Among the rest, only the listed negative codes get a
        // reason, so 0 or -3 fall to kUnreadable.
        if (*n >= 1)
            return sent();
        switch (*n) {
        case -1: return failed("余额不足");
        case -2: return failed("余额为０");
        case -8: return failed("内容为空");
        case -9: return failed("帐号不正确");
        case -999: return failed("提交失败、帐号有误、参数有误");
        default: return failed(kUnreadable);
        }
    }
    case GatewayKind::Zy106:
        if (page.contains(u"OK"_s))
            return sent();
        if (page.contains(u"ERROR"_s))
            return failed("发送失败");
        return failed(kUnreadable);
    }
    return failed(kUnreadable);
}

AccountVerdict readAccountAnswer(GatewayKind kind, const QString& page)
{
    AccountVerdict v;
    switch (kind) {
    case GatewayKind::One:
        v.valid = page.contains(u"余额查询"_s);
        break;
    case GatewayKind::Two: {
        v.valid = page.contains(u"成功"_s);
        static const QRegularExpression re(u"Balance=(-?[0-9.]+);BalanceUsed="_s);
        const auto m = re.match(page);
        // The balance is divided by 1000 and shown with two decimals. "Balance=12500;BalanceUsed="
        // gives 12.50. No detail is set unless the page also reports success.
        if (v.valid && m.hasMatch())
            v.detail = u"账户余额："_s + QString::number(m.captured(1).toDouble() / 1000.0, 'f', 2);
        break;
    }
    case GatewayKind::Zy0739:
    case GatewayKind::Zy106:
        if (const auto n = pageNumber(page)) {
            // The count is shown even when it is 0 or negative, though then the account is not
            // valid. A page that is not a single number leaves v as it was constructed.
            v.detail = u"剩余条数："_s + QString::number(*n) + u"条"_s;
            v.valid = *n >= 1;
        }
        break;
    }
    return v;
}

}  // namespace wd::sms
