#include "callerid/controlchannel.h"

#include "callerid/device.h"
#include "callerid/serialbox.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

using namespace Qt::StringLiterals;

namespace wd::callerid {

ControlChannel::ControlChannel(std::shared_ptr<SimulatedSwind> box, QObject* parent)
    : QObject(parent), box_(std::move(box)), server_(new QLocalServer(this))
{
    connect(server_, &QLocalServer::newConnection, this, [this] {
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
    QLocalServer::removeServer(path);
    return server_->listen(path);
}

QString ControlChannel::errorString() const { return server_->errorString(); }

QString ControlChannel::handle(const QString& command)
{
    const QStringList words = command.simplified().split(u' ', Qt::SkipEmptyParts);
    if (words.size() != 3 || words.at(0).compare(u"ring"_s, Qt::CaseInsensitive) != 0)
        return u"ERROR usage: ring LINE NUMBER"_s;
    bool ok = false;
    const int line = words.at(1).toInt(&ok);
    // Checked before it is counted from 0: a line number near the int's edge must not wrap.
    if (!ok || !box_ || line < 1 || line > box_->lineCount() || !box_->ring(line - 1, words.at(2)))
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
