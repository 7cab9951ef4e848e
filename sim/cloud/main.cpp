// cloudsim --scenario <file> --certs <dir> [--port N] [--log <file>]
// Serves the scenario on 127.0.0.1 and prints the port on standard output.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QMutex>
#include <QTextStream>
#include <cstdio>

#include "cloudsim.h"

// Setup runs in a fixed order: options, scenario, log file, then the server, so a bad call ends
// before a port is opened. It returns 2 for bad options, scenario or log file, 1 when the server
// does not start, and otherwise the exit code of the event loop.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("cloudsim"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Cloud API simulator on 127.0.0.1"));
    parser.addHelpOption();
    const QCommandLineOption scenario(QStringLiteral("scenario"), QStringLiteral("Scenario JSON file."),
                                      QStringLiteral("file"));
    const QCommandLineOption certs(QStringLiteral("certs"), QStringLiteral("Folder made by make-test-certs.sh."),
                                   QStringLiteral("dir"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port (default: any free one)."),
                                  QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption log(QStringLiteral("log"), QStringLiteral("Append one line per request."),
                                 QStringLiteral("file"));
    const QCommandLineOption plain(QStringLiteral("plain"), QStringLiteral("Plain HTTP instead of TLS."));
    parser.addOptions({scenario, certs, port, log, plain});
    parser.process(app);

    // The certificate folder is needed only for TLS, so --plain can stand in for --certs; the
    // scenario has no substitute.
    if (!parser.isSet(scenario) || (!parser.isSet(certs) && !parser.isSet(plain))) {
        std::fprintf(stderr, "cloudsim: --scenario and --certs are required\n");
        return 2;
    }
    CloudSim sim;
    QString error;
    if (!sim.loadScenarioFile(parser.value(scenario), &error)) {
        std::fprintf(stderr, "cloudsim: %s\n", qPrintable(error));
        return 2;
    }
    // The observer captures both by reference, so they live in the scope of main and not inside
    // the if block.
    QFile logFile;
    QMutex logMutex;
    if (parser.isSet(log)) {
        logFile.setFileName(parser.value(log));
        if (!logFile.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
            std::fprintf(stderr, "cloudsim: cannot open %s\n", qPrintable(parser.value(log)));
            return 2;
        }
        sim.setObserver([&](const CloudSimRequest& r) {
            // One line is written under the lock, so calls from different threads cannot mix their
            // text.
            QMutexLocker lock(&logMutex);
            QTextStream out(&logFile);
            out << r.timeMs << ' ' << r.method << ' ' << r.path << " bytes " << r.body.size()
                << (r.flagged ? " flagged" : "") << " connection " << r.connection << '\n';
            // Flushed after each request, so the log can be followed while the simulator is still
            // running.
            out.flush();
        });
    }
    CloudSim::Options options;
    options.certDir = parser.value(certs);
    options.plainHttp = parser.isSet(plain);
    // Without --port the text is "0", which asks for a free port; text that is not a number also
    // converts to 0.
    options.port = static_cast<quint16>(parser.value(port).toUInt());
    if (!sim.start(options))
        return 1;
    std::printf("%u\n", sim.port());
    // Output to a pipe is usually buffered in blocks, so without the flush a parent process
    // waiting for the port would see nothing while the event loop runs.
    std::fflush(stdout);
    return app.exec();
}
