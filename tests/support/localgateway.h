#pragma once
// A small SMS gateway on 127.0.0.1 for the tests (and for trying the desk by hand): it answers
// the account check and the sending of each gateway kind by the request's path, the way the
// mode says, and keeps every request it was asked with its query decoded from GBK.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

class QTcpServer;
class QTcpSocket;

namespace wd::test {

class LocalGateway : public QObject {
    Q_OBJECT
public:
    enum class Mode {
        Success,  // every request is answered with its kind's success page
        Failure,  // with its kind's refusal (balance used up, wrong account)
        Timeout,  // never answered
        Garbage,  // a page that fits no rule
    };

    explicit LocalGateway(QObject* parent = nullptr);
    // Listens on 127.0.0.1 at port (0: any free one); false when it cannot.
    bool listen(quint16 port = 0);
    quint16 port() const;
    QString address() const;  // "http://127.0.0.1:port"

    void setMode(Mode mode) { mode_ = mode; }
    Mode mode() const { return mode_; }

    struct Request {
        QString path;
        QList<QPair<QString, QString>> query;  // decoded values
        QByteArray rawQuery;
        QString value(const QString& key) const;
    };
    const QList<Request>& requests() const { return requests_; }
    void clearRequests() { requests_.clear(); }

    // The page a request to path gets in a mode.
    static QByteArray page(const QString& path, Mode mode);

signals:
    void requested(const QString& path);

private:
    void serve(QTcpSocket* socket);

    QTcpServer* server_;
    Mode mode_ = Mode::Success;
    QList<Request> requests_;
};

}  // namespace wd::test
