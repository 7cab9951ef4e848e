// camera-simulator --config F.json --directory F [--port N]
// Serves the configured cameras on 127.0.0.1, adds their lines to the
// directory file and prints "ready <port>". SIGTERM or SIGINT removes the
// lines and ends it.
#include "camerasimulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Socket pair that carries a signal into the Qt event loop: the handler writes to end 0, and the
// notifier in main watches end 1.
int g_signalFds[2] = {-1, -1};

// Restricted to write(), which is async-signal-safe; Qt calls are not allowed in a signal handler.
void onSignal(int)
{
    const char c = 1;
    (void)!::write(g_signalFds[0], &c, 1);
}
} // namespace

// Returns 2 for missing options or a bad configuration and 1 when the socket pair or the start
// fails.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Simulated cameras on 127.0.0.1"));
    parser.addHelpOption();
    QCommandLineOption config(QStringLiteral("config"), QStringLiteral("Camera configuration (JSON)."),
                              QStringLiteral("file"));
    QCommandLineOption directory(QStringLiteral("directory"), QStringLiteral("UID directory file to keep."),
                                 QStringLiteral("file"));
    QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port to listen on (default: any free)."),
                            QStringLiteral("port"), QStringLiteral("0"));
    parser.addOption(config);
    parser.addOption(directory);
    parser.addOption(port);
    parser.process(app);
    if (!parser.isSet(config) || !parser.isSet(directory)) {
        std::fprintf(stderr, "camera-simulator: --config and --directory are required\n");
        return 2;
    }
    // Has to exist before the handlers are installed, as they write to it.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalFds) != 0)
        return 1;
    struct sigaction sa{};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    CameraSimulator sim;
    QString error;
    if (!sim.loadConfig(parser.value(config), &error)) {
        std::fprintf(stderr, "camera-simulator: %s\n", qPrintable(error));
        return 2;
    }
    // toInt gives 0 for text that is no number, which means any free port.
    if (!sim.start(parser.value(directory), &error, parser.value(port).toInt())) {
        std::fprintf(stderr, "camera-simulator: %s\n", qPrintable(error));
        return 1;
    }
    // A signal that came during start has left its byte in the socket, so the notifier fires once
    // exec runs and the program still ends in order.
    QSocketNotifier notifier(g_signalFds[1], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
        // Takes the byte out, otherwise the notifier would fire again.
        char c;
        (void)!::read(g_signalFds[1], &c, 1);
        app.quit();
    });
    std::printf("ready %d\n", sim.port());
    for (const QString& uid : sim.uids())
        std::printf("camera %s\n", qPrintable(uid));
    // Output to a pipe is fully buffered, so without the flush a waiting parent process would not
    // see the ready line.
    std::fflush(stdout);
    const int rc = app.exec();
    // Reached after quit, outside any signal handler, so the ordinary cleanup can run here.
    sim.stop();
    return rc;
}
