// bench_lan_add: ten simulated LAN cameras (127.0.0.10 up) added in one go
// by the device hub, once with prompt answers and once with every answer
// 100 ms late. For each run:
//   worker  per camera, the three GETs through the adder's thread, from one
//           applied outcome to the next (the first from the call);
//   curl    the same three URLs per camera in one curl process: curl's own
//           transfer time and the process's wall time;
//   GUI     the longest gap between two turns of the GUI thread's event
//           loop while the add runs, beside the sum of the cameras' times.
// Prints p50 and max per camera, in ms.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "cloudfixture.h"
#include "device/deviceobject.h"
#include "device/landevicelist.h"
#include "lanfixture.h"
#include "records/devicelistmodel.h"
#include "records/devicemessage.h"
#include "shell/configuremanager.h"
#include "shell/enumnamespace.h"
#include "shell/requestframe.h"
#include "wifibroadcast.h"

namespace {

// Cameras per run. The size of the simulated LAN, the answers waited for, the exact number of
// devices required and the number of curl processes all follow from it.
constexpr int kCameras = 10;

struct Figures
{
    double p50 = 0;
    double max = 0;
};

// Takes a copy because sorting would lose the order of the runs. For an even count p50 is the
// upper middle value: with ten entries it is index 5, the sixth smallest. No entries give zeros.
Figures figures(std::vector<double> ms)
{
    Figures f;
    if (ms.empty())
        return f;
    std::sort(ms.begin(), ms.end());
    f.p50 = ms[ms.size() / 2];
    f.max = ms.back();
    return f;
}

// Keeps the event loop turning while it waits, so the hub's signals and timers are delivered on
// this thread. The condition is tested before the time limit, so one that already holds returns
// true without handling any event.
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

// Camera index 0 gives BENCHLAN000000000001, the number padded to twelve digits. The same text
// names the camera when it is created and when its faults are set.
QString uidOf(int i)
{
    return QStringLiteral("BENCHLAN%1").arg(i + 1, 12, 10, QLatin1Char('0'));
}

// The three URLs the hub asks of camera i, as curl gets them.
QStringList urlsOf(int i)
{
    ConfigureManager* config = ConfigureManager::instance();
    const QHostAddress address(ocltest::LanFixture::address(i));
    const QString json = QStringLiteral("{\"UIDInfo\":{\"AuthKey\":\"\"}}");
    QUrl info = RequestFrame::deviceRequestUrl(toInt(OclEnum::DeviceQuestUrl::eGetDeviceInfoList), address);
    QUrl features = RequestFrame::deviceRequestUrl(toInt(OclEnum::DeviceQuestUrl::eGetDeviceFeatures), address);
    QUrl auth = RequestFrame::deviceRequestUrl(toInt(OclEnum::DeviceQuestUrl::eGetDeviceInfo), address, json);
    // The ports come from the configuration: the first and third request share the HTTP port, the
    // features request has its own.
    info.setPort(config->cameraHttpPort());
    features.setPort(config->cameraFeaturesPort());
    auth.setPort(config->cameraHttpPort());
    // Fully encoded, since curl would read bare braces in a URL as a pattern to expand.
    return {info.toString(QUrl::FullyEncoded), features.toString(QUrl::FullyEncoded),
            auth.toString(QUrl::FullyEncoded)};
}

// The result of one addAll call, times in ms. The vectors are appended to and longestGap only
// grows, so each run needs a fresh one.
struct Run
{
    std::vector<double> worker;
    std::vector<double> curlTransfer;
    std::vector<double> curlWall;
    double total = 0;
    double longestGap = 0;
    int added = 0;
};

// Finds the cameras, times their adding, then fetches the same URLs with curl once the add is
// over, so the two do not compete. On false the run may be partly filled and is not fit for
// printing.
bool addAll(Run* run)
{
    DeviceObject hub;
    hub.createInit();
    // The spy is in place before the search starts, so that no early answer goes uncounted.
    QSignalSpy answers(hub.wifiBroadcast(), &WifiBroadcast::signalSendOneIp);
    hub.startFindLanDevice();
    // This counts answers, not cameras: one that answers twice counts twice. The device count is
    // therefore checked separately below.
    if (!waitFor([&] { return answers.count() >= kCameras; }, 10000))
        return false;
    // The condition never holds, so this simply runs the event loop for about 150 ms more, and its
    // false result is expected.
    waitFor([] { return false; }, 150);
    hub.stopFindLanDevice();
    if (hub.lanDeviceList()->devices().size() != kCameras)
        return false;
    hub.lanDeviceList()->setAllIsSelect(true);

    QElapsedTimer clock;
    std::vector<double> applied;
    // Each model reset is taken as one applied outcome. Connected only after the search, so resets
    // during the search are not counted.
    QObject::connect(hub.deviceListModel(), &QAbstractItemModel::modelReset,
                     [&] { applied.push_back(clock.nsecsElapsed() / 1e6); });
    bool finished = false;
    QObject::connect(&hub, &DeviceObject::signalAddDeviceFinished, [&](const QVariantList& r) {
        finished = true;
        run->added = r.value(1).toInt();
    });
    double last = 0;
    // A zero interval fires once the loop has dealt with its pending events, so the time between
    // two timeouts is how long other work held the GUI thread.
    QTimer turn;
    turn.setTimerType(Qt::PreciseTimer);
    turn.setInterval(0);
    QObject::connect(&turn, &QTimer::timeout, [&] {
        const double now = clock.nsecsElapsed() / 1e6;
        // With last starting at 0, the first gap also covers the addDeviceToLanList call itself.
        run->longestGap = std::max(run->longestGap, now - last);
        last = now;
    });
    // Started before the timer and the add, because the reset times, the gaps and the total are
    // all read from this clock.
    clock.start();
    turn.start();
    hub.addDeviceToLanList();
    if (!waitFor([&] { return finished; }, 120000))
        return false;
    turn.stop();
    run->total = clock.nsecsElapsed() / 1e6;
    // Turns times since the call into times per camera: resets at 12, 20 and 31 ms give 12, 8 and
    // 11.
    double previous = 0;
    for (double t : applied) {
        run->worker.push_back(t - previous);
        previous = t;
    }

    for (int i = 0; i < kCameras; ++i) {
        QProcess curl;
        // curl prints each transfer's total time in seconds and turns the backslash-n into a line
        // break itself.
        QStringList args{"-s", "--max-time", "10", "-w", "%{time_total}\\n"};
        // An -o covers one URL only, so each gets its own; otherwise a response body would land
        // among the times on standard output.
        for (const QString& url : urlsOf(i))
            args << "-o"
                 << "/dev/null" << url;
        QElapsedTimer wall;
        wall.start();
        curl.start(QStringLiteral("curl"), args);
        if (!curl.waitForFinished(60000) || curl.exitCode() != 0)
            return false;
        run->curlWall.push_back(wall.nsecsElapsed() / 1e6);
        double transfer = 0;
        // The output ends in a line break, so the last piece of the split is empty and skipped.
        // Lines of 0.101, 0.102 and 0.100 add up to 303 ms.
        for (const QByteArray& line : curl.readAllStandardOutput().split('\n'))
            if (!line.trimmed().isEmpty())
                transfer += line.trimmed().toDouble() * 1000.0;
        run->curlTransfer.push_back(transfer);
    }
    return true;
}

void print(const char* title, const Run& run)
{
    const Figures w = figures(run.worker);
    const Figures ct = figures(run.curlTransfer);
    const Figures cw = figures(run.curlWall);
    // The differences add up to the time of the last reset, so this sum cannot exceed the run's
    // total.
    double sum = 0;
    for (double t : run.worker)
        sum += t;
    std::printf("%s\n", title);
    std::printf("  %-52s %8.1f %8.1f   (N=%zu)\n", "worker: three GETs per camera", w.p50, w.max, run.worker.size());
    std::printf("  %-52s %8.1f %8.1f\n", "curl, same URLs: transfer time per camera", ct.p50, ct.max);
    std::printf("  %-52s %8.1f %8.1f\n", "curl, same URLs: process wall time per camera", cw.p50, cw.max);
    std::printf("  %-52s %8.2f\n", "ratio worker / curl transfer (p50)", ct.p50 > 0 ? w.p50 / ct.p50 : 0.0);
    std::printf("  add of %d (%d added): %.1f ms; sum of per-camera times %.1f ms; longest GUI gap %.1f ms\n", kCameras,
                run.added, run.total, sum, run.longestGap);
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // The program's info lines (one per request and camera) would drown the figures.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type != QtDebugMsg && type != QtInfoMsg)
            std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    QThreadPool::globalInstance()->setMaxThreadCount(2048);
    QTemporaryDir certs;
    QTemporaryDir config;
    // Settings stored under this variable's folder stay out of the user's own and go when main
    // returns. It is set before the fixtures and the hub exist.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    // A folder given from outside is used as it is; otherwise certificates are made in one that
    // lasts until main returns.
    if (qEnvironmentVariableIsEmpty("OCL_TEST_CERTS")) {
        QProcess make;
        make.start(QStringLiteral("sh"),
                   {QStringLiteral(OCL_SOURCE_DIR "/sim/cloud/make-test-certs.sh"), certs.path()});
        if (!make.waitForFinished(120000) || make.exitCode() != 0) {
            std::fprintf(stderr, "bench_lan_add: cannot make the test certificates\n");
            return 1;
        }
        qputenv("OCL_TEST_CERTS", certs.path().toUtf8());
    }

    // The LAN cameras start first because the cloud fixture's settings below need their platform
    // keys.
    ocltest::LanFixture lan;
    QVector<CameraConfig> cameras;
    for (int i = 0; i < kCameras; ++i)
        cameras << ocltest::LanFixture::camera(uidOf(i), QStringLiteral("bench-pw"), QStringLiteral("JA-C5"),
                                               QStringLiteral("00:11:22:33:44:%1").arg(i, 2, 10, QLatin1Char('0')));
    if (!lan.start(cameras)) {
        std::fprintf(stderr, "bench_lan_add: the LAN cameras did not start\n");
        return 1;
    }
    CloudFixture cloud;
    CloudFixture::Settings settings;
    settings.deviceWebUserKey = ocltest::LanFixture::defaultUserKey();
    settings.extraKeys = lan.platformKeys();
    if (!cloud.start(CloudSim::Options(), settings)) {
        std::fprintf(stderr, "bench_lan_add: the program folder could not be set up\n");
        return 1;
    }

    std::printf("%-54s %8s %8s\n", "adding 10 LAN cameras (ms)", "p50", "max");
    for (int delay : {0, 100}) {
        LanFaults faults;
        // The three answers are delayed alike. At 100 ms each, curl's sequential transfers come to
        // at least about 300 ms per camera.
        faults.infoList.delayMs = faults.features.delayMs = faults.jsonConf.delayMs = delay;
        for (int i = 0; i < kCameras; ++i)
            lan.setFaults(uidOf(i), faults);
        Run run;
        if (!addAll(&run)) {
            std::fprintf(stderr, "bench_lan_add: the add with %d ms answers failed\n", delay);
            return 1;
        }
        // Kept in a variable because constData points into it while print runs.
        const QByteArray title = QStringLiteral("answers %1 ms late").arg(delay).toUtf8();
        print(title.constData(), run);
    }
    return 0;
}
