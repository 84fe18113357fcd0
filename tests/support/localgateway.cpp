/*
 * Runs a tiny HTTP server on the loopback address. Each accepted socket feeds serve(), which
 * gathers bytes until the request head ends and splits the target into path and query. It decodes
 * each query value from percent-encoded GB18030, records the request, and answers with page() for
 * the current mode. The mode is read once per request, so setMode() affects only requests whose
 * head completes afterwards. Replies are GB18030 pages sent with Connection: close, after which
 * the socket is disconnected and deletes itself. In Timeout mode the request is still recorded and
 * signalled, but the socket is left open without a reply.
 */
#include "support/localgateway.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <iconv.h>

using namespace Qt::StringLiterals;

namespace wd::test {

namespace {

// Converts between character sets with iconv and returns the input unchanged when the pair of
// encodings cannot be opened. The output buffer holds four bytes per input byte plus 16, and after
// the single iconv call it is cut back by the room left. For example, a 10-byte input gets a
// 56-byte buffer, and if 20 bytes are written the room left is 36, so the result is 56 - 36 = 20
// bytes.
QByteArray convert(const QByteArray& in, const char* to, const char* from)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1))
        return in;
    QByteArray out(in.size() * 4 + 16, Qt::Uninitialized);
    char* src = const_cast<char*>(in.constData());
    size_t left = size_t(in.size());
    char* dst = out.data();
    size_t room = size_t(out.size());
    iconv(cd, &src, &left, &dst, &room);
    iconv_close(cd);
    out.resize(out.size() - qsizetype(room));
    return out;
}

// The gateway's wire encoding: outgoing text is encoded as GB18030 and incoming query bytes are
// read back from it.
QByteArray gbk(const QString& text) { return convert(text.toUtf8(), "GB18030", "UTF-8"); }
QString fromGbk(const QByteArray& bytes) { return QString::fromUtf8(convert(bytes, "UTF-8", "GB18030")); }

}  // namespace

LocalGateway::LocalGateway(QObject* parent) : QObject(parent), server_(new QTcpServer(this))
{
    // Each pending connection gets its own readyRead handler. serve() may run several times per
    // socket while a request arrives in pieces, and the socket deletes itself once it disconnects.
    connect(server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* s = server_->nextPendingConnection()) {
            connect(s, &QTcpSocket::readyRead, this, [this, s] { serve(s); });
            connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        }
    });
}

bool LocalGateway::listen(quint16 port) { return server_->listen(QHostAddress::LocalHost, port); }
quint16 LocalGateway::port() const { return server_->serverPort(); }
// Built from the port actually bound, so after listen(0) it names the port the system chose.
QString LocalGateway::address() const { return u"http://127.0.0.1:%1"_s.arg(port()); }

// Linear search: with a repeated key the first pair wins, and an absent key gives an empty string.
QString LocalGateway::Request::value(const QString& key) const
{
    for (const auto& kv : query)
        if (kv.first == key)
            return kv.second;
    return {};
}

// Chooses the reply by exact path and ignores the query. Garbage ignores the path altogether, and
// Timeout falls to the failure texts here because ok is false; serve() never calls page() in that
// mode.
QByteArray LocalGateway::page(const QString& path, Mode mode)
{
    if (mode == Mode::Garbage)
        return gbk(u"<html><body>服务器内部错误 #%$</body></html>"_s);
    const bool ok = mode == Mode::Success;
    QString text;
    if (path == u"/ye.htm"_s)
        text = ok ? u"余额查询：剩余100条"_s : u"用户名或密码错误"_s;
    else if (path == u"/"_s)
        text = ok ? u"您所发送的信息已经成功提交"_s : u"Message Quota Exceeded"_s;
    else if (path == u"/UserInterface/GetUserInfo.asp"_s)
        text = ok ? u"查询成功 Balance=12500;BalanceUsed=300"_s : u"查询失败"_s;
    else if (path == u"/UserInterface/SendSmsBatch.asp"_s)
        text = ok ? u"ResultCode=0"_s : u"ResultCode=50"_s;
    else if (path == u"/0576_GetAccount.asp"_s)
        text = ok ? u"<BODY>\r\n57</BODY>"_s : u"<BODY>\r\n0</BODY>"_s;
    else if (path == u"/0576_IO.asp"_s)
        text = ok ? u"<BODY>\r\n1</BODY>"_s : u"<BODY>\r\n-1</BODY>"_s;
    else if (path == u"/daredo/pushsms/mingxun_score.jsp"_s)
        text = ok ? u"57"_s : u"0"_s;
    else if (path == u"/daredo/pushsms/mingxun_mt_rpt.jsp"_s)
        text = ok ? u"OK"_s : u"ERROR"_s;
    else
        text = u"no such page"_s;
    // Every answer, including "no such page" for an unknown path, gets the same HTML shell, and
    // serve() sends it with status 200.
    return gbk(u"<html><head><title>gateway</title></head><body>"_s + text + u"</body></html>"_s);
}

void LocalGateway::serve(QTcpSocket* socket)
{
    // A request may come in pieces: it is kept on the socket until its head is complete.
    const QByteArray buffer = socket->property("request").toByteArray() + socket->readAll();
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    // Partial bytes are kept on the socket until the blank line arrives. Once it has, the stored
    // buffer is cleared, so any bytes after the head are dropped, not kept for a later request.
    socket->setProperty("request", end < 0 ? buffer : QByteArray());
    if (end < 0)
        return;
    const QByteArray head = buffer.left(end);
    // The request line is split on spaces, so "GET /ye.htm?a=1 HTTP/1.1" puts the target at index
    // 1. A line with fewer than two words is ignored and the socket gets no answer.
    const QList<QByteArray> first = head.left(head.indexOf("\r\n")).split(' ');
    if (first.size() < 2)
        return;
    const QByteArray target = first.at(1);
    Request r;
    const qsizetype qm = target.indexOf('?');
    r.path = QString::fromLatin1(qm < 0 ? target : target.left(qm));
    r.rawQuery = qm < 0 ? QByteArray() : target.mid(qm + 1);
    // Pairs are split on '&' and then on the first '='. A key without '=' gets an empty value,
    // empty pairs such as the middle of "a=1&&b=2" are skipped, and '+' stays as is. Keys are read
    // as Latin-1, values through GB18030.
    for (const QByteArray& pair : r.rawQuery.split('&')) {
        if (pair.isEmpty())
            continue;
        const qsizetype eq = pair.indexOf('=');
        const QByteArray key = eq < 0 ? pair : pair.left(eq);
        const QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        r.query.append({QString::fromLatin1(QByteArray::fromPercentEncoding(key)),
                        fromGbk(QByteArray::fromPercentEncoding(value))});
    }
    requests_.append(r);
    // The request is stored and the mode captured before emitting, so a slot on requested() can
    // read requests().last() and may change the mode without changing this reply.
    const Mode mode = mode_;
    emit requested(r.path);
    if (mode == Mode::Timeout)
        return;  // the connection stays open and silent
    const QByteArray body = page(r.path, mode);
    // Content-Length counts the encoded bytes of the body, not its characters.
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=gb2312\r\nContent-Length: "
                  + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    socket->disconnectFromHost();
}

}  // namespace wd::test
