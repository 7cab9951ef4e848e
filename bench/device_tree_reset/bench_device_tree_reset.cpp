// bench_device_tree_reset: the account's 200 cameras (20 list pages of 10;
// every fifth one with two lenses) come from the cloud simulator through the
// device hub's refresh, which rebuilds the device tree once per page. The
// device list page shows the tree in an X window; beside it, in the same run,
// a bare ListView in a window of its own is given the same rows after each
// rebuild. Twice: the first refresh makes the nodes, the second updates them.
// For each rebuild, the GUI thread's time:
//   nodes  from the reset's begin to its end: the hub makes or updates the
//          page's nodes, and what binds a node's childList reacts inside
//   page   from the model reset to the end of the event that carried it (the
//          hub's page handling, the tree and the page's delegates), plus the
//          page window's next frame;
//   bare   setting the bare list's rows, plus its window's next frame.
// Prints p50 and max per rebuild and the sums, in ms.

#include <atomic>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <tuple>
#include <vector>

#include "account/loginobj.h"
#include "app/pagestylemanager.h"
#include "app/qmlregistration.h"
#include "cloud/cloudobj.h"
#include "cloudfixture.h"
#include "device/deviceobject.h"
#include "ocltestmain.h"
#include "pageengine.h"
#include "preview/previewobject.h"
#include "records/devicelistmodel.h"
#include "records/devicetreeitem.h"
#include "shell/configuremanager.h"
#include "shell/dispatchobj.h"
#include "shell/informationnotifier.h"

namespace {

constexpr int kCameras = 200;

const char kBareList[] = R"(
import QtQuick 2.15
ListView {
    width: 264; height: 900
    model: rows
    delegate: Text { width: ListView.view.width; height: 30; text: display; verticalAlignment: Text.AlignVCenter }
}
)";

double nowMs(const QElapsedTimer& clock)
{
    return clock.nsecsElapsed() / 1e6;
}

// Times every event the GUI thread delivers from its event loop (the
// outermost delivery only) and hands it to the watcher; other threads'
// events pass untimed.
class TimedApplication : public QApplication
{
public:
    using QApplication::QApplication;
    std::function<void(QObject*, QEvent::Type, double startMs, double endMs)> watcher;
    QElapsedTimer clock;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        if (depth > 0 || !watcher || !clock.isValid())
            return deliver(receiver, event);
        const QEvent::Type type = event->type();
        const double start = nowMs(clock);
        const bool result = deliver(receiver, event);
        watcher(receiver, type, start, nowMs(clock));
        return result;
    }

private:
    bool deliver(QObject* receiver, QEvent* event)
    {
        ++depth;
        const bool result = QApplication::notify(receiver, event);
        --depth;
        return result;
    }
    int depth = 0; // GUI thread only
};

struct Rebuild
{
    double treeMade = -1;  // from the reset's begin to its end
    double pageSync = -1;  // from the reset to the end of its event
    double pageFrame = -1; // the page window's next frame
    double bareSync = -1;
    double bareFrame = -1;
};

struct Figures
{
    double p50 = 0;
    double max = 0;
    double sum = 0;
};

Figures figures(std::vector<double> ms)
{
    Figures f;
    if (ms.empty())
        return f;
    std::sort(ms.begin(), ms.end());
    f.p50 = ms[ms.size() / 2];
    f.max = ms.back();
    for (double t : ms)
        f.sum += t;
    return f;
}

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

QJsonArray accountCameras()
{
    QJsonArray own;
    for (int i = 0; i < kCameras; ++i) {
        const QString uid = QStringLiteral("BENCHACC%1").arg(i + 1, 12, 10, QLatin1Char('0'));
        own << CloudSimAccounts::cameraEntry(uid, QStringLiteral("摄像头 %1").arg(i + 1), QStringLiteral("bench-pw"),
                                             i % 5 == 4 ? 2 : 1);
    }
    return own;
}

// The rows the tree shows, in order: branches, cameras and lenses.
QStringList treeRows(DeviceListModel* tree)
{
    QStringList rows;
    std::function<void(DeviceTreeItem*)> add = [&](DeviceTreeItem* item) {
        rows << item->deviceName();
        for (int i = 0; i < item->childCount(); ++i)
            add(item->child(i));
    };
    add(tree->onLineBranch());
    add(tree->lanBranch());
    return rows;
}

void print(const char* title, const std::vector<Rebuild>& rebuilds)
{
    std::vector<double> treeMade, pageSync, pageTotal, bareSync, bareTotal;
    for (const Rebuild& r : rebuilds) {
        treeMade.push_back(r.treeMade);
        pageSync.push_back(r.pageSync);
        pageTotal.push_back(r.pageSync + std::max(0.0, r.pageFrame));
        bareSync.push_back(r.bareSync);
        bareTotal.push_back(r.bareSync + std::max(0.0, r.bareFrame));
    }
    const Figures tm = figures(treeMade);
    const Figures ps = figures(pageSync), pt = figures(pageTotal), bs = figures(bareSync), bt = figures(bareTotal);
    std::printf("%s: %zu rebuilds\n", title, rebuilds.size());
    std::printf("  %-56s %8.2f %8.2f %9.1f\n", "reset begun to ended: nodes made, childList views inside", tm.p50,
                tm.max, tm.sum);
    std::printf("  %-56s %8.2f %8.2f %9.1f\n", "DeviceListPage: reset to end of its event", ps.p50, ps.max, ps.sum);
    std::printf("  %-56s %8.2f %8.2f %9.1f\n", "DeviceListPage: the same plus the next frame", pt.p50, pt.max, pt.sum);
    std::printf("  %-56s %8.2f %8.2f %9.1f\n", "bare ListView, same rows: setting them", bs.p50, bs.max, bs.sum);
    std::printf("  %-56s %8.2f %8.2f %9.1f\n", "bare ListView, same rows: plus the next frame", bt.p50, bt.max, bt.sum);
    std::printf("  %-56s %8.2f\n", "ratio page / bare (sums with frames)", bt.sum > 0 ? pt.sum / bt.sum : 0.0);
    std::printf("  %-56s", "per rebuild, page with frame:");
    for (double t : pageTotal)
        std::printf(" %.1f", t);
    std::printf("\n");
}

} // namespace

int main(int argc, char* argv[])
{
    // Every frame on the GUI thread, so that the frame is part of its time.
    qputenv("QSG_RENDER_LOOP", "basic");
    qputenv("QT_QPA_PLATFORM", "xcb");
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    TimedApplication app(argc, argv);
    // The program's info lines (several per camera and page) would drown the figures.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type != QtDebugMsg && type != QtInfoMsg)
            std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    QThreadPool::globalInstance()->setMaxThreadCount(2048);
    QTemporaryDir certs;
    if (qEnvironmentVariableIsEmpty("OCL_TEST_CERTS")) {
        QProcess make;
        make.start(QStringLiteral("sh"),
                   {QStringLiteral(OCL_SOURCE_DIR "/sim/cloud/make-test-certs.sh"), certs.path()});
        if (!make.waitForFinished(120000) || make.exitCode() != 0) {
            std::fprintf(stderr, "bench_device_tree_reset: cannot make the test certificates\n");
            return 1;
        }
        qputenv("OCL_TEST_CERTS", certs.path().toUtf8());
    }

    // The program's QML types; the program folder is the cloud fixture's.
    ocltest::prepareProcess();
    registerOclQmlTypes();
    CloudFixture cloud;
    if (!cloud.startWithAccount()) {
        std::fprintf(stderr, "bench_device_tree_reset: the cloud simulator did not start\n");
        return 1;
    }
    ConfigureManager::instance()->createAppDirs();
    cloud.accounts().setCameras(CloudFixture::kTestUserName, accountCameras());

    QQmlEngine engine;
    DispatchObj::Factory factory;
    factory.preview = [] { return new PreviewObject; };
    factory.device = [] { return new DeviceObject; };
    factory.login = [] { return new LoginObj; };
    factory.cloud = [] { return new CloudObj; };
    factory.pageStyle = [&engine] {
        auto* styles = new PageStyleManager;
        styles->setTargetContext(engine.rootContext());
        return styles;
    };
    auto* hub = new DispatchObj(factory);
    hub->createObjects();
    hub->bindObjects();
    ocltest::setUpPageEngine(&engine, hub);
    hub->afterPageLoadInit();
    DeviceObject* device = hub->deviceObj();
    DeviceListModel* tree = device->deviceListModel();

    std::vector<Rebuild> rebuilds;
    double resetAt = -1; // a reset of the tree inside the event now delivered
    // Connected before any view: runs first when the reset ends.
    double treeMadeMs = -1;
    QObject::connect(tree, &QAbstractItemModel::modelReset, [&] {
        if (resetAt >= 0)
            treeMadeMs = nowMs(app.clock) - resetAt;
    });

    // The two windows side by side, each with its list.
    QQuickWindow pageWindow;
    QQuickWindow bareWindow;
    QQmlComponent pageComponent(&engine, QUrl(QStringLiteral("qrc:/Component/DeviceManager/DeviceListPage.qml")));
    QStringListModel bareRows;
    QQmlContext bareContext(engine.rootContext());
    bareContext.setContextProperty(QStringLiteral("rows"), &bareRows);
    QQmlComponent bareComponent(&engine);
    bareComponent.setData(kBareList, QUrl());
    auto* page = qobject_cast<QQuickItem*>(pageComponent.create());
    auto* bare = qobject_cast<QQuickItem*>(bareComponent.create(&bareContext));
    if (!page || !bare) {
        std::fprintf(stderr, "bench_device_tree_reset: %s%s\n", qPrintable(pageComponent.errorString()),
                     qPrintable(bareComponent.errorString()));
        return 1;
    }
    for (auto [window, item, x] : {std::make_tuple(&pageWindow, page, 0), std::make_tuple(&bareWindow, bare, 300)}) {
        item->setParentItem(window->contentItem());
        item->setSize(QSizeF(264, 900));
        window->setGeometry(x, 0, 264, 900);
        window->show();
    }
    if (!waitFor([&] { return pageWindow.isExposed() && bareWindow.isExposed(); }, 10000)) {
        std::fprintf(stderr, "bench_device_tree_reset: the windows were not shown\n");
        return 1;
    }

    bool pageFramePending = false;
    bool bareFramePending = false;
    // A window's frame was drawn in the event now delivered; set on the render thread.
    std::atomic<bool> pageFramed{false};
    std::atomic<bool> bareFramed{false};
    QObject::connect(tree, &QAbstractItemModel::modelAboutToBeReset, [&] {
        // One rebuild per event: a second reset in it belongs to the first.
        if (resetAt < 0)
            resetAt = nowMs(app.clock);
    });
    app.watcher = [&](QObject* receiver, QEvent::Type type, double start, double end) {
        if (resetAt >= 0) {
            pageFramed = false;
            bareFramed = false;
            const bool inThisEvent = resetAt >= start;
            const double at = resetAt;
            resetAt = -1;
            // A reset outside the event loop (the sign-in's, from main) is not a page's.
            if (!inThisEvent)
                return;
            rebuilds.emplace_back();
            rebuilds.back().treeMade = treeMadeMs;
            rebuilds.back().pageSync = end - at;
            pageFramePending = true;
            // The bare list gets the same rows in an event of its own.
            const size_t index = rebuilds.size() - 1;
            QTimer::singleShot(0, bare, [&, index] {
                const QStringList rows = treeRows(tree);
                const double t = nowMs(app.clock);
                // A reset of the bare list's model, as the tree's is.
                bareRows.setStringList(rows);
                rebuilds[index].bareSync = nowMs(app.clock) - t;
                bareFramePending = true;
            });
            return;
        }
        // The event in which a window drew its frame.
        if (pageFramed && pageFramePending && !rebuilds.empty()) {
            rebuilds.back().pageFrame = end - start;
            pageFramePending = false;
        }
        if (bareFramed && bareFramePending && !rebuilds.empty()) {
            rebuilds.back().bareFrame = end - start;
            bareFramePending = false;
        }
        pageFramed = false;
        bareFramed = false;
    };
    QObject::connect(&pageWindow, &QQuickWindow::frameSwapped, [&] { pageFramed = true; });
    QObject::connect(&bareWindow, &QQuickWindow::frameSwapped, [&] { bareFramed = true; });
    bool finished = false;
    QObject::connect(device, &DeviceObject::signalAccountListRefreshFinished, [&] { finished = true; });

    std::printf("%-58s %8s %8s %9s\n", "device tree rebuilds, GUI thread (ms)", "p50", "max", "sum");
    for (int round = 0; round < 2; ++round) {
        rebuilds.clear();
        finished = false;
        app.clock.start();
        QElapsedTimer wall;
        wall.start();
        if (round == 0) {
            ConfigureManager::instance()->setLoginToken(CloudFixture::kTestToken);
            ConfigureManager::instance()->setUserId(CloudFixture::kTestUserId);
            InformationNotifier::instance()->setIsLogin(true);
        } else {
            device->slotHandleRequestDeviceList();
        }
        if (!waitFor([&] { return finished; }, 120000)) {
            std::fprintf(stderr, "bench_device_tree_reset: the refresh did not end\n");
            return 1;
        }
        const double refreshMs = wall.nsecsElapsed() / 1e6;
        // The last frames.
        waitFor([&] { return !pageFramePending && !bareFramePending; }, 5000);
        if (tree->onLineBranch()->childCount() != kCameras) {
            std::fprintf(stderr, "bench_device_tree_reset: %d cameras in the tree, not %d\n",
                         tree->onLineBranch()->childCount(), kCameras);
            return 1;
        }
        print(round == 0 ? "first refresh (nodes made)" : "second refresh (nodes updated)", rebuilds);
        std::printf("  %-56s %8.1f\n", "refresh, first request to its end (wall)", refreshMs);
    }
    app.watcher = nullptr;
    delete page;
    delete bare;
    hub->appAboutToQuit();
    delete hub;
    return 0;
}
