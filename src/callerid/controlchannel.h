#pragma once
// The simulated serial box is rung through a local socket in the station folder, so that a
// tester (or a test) can make a line ring without hardware. One command per line of text:
//   ring N NUMBER   line N of the box (counted from 1) rings with NUMBER
//   lift N          the handset on line N is lifted (boxes that record)
//   hang N          the handset on line N is put down
// Each command is answered with "OK" or "ERROR" and the reason, on a line of its own.

#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;
class QLocalSocket;

namespace wd::callerid {

class SimulatedBox;

class ControlChannel : public QObject {
    Q_OBJECT
public:
    explicit ControlChannel(std::shared_ptr<SimulatedBox> box, QObject* parent = nullptr);
    ~ControlChannel() override;

    static QString socketPath(const QString& stationFolder);
    // Listens at the path, replacing a socket a finished program left behind.
    bool listen(const QString& path);
    QString errorString() const;

    // One command, answered.
    QString handle(const QString& command);

signals:
    void rang();

private:
    void readFrom(QLocalSocket* socket);

    std::shared_ptr<SimulatedBox> box_;
    QLocalServer* server_;
};

}  // namespace wd::callerid
