// cloudsim --scenario <file> --certs <dir> [--clips <dir>] [--alarm-pictures <dir>] [--cameras <camera config>]
//          [--mqtt <host:port>] [--port N] [--log <file>]
// Serves the scenario on 127.0.0.1 and prints the port on standard output.
// The scenario's "routes" are canned answers; its "accounts" section is
// served by the account and device routes, --cameras gives the first account
// one camera per camera of a camera-simulator configuration, and --mqtt
// gives every camera that broker. Its "cloudEvents" are served by the cloud
// event routes, and --clips serves a cloudclips folder as the events' media.
// Its "alarms" are served by the alarm routes, with the pictures of
// --alarm-pictures. Its "ownAccounts" sign in with a phone number or e-mail
// address through the own-account routes.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QTextStream>

#include <cstdio>

#include "alarmroutes.h"
#include "cloudeventroutes.h"
#include "cloudsim.h"
#include "cloudsimaccounts.h"
#include "deviceroutes.h"
#include "mediaroutes.h"
#include "ownaccountroutes.h"

namespace {

// *out is written only on success, and *error only on failure, as a message main() prints after
// its own prefix. A file whose top level is a valid JSON array fails too; the parser text in the
// brackets then reports no error, because the syntax was fine.
bool readObject(const QString& path, QJsonObject* out, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1").arg(path);
        return false;
    }
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &parse);
    if (!doc.isObject()) {
        *error = QStringLiteral("%1: not a JSON object (%2)").arg(path, parse.errorString());
        return false;
    }
    *out = doc.object();
    return true;
}

} // namespace

// Everything is loaded first, then the routes are installed, and only then does the simulator
// start, so the first request already meets complete data. The exit code is 2 for a bad command
// line or an input that cannot be used, 1 when the simulator does not start, and otherwise that of
// the event loop.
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
    const QCommandLineOption cameras(
        QStringLiteral("cameras"),
        QStringLiteral("Camera-simulator configuration: its cameras join the first account."), QStringLiteral("file"));
    const QCommandLineOption mqtt(QStringLiteral("mqtt"),
                                  QStringLiteral("MQTT broker of every camera without one of its own."),
                                  QStringLiteral("host:port"));
    const QCommandLineOption clips(QStringLiteral("clips"), QStringLiteral("Folder made by cloudclips: the media."),
                                   QStringLiteral("dir"));
    const QCommandLineOption alarmPictures(QStringLiteral("alarm-pictures"),
                                           QStringLiteral("Folder of the alarm messages' pictures."),
                                           QStringLiteral("dir"));
    parser.addOptions({scenario, certs, port, log, plain, cameras, mqtt, clips, alarmPictures});
    parser.process(app);

    // --certs may be left out only together with --plain; nothing stands in for --scenario.
    if (!parser.isSet(scenario) || (!parser.isSet(certs) && !parser.isSet(plain))) {
        std::fprintf(stderr, "cloudsim: --scenario and --certs are required\n");
        return 2;
    }
    CloudSimAccounts accounts; // these outlive the routes: the simulator goes first
    DeviceRoutes devices(&accounts);
    MediaRoutes media;
    CloudEventRoutes events(&accounts, &media);
    AlarmRoutes alarms(&accounts);
    OwnAccountRoutes ownAccounts(&accounts);
    CloudSim sim;
    QString error;
    QJsonObject scenarioObject;
    QJsonObject cameraConfig;
    const bool withCameras = parser.isSet(cameras);
    // The chain stops at the first failure, so error holds the message of the step that failed.
    // applyCameraConfig() comes after accounts.load() because the cameras join an account that the
    // scenario has to bring first.
    if (!readObject(parser.value(scenario), &scenarioObject, &error) || !sim.loadScenario(scenarioObject, &error)
        || !accounts.load(scenarioObject, &error)
        || (withCameras
            && (!readObject(parser.value(cameras), &cameraConfig, &error)
                || !accounts.applyCameraConfig(cameraConfig, &error)))) {
        std::fprintf(stderr, "cloudsim: %s\n", qPrintable(error));
        return 2;
    }
    // MediaRoutes::install() registers one route per file it already knows, so load() has to run
    // before it.
    if (parser.isSet(clips)) {
        if (!media.load(parser.value(clips), &error)) {
            std::fprintf(stderr, "cloudsim: %s\n", qPrintable(error));
            return 2;
        }
        media.install(sim);
    }
    if (parser.isSet(alarmPictures) && !alarms.loadPictures(parser.value(alarmPictures))) {
        std::fprintf(stderr, "cloudsim: cannot read %s\n", qPrintable(parser.value(alarmPictures)));
        return 2;
    }
    // OwnAccountRoutes::load() looks up an entry's shared "account" in accounts, so
    // accounts.load() above must have succeeded by now.
    if (!events.load(scenarioObject, &error) || !alarms.load(scenarioObject, &error)
        || !ownAccounts.load(scenarioObject, &error)) {
        std::fprintf(stderr, "cloudsim: %s\n", qPrintable(error));
        return 2;
    }
    // These routes need account records, which come from "accounts" or --cameras. With neither,
    // the scenario's canned answers stand without them, and the alarm pictures can still be served
    // on their own.
    if (withCameras || scenarioObject.contains(QStringLiteral("accounts"))) {
        accounts.install(sim);
        devices.install(sim);
        events.install(sim);
        alarms.install(sim);
        ownAccounts.install(sim);
    } else if (parser.isSet(alarmPictures)) {
        alarms.installPictures(sim);
    }
    if (parser.isSet(mqtt))
        devices.setDefaultBroker(parser.value(mqtt));
    // The observer below captures both by reference, and as later locals they are destroyed before
    // sim. That is why main() calls sim.stop() itself before it returns.
    QFile logFile;
    QMutex logMutex;
    if (parser.isSet(log)) {
        logFile.setFileName(parser.value(log));
        if (!logFile.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
            std::fprintf(stderr, "cloudsim: cannot open %s\n", qPrintable(parser.value(log)));
            return 2;
        }
        // A line looks like "1200 POST /v3/am/pcLogin bytes 143 flagged connection 2". The lock
        // keeps lines whole if requests are observed on more than one thread.
        sim.setObserver([&](const CloudSimRequest& r) {
            QMutexLocker lock(&logMutex);
            QTextStream out(&logFile);
            out << r.timeMs << ' ' << r.method << ' ' << r.path << " bytes " << r.body.size()
                << (r.flagged ? " flagged" : "") << " connection " << r.connection << '\n';
            // Pushes the line out to the file at once, so a reader can follow the log while the
            // simulator runs.
            out.flush();
        });
    }
    CloudSim::Options options;
    options.certDir = parser.value(certs);
    options.plainHttp = parser.isSet(plain);
    // A port text that is not a number becomes 0 here, the same as the default, which asks for any
    // free port.
    options.port = static_cast<quint16>(parser.value(port).toUInt());
    if (!sim.start(options))
        return 1;
    // The port is known only after start(). The flush matters when standard output is a pipe: the
    // text would otherwise sit in the buffer during app.exec(), and a parent process waiting for
    // the port would wait on.
    std::printf("%u\n", sim.port());
    std::fflush(stdout);
    const int code = app.exec();
    sim.stop();
    return code;
}
