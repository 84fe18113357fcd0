/*
 * Runs a local socket server that reads newline-ended text commands from any number of clients and
 * applies them to a shared simulated box: ring a line with a number, or lift or put down its
 * handset. Each command goes through handle, which writes back one OK or ERROR line, and a
 * successful ring also emits rang.
 */
#include "callerid/controlchannel.h"

#include "callerid/device.h"
#include "callerid/simulatedbox.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

using namespace Qt::StringLiterals;

namespace wd::callerid {

ControlChannel::ControlChannel(std::shared_ptr<SimulatedBox> box, QObject* parent)
    : QObject(parent), box_(std::move(box)), server_(new QLocalServer(this))
{
    connect(server_, &QLocalServer::newConnection, this, [this] {
        // Drains every pending connection in one signal, since several clients may connect before
        // it fires; readFrom runs at once in case lines came with the connection.
        while (QLocalSocket* s = server_->nextPendingConnection()) {
            connect(s, &QLocalSocket::readyRead, this, [this, s] { readFrom(s); });
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            readFrom(s);
        }
    });
}

ControlChannel::~ControlChannel() = default;

QString ControlChannel::socketPath(const QString& stationFolder)
{
    return QDir(stationFolder).filePath(u"simbox.sock"_s);
}

bool ControlChannel::listen(const QString& path)
{
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (server_->listen(path))
        return true;
    // A first failure is taken as a leftover socket file at the path, which is removed before one
    // more try; a second failure is returned and errorString says why.
    QLocalServer::removeServer(path);
    return server_->listen(path);
}

QString ControlChannel::errorString() const { return server_->errorString(); }

QString ControlChannel::handle(const QString& command)
{
    const QStringList words = command.simplified().split(u' ', Qt::SkipEmptyParts);
    const QString verb = words.value(0).toLower();
    const bool handset = verb == u"lift"_s || verb == u"hang"_s;
    // Only three shapes pass, e.g. "ring 2" or "lift 1 5" gets the usage error.
    if (!(verb == u"ring"_s && words.size() == 3) && !(handset && words.size() == 2))
        return u"ERROR usage: ring LINE NUMBER | lift LINE | hang LINE"_s;
    bool ok = false;
    const int line = words.at(1).toInt(&ok);
    // Checked before it is counted from 0: a line number near the int's edge must not wrap.
    if (!ok || !box_ || line < 1 || line > box_->lineCount())
        return u"ERROR the box has no line "_s + words.at(1);
    if (handset) {
        if (!(verb == u"lift"_s ? box_->lift(line - 1) : box_->hangUp(line - 1)))
            return u"ERROR no handset on line "_s + words.at(1);
        return u"OK"_s;
    }
    if (!box_->ring(line - 1, words.at(2)))
        return u"ERROR the box has no line "_s + words.at(1);
    emit rang();
    return u"OK"_s;
}

void ControlChannel::readFrom(QLocalSocket* socket)
{
    while (socket->canReadLine()) {
        const QString line = QString::fromUtf8(socket->readLine()).trimmed();
        if (line.isEmpty())
            continue;
        socket->write(handle(line).toUtf8() + '\n');
    }
}

}  // namespace wd::callerid
