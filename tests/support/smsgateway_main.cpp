// A local SMS gateway to try the desk's sending by hand: answers every gateway kind on
// 127.0.0.1. Usage: sms-gateway [port] [success|failure|timeout|garbage]
#include "support/localgateway.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    using Mode = wd::test::LocalGateway::Mode;
    wd::test::LocalGateway gateway;
    // The port is the first argument and the mode the second. An unknown mode word falls back to
    // success, and a port that does not parse becomes 0, so listen() takes any free port.
    const QString mode = args.value(2, QStringLiteral("success"));
    gateway.setMode(mode == QLatin1String("failure")   ? Mode::Failure
                    : mode == QLatin1String("timeout") ? Mode::Timeout
                    : mode == QLatin1String("garbage") ? Mode::Garbage
                                                       : Mode::Success);
    if (!gateway.listen(quint16(args.value(1, QStringLiteral("8000")).toUInt()))) {
        QTextStream(stderr) << "cannot listen\n";
        return 1;
    }
    QTextStream out(stdout);
    out << "SMS gateway at " << gateway.address() << " (" << mode << ")\n";
    out.flush();
    // requested() is emitted after the request is stored, so last() is the one just received.
    QObject::connect(&gateway, &wd::test::LocalGateway::requested, [&](const QString&) {
        const auto& r = gateway.requests().last();
        out << r.path;
        for (const auto& kv : r.query)
            out << ' ' << kv.first << '=' << (kv.first.contains(QLatin1String("ass")) ? QStringLiteral("***") : kv.second);
        out << '\n';
        out.flush();
    });
    return app.exec();
}
