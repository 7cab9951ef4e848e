// camera-simulator --config F.json --directory F [--port N] [--mqtt host:port] [--mqtt-ca F]
//                  [--lan [--lan-search-port N] [--lan-http-port N] [--lan-features-port N]]
// Serves the configured cameras on 127.0.0.1, adds their lines to the
// directory file and prints "ready <port>". With a broker (--mqtt or the
// configuration's "mqtt") the cameras also answer their MQTT commands, once
// subscribed there. With --lan the cameras with a "lan" configuration answer
// the LAN search on 127.255.255.255 and their local HTTP routes on their own
// addresses, and "lan <search> <http> <features>" follows "ready". SIGTERM or SIGINT removes the lines and ends it.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>

#include <sys/socket.h>
#include <unistd.h>

#include "camerasimulator.h"
#include "mqttcameraresponder.h"

namespace {
// A connected socket pair: the signal handler writes to end 0, and the event loop watches end 1.
int g_signalFds[2] = {-1, -1};

void onSignal(int)
{
    // A signal handler may call only async-signal-safe functions. write() is one, Qt's functions
    // are not, so the handler just leaves a byte and the real work happens in the event loop.
    const char c = 1;
    (void)!::write(g_signalFds[0], &c, 1);
}
} // namespace

// Starts the parts in a fixed order: options, signal handling, configuration, cameras, LAN side,
// MQTT, and last the report on stdout. Returns 2 for bad options or configuration and 1 when
// something cannot be started. Once sim.start() has succeeded, each early return calls sim.stop()
// first, and a new failure path must do the same.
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
    QCommandLineOption mqtt(
        QStringLiteral("mqtt"),
        QStringLiteral("MQTT broker of the cameras (over the configuration's \"mqtt\".\"broker\")."),
        QStringLiteral("host:port"));
    QCommandLineOption mqttCa(QStringLiteral("mqtt-ca"),
                              QStringLiteral("CA file of the broker (over the configuration's \"mqtt\".\"caFile\")."),
                              QStringLiteral("file"));
    QCommandLineOption lan(QStringLiteral("lan"), QStringLiteral("Serve the LAN side of the \"lan\" cameras."));
    QCommandLineOption lanSearch(QStringLiteral("lan-search-port"),
                                 QStringLiteral("LAN search port (over the configuration's; 0: any free)."),
                                 QStringLiteral("port"));
    QCommandLineOption lanHttp(QStringLiteral("lan-http-port"),
                               QStringLiteral("LAN HTTP port (over the configuration's, default 80; 0: any free)."),
                               QStringLiteral("port"));
    QCommandLineOption lanFeatures(
        QStringLiteral("lan-features-port"),
        QStringLiteral("LAN features port (over the configuration's, default 9898; 0: any free)."),
        QStringLiteral("port"));
    parser.addOption(config);
    parser.addOption(lan);
    parser.addOption(lanSearch);
    parser.addOption(lanHttp);
    parser.addOption(lanFeatures);
    parser.addOption(directory);
    parser.addOption(port);
    parser.addOption(mqtt);
    parser.addOption(mqttCa);
    parser.process(app);
    if (!parser.isSet(config) || !parser.isSet(directory)) {
        std::fprintf(stderr, "camera-simulator: --config and --directory are required\n");
        return 2;
    }
    // Must exist before the handlers are installed, as they write to it. A signal that arrives
    // during startup leaves its byte in the socket, and the program ends as soon as the event loop
    // runs.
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
    SimulatorConfig cfg;
    QFile file(parser.value(config));
    if (!file.open(QIODevice::ReadOnly))
        error = QStringLiteral("cannot read %1").arg(file.fileName());
    else if (parseSimulatorConfig(file.readAll(), &cfg, &error))
        sim.setConfig(cfg);
    // Begins with the configuration's broker, so the command line replaces only what it gives.
    MqttSettings broker = cfg.mqtt;
    // Skipped after an earlier error, so that the first message is the one shown.
    if (error.isEmpty() && parser.isSet(mqtt))
        parseMqttBroker(parser.value(mqtt), &broker, &error);
    // A path from the command line is relative to the working directory, one from the
    // configuration to the configuration file's directory. With --config conf/a.json, a caFile of
    // "ca.pem" there means conf/ca.pem, while --mqtt-ca ca.pem means ca.pem in the working
    // directory.
    if (parser.isSet(mqttCa))
        broker.caFile = QFileInfo(parser.value(mqttCa)).absoluteFilePath();
    else if (!broker.caFile.isEmpty())
        broker.caFile = QFileInfo(file.fileName()).absoluteDir().absoluteFilePath(broker.caFile);
    // Port 0 stands for no broker at all, in which case no CA file is needed.
    if (error.isEmpty() && broker.port != 0 && broker.caFile.isEmpty())
        error = QStringLiteral("an MQTT broker needs its CA file (--mqtt-ca or \"mqtt\".\"caFile\")");
    if (!error.isEmpty()) {
        std::fprintf(stderr, "camera-simulator: %s\n", qPrintable(error));
        return 2;
    }
    if (!sim.start(parser.value(directory), &error, parser.value(port).toInt())) {
        std::fprintf(stderr, "camera-simulator: %s\n", qPrintable(error));
        return 1;
    }
    // -1 marks a port not given on the command line, which differs from 0, the request for any
    // free port.
    int lanPorts[3] = {-1, -1, -1};
    const QCommandLineOption* lanOptions[3] = {&lanSearch, &lanHttp, &lanFeatures};
    for (int i = 0; i < 3; ++i) {
        if (!parser.isSet(*lanOptions[i]))
            continue;
        bool ok = false;
        lanPorts[i] = parser.value(*lanOptions[i]).toInt(&ok);
        // Also refuses a LAN port without --lan, where it would have no effect. The cameras are
        // already running here, hence the stop before returning.
        if (!ok || lanPorts[i] < 0 || lanPorts[i] > 65535 || !parser.isSet(lan)) {
            std::fprintf(stderr, "camera-simulator: --%s needs --lan and a port 0-65535\n",
                         qPrintable(lanOptions[i]->names().first()));
            sim.stop();
            return 2;
        }
    }
    if (parser.isSet(lan) && !sim.startLan(&error, lanPorts[0], lanPorts[1], lanPorts[2])) {
        std::fprintf(stderr, "camera-simulator: %s\n", qPrintable(error));
        sim.stop();
        return 1;
    }
    // Created even without a broker, so the later isConnected() and stop() calls need no special
    // case.
    MqttCameraResponder responder;
    if (broker.port != 0) {
        MqttCameraResponder::Options options;
        options.host = broker.host;
        options.port = broker.port;
        options.caFile = broker.caFile;
        options.user = broker.user;
        options.password = broker.password;
        if (!responder.start(options, sim.uids())) {
            std::fprintf(stderr, "camera-simulator: the cameras' MQTT connection failed\n");
            sim.stop();
            return 1;
        }
        // Hands each camera's configured network values to the responder once it has started.
        for (const CameraConfig& camera : cfg.cameras)
            for (auto it = camera.mqttNetwork.begin(); it != camera.mqttNetwork.end(); ++it)
                responder.setStored(camera.uid, it.key(), it.value());
    }
    // Turns the handler's byte into an ordinary event, so quit() is called from the event loop and
    // not from within a signal handler.
    QSocketNotifier notifier(g_signalFds[1], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
        char c;
        (void)!::read(g_signalFds[1], &c, 1);
        app.quit();
    });
    // Printed only after every requested part has started, so a program that waits for this line
    // can connect at once. The port is the one in use, which matters when 0 was asked for.
    std::printf("ready %d\n", sim.port());
    if (parser.isSet(lan))
        std::printf("lan %u %u %u\n", sim.lanSearchPort(), sim.lanHttpPort(), sim.lanFeaturesPort());
    for (const QString& uid : sim.uids())
        std::printf("camera %s\n", qPrintable(uid));
    if (responder.isConnected())
        std::printf("mqtt %s:%u\n", qPrintable(broker.host), broker.port);
    // Output to a pipe is buffered in blocks. Without the flush the lines would stay in the buffer
    // while the event loop runs, and a waiting parent would not see them.
    std::fflush(stdout);
    const int rc = app.exec();
    // The MQTT side ends first, while the cameras it answers for are still there.
    responder.stop();
    sim.stop();
    return rc;
}
