// Stand-in for the fee-state and access web services, for tests and the demo.
//   webstub [--port N] [--table FILE] [--answer OPERATION KEY ANSWER]...
// Listens on 127.0.0.1 (port 0: a free one), prints its base address, then one
// line per request it receives.
#include "WebStub.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    vmtools::WebStub stub;
    quint16 port = 0;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QStringLiteral("--port") && i + 1 < args.size()) {
            port = quint16(args[++i].toUInt());
        } else if (a == QStringLiteral("--table") && i + 1 < args.size()) {
            QString error;
            if (!stub.loadTable(args[++i], &error)) {
                err << "webstub: " << error << Qt::endl;
                return 2;
            }
        } else if (a == QStringLiteral("--answer") && i + 3 < args.size()) {
            stub.setAnswer(args[i + 1], args[i + 2], args[i + 3]);
            i += 3;
        } else {
            err << "usage: webstub [--port N] [--table FILE] [--answer OPERATION KEY ANSWER]..." << Qt::endl;
            return 2;
        }
    }
    if (!stub.listen(port)) {
        err << "webstub: cannot listen on 127.0.0.1:" << port << Qt::endl;
        return 1;
    }
    QObject::connect(&stub, &vmtools::WebStub::requestReceived, &app, [&out](const QString &line) {
        out << line << Qt::endl;
    });
    out << "webstub listening on " << stub.base() << Qt::endl;
    return app.exec();
}
