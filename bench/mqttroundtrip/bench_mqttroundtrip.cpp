// bench_mqttroundtrip: N round trips on one TLS broker (mosquitto on
// loopback), in one run:
//   model   setDetectionAlarm with one command: the model publishes through
//           the MQTT client, the camera responder answers, the record is
//           updated and the operation's success reaches mqttResponse;
//   paho    two bare Paho async clients doing the same QoS 1 request and
//           reply;
//   six     setDetectionAlarm with all six commands, end to end.
// Prints p50 and p99 of each and the model/paho ratio.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <mqtt/async_client.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <vector>

#include "cloudfixture.h"
#include "device/devicemanagermodel.h"
#include "device/mqttclient.h"
#include "mosquittofixture.h"
#include "mqttcameraresponder.h"
#include "records/devicelistmodel.h"
#include "records/devicemessage.h"
#include "records/devicetreeitem.h"
#include "shell/configuremanager.h"

namespace {

constexpr int kRounds = 200;
// Rounds run ahead of the counted ones and left out of the figures, so that first-use costs do not
// weigh on the percentiles.
constexpr int kWarmUp = 20;
const QString kUid = QStringLiteral("BENCH000000000000001");

struct Figures
{
    double p50 = 0;
    double p99 = 0;
};

// Takes a copy and sorts it, then picks by index without interpolation. For 200 samples p50 is
// index 100 and p99 index 198, the second largest; for 50 samples 49.5 is cut to 49, so p99 is
// simply the largest. No samples give zeros.
Figures figures(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    Figures f;
    if (ms.empty())
        return f;
    f.p50 = ms[ms.size() / 2];
    f.p99 = ms[std::min(ms.size() - 1, static_cast<size_t>(ms.size() * 0.99))];
    return f;
}

// Polls `done` while handling this thread's events, which the model's signals need in order to
// arrive. processEvents() returns as soon as nothing is pending, so the loop adds no sleep of its
// own to a measured round. The condition is checked before the clock, so a result that is already
// there counts even with no time left.
bool waitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// One model operation: from the call to its final answer.
std::vector<double> modelRounds(DeviceManagerModel& model, int rounds, bool sixCommands)
{
    std::vector<double> out;
    QString doneType;
    QVariant doneData;
    // Other operations may answer through the same signal, so the type is checked. `doneType`
    // doubles as the flag that the answer has come, which is why each round clears it before
    // making its call.
    QObject::connect(&model, &DeviceManagerModel::mqttResponse, &model,
                     [&](QString type, QVariant data) {
                         if (type == QLatin1String("SetDetectionAlarm")) {
                             doneType = type;
                             doneData = data;
                         }
                     });
    for (int i = 0; i < rounds + kWarmUp; ++i) {
        doneType.clear();
        // Alternates between 0 and 1 so that each round asks for something other than the one
        // before. With six commands, round 0 sends 0, 0, 1, 1, 1, 1 and round 1 sends 1, 1, 2, 2,
        // 2, 2.
        const int v = i % 2;
        QElapsedTimer timer;
        timer.start();
        if (sixCommands)
            model.setDetectionAlarm(kUid, v, v, 1 + v, 1 + v, 1 + v, 1 + v);
        else
            model.setDetectionAlarm(kUid, -1, v);
        // An answer that reports failure ends the set just as a timeout does. The empty result
        // tells main() to print no table, since a failed operation's time would not be comparable.
        if (!waitFor([&] { return !doneType.isEmpty(); }, 5000) || !doneData.toBool()) {
            std::fprintf(stderr, "bench_mqttroundtrip: operation %d got no success\n", i);
            return {};
        }
        if (i >= kWarmUp)
            out.push_back(timer.nsecsElapsed() / 1e6);
    }
    QObject::disconnect(&model, &DeviceManagerModel::mqttResponse, &model, nullptr);
    return out;
}

// Two bare Paho clients: the "computer" publishes a request and waits for
// the "camera"'s reply.
std::vector<double> pahoRounds(const MosquittoFixture& broker, const QString& caFile, const QString& user,
                               const QString& password, int rounds)
{
    std::vector<double> out;
    const std::string uri = "ssl://" + broker.url().toStdString();
    // The same TLS checks for both clients: the broker's certificate must be signed by the test
    // CA. Only the login differs between the two.
    auto options = [&](const QString& name, const QString& pass) {
        mqtt::ssl_options ssl;
        ssl.set_trust_store(caFile.toStdString());
        ssl.set_enable_server_cert_auth(true);
        ssl.set_verify(true);
        mqtt::connect_options o;
        o.set_user_name(name.toStdString());
        o.set_password(pass.toStdString());
        o.set_ssl(ssl);
        o.set_clean_session(true);
        return o;
    };
    try {
        mqtt::async_client computer(uri, "bench-computer", mqtt::create_options(MQTTVERSION_3_1_1));
        mqtt::async_client camera(uri, "bench-camera", mqtt::create_options(MQTTVERSION_3_1_1));
        computer.connect(options(user, password))->wait_for(std::chrono::seconds(10));
        camera.connect(options(QStringLiteral("camsim"), QStringLiteral("camsim")))->wait_for(std::chrono::seconds(10));
        std::mutex mutex;
        std::condition_variable cv;
        int replies = 0;
        // Runs on the camera client's own Paho thread. The returned token is not waited for,
        // because blocking inside the callback would hold up the thread that has to complete the
        // delivery. The payload goes back unchanged.
        camera.set_message_callback([&](mqtt::const_message_ptr msg) {
            camera.publish("bench/reply", msg->get_payload(), 1, false);
        });
        computer.set_message_callback([&](mqtt::const_message_ptr) {
            std::lock_guard<std::mutex> lock(mutex);
            ++replies;
            cv.notify_all();
        });
        // Both subscriptions follow the installing of the callbacks, so a message cannot come in
        // before there is something to receive it, and they precede the first publish.
        camera.subscribe("bench/request", 1)->wait_for(std::chrono::seconds(5));
        computer.subscribe("bench/reply", 1)->wait_for(std::chrono::seconds(5));
        const std::string payload = R"({"cmd_type":"request","cmd":66436,"value":1})";
        for (int i = 0; i < rounds + kWarmUp; ++i) {
            QElapsedTimer timer;
            timer.start();
            computer.publish("bench/request", payload, 1, false);
            std::unique_lock<std::mutex> lock(mutex);
            // `replies` runs on through the warm-up, so round i waits for a total of i + 1. The
            // predicate is tested under the mutex before sleeping, so a reply that arrives between
            // the publish and the lock is not missed.
            if (!cv.wait_for(lock, std::chrono::seconds(5), [&] { return replies == i + 1; })) {
                std::fprintf(stderr, "bench_mqttroundtrip: bare round %d got no reply\n", i);
                return {};
            }
            if (i >= kWarmUp)
                out.push_back(timer.nsecsElapsed() / 1e6);
        }
        computer.disconnect()->wait_for(std::chrono::seconds(5));
        camera.disconnect()->wait_for(std::chrono::seconds(5));
    } catch (const mqtt::exception& e) {
        std::fprintf(stderr, "bench_mqttroundtrip: bare clients failed: %s\n", e.what());
        return {};
    }
    return out;
}

} // namespace

// Sets up certificates, cloud simulator, broker and camera responder in that order, since each
// later step uses something from an earlier one. It then measures the model, next the bare
// clients, and prints the table once all three sets are complete.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // The program's info lines (one per command and answer) would drown the figures.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type != QtDebugMsg && type != QtInfoMsg)
            std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    QThreadPool::globalInstance()->setMaxThreadCount(2048);
    QTemporaryDir certs;
    // A ready folder of certificates named in the environment is used as it is. Otherwise a script
    // makes them in the temporary folder, which lives until main() returns, and the variable is
    // set so that code looking there finds them.
    if (qEnvironmentVariableIsEmpty("OCL_TEST_CERTS")) {
        QProcess make;
        make.start(QStringLiteral("sh"), {QStringLiteral(OCL_SOURCE_DIR "/sim/cloud/make-test-certs.sh"), certs.path()});
        if (!make.waitForFinished(120000) || make.exitCode() != 0) {
            std::fprintf(stderr, "bench_mqttroundtrip: cannot make the test certificates\n");
            return 1;
        }
        qputenv("OCL_TEST_CERTS", certs.path().toUtf8());
    }
    const QString caFile = QDir(MosquittoFixture::certDir()).filePath(QStringLiteral("ca.crt"));

    CloudFixture cloud;
    if (!cloud.startWithAccount()) {
        std::fprintf(stderr, "bench_mqttroundtrip: the cloud simulator did not start\n");
        return 1;
    }
    ConfigureManager::instance()->setUserId(CloudFixture::kTestUserId);
    ConfigureManager::instance()->setLoginToken(CloudFixture::kTestToken);
    // The login of the model's side at the broker, registered below with the account's token as
    // password. The bare "computer" client uses the same one, so both measurements go through the
    // same kind of account.
    const QString user = QStringLiteral("pc") + CloudFixture::kTestUserId;

    MosquittoFixture broker;
    broker.addUser(user, CloudFixture::kTestToken);
    if (!broker.start() || !MosquittoFixture::installCa(cloud.folder(), caFile)) {
        std::fprintf(stderr, "bench_mqttroundtrip: the broker did not start\n");
        return 1;
    }
    MqttCameraResponder responder;
    MqttCameraResponder::Options responderOptions;
    responderOptions.port = broker.port();
    responderOptions.caFile = caFile;
    if (!responder.start(responderOptions, {kUid})) {
        std::fprintf(stderr, "bench_mqttroundtrip: the camera responder did not connect\n");
        return 1;
    }

    // One account camera in the tree, copied into the model, routed to the broker.
    DeviceListModel tree;
    auto* node = new DeviceTreeItem(tree.onLineBranch());
    DeviceMessage record;
    record.uid = kUid.toLatin1();
    record.networkMode = 0;
    record.isOnLine = true;
    node->setDeviceMessage(&record);
    node->setDeviceName(QStringLiteral("bench camera"));
    tree.onLineBranch()->appendChild(node);
    // Declared outside the block below, which ends the model's life before the bare clients run;
    // its client is thus no longer at work during their rounds.
    std::vector<double> model1, model6;
    {
        DeviceManagerModel model;
        model.setDeviceListModel(&tree);
        model.slotRefreshDeviceListModel(0);
        QJsonObject entry{{QStringLiteral("device_id"), kUid},
                          {QStringLiteral("cluster_id"), QStringLiteral("0")},
                          {QStringLiteral("url"), broker.url()}};
        // Hands the model its device list by emitting the signal directly. The entry ties the
        // camera's id to the broker's address, and the wait below lasts until the model's client
        // counts that one route, so connecting is not part of any round.
        emit model.signalSetDeviceList(QJsonArray{entry});
        if (!waitFor([&] { return model.mqttClientForTest()->routeCount() == 1; }, 15000)) {
            std::fprintf(stderr, "bench_mqttroundtrip: the model's client did not connect\n");
            return 1;
        }
        model1 = modelRounds(model, kRounds, false);
        // A quarter of the rounds, 50, after the same warm-up of 20.
        model6 = modelRounds(model, kRounds / 4, true);
    }
    const std::vector<double> bare = pahoRounds(broker, caFile, user, CloudFixture::kTestToken, kRounds);
    responder.stop();
    if (model1.empty() || model6.empty() || bare.empty())
        return 1;

    const Figures m = figures(model1);
    const Figures p = figures(bare);
    const Figures s = figures(model6);
    std::printf("%-44s %8s %8s\n", "round trip (ms), after warm-up", "p50", "p99");
    std::printf("%-44s %8.1f %8.1f   (N=%zu)\n", "model: one command, record and answer", m.p50, m.p99, model1.size());
    std::printf("%-44s %8.1f %8.1f   (N=%zu)\n", "bare Paho pair: QoS 1 request and reply", p.p50, p.p99, bare.size());
    // The ratio of the two percentiles, not a percentile of ratios, as rounds of the two sets do
    // not pair up. A p50 of 6.0 ms against 2.4 ms gives 2.50; a zero divisor prints 0.00.
    std::printf("%-44s %8.2f %8.2f\n", "ratio model / bare", p.p50 > 0 ? m.p50 / p.p50 : 0.0,
                p.p99 > 0 ? m.p99 / p.p99 : 0.0);
    std::printf("%-44s %8.1f %8.1f   (N=%zu)\n", "model: six-command setDetectionAlarm", s.p50, s.p99, model6.size());
    return 0;
}
