// The main video page with the program's own hub, in an X window (xcb,
// Mesa), on cameras of the camera simulator in a process of its own: nine
// one-lens cameras, detailed 1920x1080 H.264 at 25 fps. Three tables, each
// figure beside its comparison measured in this process on the same cameras:
//   1. first picture: deviceObj.playDevice to the first frame swapped after
//      the cell's VideoItem presented its first picture, 1 and 9 cameras,
//      beside the bare session and a wall without page;
//   2. page switch with nine live tiles: pager "2" and back, "1画面" and back,
//      beside hiding and showing the nine tiles directly on a wall;
//   3. CPU with nine live tiles: pictures shown per cell, the CPU ratio
//      against ffmpeg, the GUI thread's share and the render time, beside
//      the live path's nine streams without page.
//
//   bench_videopage [rounds, default 20] [seconds of the CPU rows, default 30]
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "account/loginobj.h"
#include "app/pagestylemanager.h"
#include "app/qmlregistration.h"
#include "app/qmlwidget.h"
#include "arrivaltap.h"
#include "cameraprocess.h"
#include "cloud/cloudobj.h"
#include "cpumeter.h"
#include "device/deviceobject.h"
#include "live/display/capturescreen.h"
#include "live/display/rendertask.h"
#include "live/display/videoitem.h"
#include "live/display/yuvprovider.h"
#include "live/session/decodetask.h"
#include "live/wall/videolistmodel.h"
#include "livestream.h"
#include "p2papi.h"
#include "p2ptestcontrol.h"
#include "pagewatch.h"
#include "preview/previewobject.h"
#include "records/devicelistmodel.h"
#include "records/devicetreeitem.h"
#include "records/videooperatemessage.h"
#include "sessionfixture.h"
#include "shell/configuremanager.h"
#include "shell/dispatchobj.h"
#include "shell/shellcontext.h"
#include "wallbench.h"

using videopage::HostWindow;
using videopage::msNow;
using videopage::WatchSurface;
using wallbench::TileWatch;

namespace {

constexpr int kCameras = 9;
constexpr int kFps = 25;
constexpr int kGop = 30;
// Multiplied before dividing: 1000 * 30 / 25 = 1200 ms. A decoder that joins a stream between two
// key frames waits up to this long for a picture it can start from, so the first-picture times
// have to be read against it.
constexpr int kKeyFrameMs = 1000 * kGop / kFps;
// The limit for one wait. In the timed rounds a tile that exceeds it is entered as -1 and counted
// as missed, and the bench goes on.
constexpr int kWaitMs = 15000;
constexpr int kSwitchRounds = 5;
constexpr int kWarmUpMs = 2000;
// Set once in main() before the first table; the print functions write here, while errors go to
// stderr.
FILE* g_out = stdout;
pid_t g_guiThread = 0;

void quiet(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        std::fprintf(stderr, "%s\n", qPrintable(text));
}

// qWait() runs the event loop, so queued events and timers of the GUI thread are handled between
// two checks.
bool waitFor(const std::function<bool()>& done, int ms)
{
    const double until = msNow() + ms;
    while (!done() && msNow() < until)
        QTest::qWait(1);
    return done();
}

// Misses (negative) and NaN are dropped first; NaN would also break the order that sort() needs.
// The rank is ceil(p * n) - 1: of 20 values p50 is the 10th smallest and p95 the 19th; of 5 values
// p95 is the largest. Nothing left gives NaN.
double percentile(std::vector<double> v, double p)
{
    v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return x < 0 || std::isnan(x); }), v.end());
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    const size_t i = size_t(std::ceil(p * double(v.size()))) - (p > 0 ? 1 : 0);
    return v[std::min(i, v.size() - 1)];
}

// Leaves out the same values as percentile(), so misses do not pull the mean down: {4, -1, 6}
// gives 5.
double mean(const std::vector<double>& v)
{
    double sum = 0;
    int n = 0;
    for (double x : v)
        if (x >= 0 && !std::isnan(x)) {
            sum += x;
            ++n;
        }
    return n ? sum / n : NAN;
}

// "p50 / p95 (n)" of the values that were seen; misses are counted.
QString p50p95(const std::vector<double>& v, int decimals = 0)
{
    // {210, -1, 250} gives "210 / 250 (n=2), 1 missed".
    int misses = 0;
    for (double x : v)
        misses += x < 0 || std::isnan(x) ? 1 : 0;
    QString text =
        QStringLiteral("%1 / %2").arg(percentile(v, 0.5), 0, 'f', decimals).arg(percentile(v, 0.95), 0, 'f', decimals);
    text += QStringLiteral(" (n=%1)").arg(int(v.size()) - misses);
    if (misses)
        text += QStringLiteral(", %1 missed").arg(misses);
    return text;
}

std::vector<double> toVector(const QList<qint64>& values, double scale = 1)
{
    std::vector<double> out;
    for (qint64 v : values)
        out.push_back(v < 0 ? -1 : double(v) * scale);
    return out;
}

// Every item below the root, depth first.
void collect(QQuickItem* item, QList<QQuickItem*>* out)
{
    // Parents come before their children, so findItem() meets the outer match first. childItems()
    // is the visual tree, not the QObject one.
    out->append(item);
    for (QQuickItem* child : item->childItems())
        collect(child, out);
}

QQuickItem* findItem(QQuickItem* root, const QString& name)
{
    QList<QQuickItem*> all;
    if (root)
        collect(root, &all);
    // isVisible() is also false for an item inside a hidden parent, so a button of a page or menu
    // that is not showing is not found.
    for (QQuickItem* item : all)
        if (item->objectName() == name && item->isVisible())
            return item;
    return nullptr;
}

// The longest gap between the GUI thread's turns at a 1 ms timer over ms.
double longestStall(int ms)
{
    // Runs a nested event loop for ms, so the page keeps working meanwhile. A gap between two
    // ticks is time the thread spent on something else: ticks at 1, 2 and 42 ms give a stall of
    // 40.
    QEventLoop loop;
    QTimer tick;
    // The default timer type may shift ticks to save wake-ups, which would look like stalls.
    tick.setTimerType(Qt::PreciseTimer);
    double last = msNow();
    double longest = 0;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const double now = msNow();
        longest = std::max(longest, now - last);
        last = now;
    });
    tick.start(1);
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
    // The last gap has no tick to close it, so it is measured against the end.
    longest = std::max(longest, msNow() - last);
    return longest;
}

// The page with the program's hub in its window.
class Page
{
public:
    // Builds the window, the hub and then the page, in that order, because the page looks names up
    // in the hub while it loads. On failure it returns false with the reason in *error, and main()
    // ends.
    bool start(const QString& folder, QString* error)
    {
        m_host.setWindowTitle(QStringLiteral("bench_videopage"));
        auto* layout = new QVBoxLayout(&m_host);
        layout->setContentsMargins(0, 0, 0, 0);
        // The host is the widget's parent and deletes it, so m_view is a plain pointer.
        m_view = new QmlWidget(&m_host);
        layout->addWidget(m_view);
        ShellContext::setQmlEngine(m_view->engine());
        // The application's objects, as its factory makes them.
        DispatchObj::Factory factory;
        factory.preview = [] { return new PreviewObject; };
        factory.device = [] { return new DeviceObject; };
        factory.login = [] { return new LoginObj; };
        factory.cloud = [] { return new CloudObj; };
        factory.pageStyle = [] { return new PageStyleManager; };
        m_hub = std::make_unique<DispatchObj>(factory);
        m_hub->createObjects();
        m_hub->bindObjects();
        QQmlEngine* engine = m_view->engine();
        engine->addImportPath(QStringLiteral("qrc:/"));
        // Names the page uses must be in the context before setSource(), which evaluates the
        // bindings. The engine takes ownership of the image provider.
        engine->rootContext()->setContextProperty(QStringLiteral("DispatchManager"), m_hub.get());
        engine->addImageProvider(QStringLiteral("captureScreen"), new CaptureScreen);
        const QString qml = QDir(folder).filePath(QStringLiteral("videopage.qml"));
        QFile file(qml);
        if (!file.open(QIODevice::WriteOnly)
            || file.write("import QtQuick 2.15\nimport Component.VideoPage 1.0\nMainVideoPage {}\n") < 0) {
            *error = QStringLiteral("cannot write %1").arg(qml);
            return false;
        }
        // Closing flushes the text, so the engine reads a complete file.
        file.close();
        m_view->setResizeMode(QQuickWidget::SizeRootObjectToView);
        m_view->setSource(QUrl::fromLocalFile(qml));
        // Collected before the root object is tested, so a failed load can name its causes.
        for (const QQmlError& e : m_view->errors())
            *error += e.toString() + QLatin1Char(' ');
        if (!m_view->rootObject()) {
            *error = QStringLiteral("the page did not load: ") + *error;
            return false;
        }
        m_hub->afterPageLoadInit();
        // Hooked up before show(), so the first frames are seen as well.
        m_host.watchScene(m_view->quickWindow());
        // As the application sizes its window: three quarters of the screen.
        const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
        // Integer arithmetic: 1920x1040 gives 1440x780.
        m_host.resize(3 * avail.width() / 4, 3 * avail.height() / 4);
        m_host.show();
        if (!QTest::qWaitForWindowExposed(&m_host, 5000)) {
            *error = QStringLiteral("the window was not exposed");
            return false;
        }
        // The measuring functions use wall() without a test, so a missing one has to end the run
        // here.
        if (!wall()) {
            *error = QStringLiteral("the preview controller has no LAN wall");
            return false;
        }
        return true;
    }

    void stop()
    {
        // The page is unloaded before the hub is destroyed because its bindings use the hub.
        // Deferred deletions are delivered by hand in between, instead of waiting for a return to
        // the event loop.
        if (m_hub)
            m_hub->appAboutToQuit();
        if (m_view)
            m_view->setSource(QUrl());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_hub.reset();
        ShellContext::setQmlEngine(nullptr);
    }

    // A LAN camera in the device tree, as the LAN list adds it.
    DeviceTreeItem* addCamera(const DeviceMessage& record)
    {
        DeviceTreeItem* branch = m_hub->deviceObj()->deviceListModel()->lanBranch();
        auto* node = new DeviceTreeItem(branch);
        node->setDeviceName(record.deviceName);
        node->setDeviceMessage(&record);
        branch->appendChild(node);
        return node;
    }

    DispatchObj* hub() const { return m_hub.get(); }
    VideoListModel* wall() const { return m_hub->previewObj()->lanVideoListModel(); }
    QQuickItem* root() const { return m_view->rootObject(); }
    QmlWidget* view() const { return m_view; }
    HostWindow& host() { return m_host; }
    QSize size() const { return m_host.size(); }

    // The watch in front of the cell of the tile (its VideoItem shows the
    // tile's render task); made on first use.
    WatchSurface* surfaceOf(VideoOperateMessage* tile)
    {
        if (!tile || !tile->task())
            return nullptr;
        QList<QQuickItem*> all;
        // Only cells below the visible LAN page are searched; a cell belongs to the tile when both
        // hold the same task object.
        collect(findItem(root(), QStringLiteral("lanDynamicPage")), &all);
        for (QQuickItem* item : all) {
            auto* video = qobject_cast<VideoItem*>(item);
            if (!video || video->task() != tile->task())
                continue;
            // A cell without a surface cannot be watched yet; shownAfter() then reports -1 and a
            // later call tries again.
            auto* provider = qobject_cast<YuvProvider*>(video->yuvProvider());
            if (!provider || !provider->videoSurface())
                return nullptr;
            // An existing watch is kept, since a new one would stack a second layer and lose the
            // times recorded so far.
            if (auto* watch = dynamic_cast<WatchSurface*>(provider->videoSurface()))
                return watch;
            // The watch gets the real surface and takes its place at the provider, so it sees
            // pictures from this call on.
            auto* watch = new WatchSurface(provider->videoSurface(), video);
            provider->setVideoSurface(watch);
            return watch;
        }
        return nullptr;
    }

    // When the tile's cell first presented a picture at or after t, and the
    // first frame swapped after that; -1 while not seen.
    struct Shown
    {
        double presented = -1;
        double swapped = -1;
    };
    Shown shownAfter(VideoOperateMessage* tile, double t)
    {
        Shown s;
        // Times are on the msNow() clock, like t. The swap is looked up from the presentation on,
        // so a frame swapped between t and the picture does not count.
        WatchSurface* watch = surfaceOf(tile);
        if (!watch)
            return s;
        s.presented = watch->firstAfter(t);
        if (s.presented >= 0)
            s.swapped = m_host.swapAfterRenderAfter(s.presented);
        return s;
    }

    // Clicks the visible item of that name (below `within`, when named) at its centre; the GUI time of
    // the click in ms, or -1 when there is no such item.
    double click(const QString& name, const QString& within = QString())
    {
        // With an unknown `within` the scope is null, findItem() returns null and the click
        // reports -1, which the tables count as missed.
        QQuickItem* scope = within.isEmpty() ? root() : findItem(root(), within);
        QQuickItem* item = findItem(scope, name);
        if (!item)
            return -1;
        const QPoint p = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        // Moving there first and handling the events keeps the hover effects out of the timed
        // click.
        QTest::mouseMove(m_view, p);
        QCoreApplication::processEvents();
        const double t = msNow();
        // Press and release are delivered within this call, so the handlers they trigger directly
        // have run when the clock is read again.
        QTest::mouseClick(m_view, Qt::LeftButton, Qt::NoModifier, p);
        return msNow() - t;
    }

private:
    HostWindow m_host;
    QmlWidget* m_view = nullptr;
    std::unique_ptr<DispatchObj> m_hub;
};

struct Bench
{
    Page page;
    wallbench::CameraProcess sim;
    // lenses[i], nodes[i] and tile i + 1 belong to one camera. The unique_ptr keeps a record at a
    // fixed address while the vector grows, which matters because walls and nodes are handed plain
    // pointers.
    std::vector<std::unique_ptr<DeviceMessage>> lenses;
    std::vector<DeviceTreeItem*> nodes;
    QString folder;
    int rounds = 20;
    int cpuSeconds = 30;
};

bool closedAtCameras()
{
    return ocltest::CameraSimFixture::clientClosed(5000);
}

void closePage(Bench& b)
{
    // The cameras should see the old sessions closed before the next round, or its start times
    // would include the tail of this one.
    b.page.wall()->closeAllPlayingVideo(false);
    closedAtCameras();
    QTest::qWait(20);
}

// Plays camera i into tile i + 1 of the page as a click on the cell and the
// device list's double-click do.
void playIntoTile(Bench& b, int i)
{
    // playDevice() names no tile, so the tile has to be selected first. selectVideoItem() counts
    // from 1 where tileAt() counts from 0: camera 0 goes to tileAt(0) through number 1.
    b.page.wall()->selectVideoItem(i + 1);
    b.page.hub()->deviceObj()->playDevice(b.nodes[size_t(i)]);
}

// ---- 1. first picture ---------------------------------------------------------

struct FirstPicture
{
    // One entry per camera and round, -1 for a miss. A column that a row cannot measure stays
    // empty and prints as "-".
    std::vector<double> stream, atRender, presented, swapped;
    std::vector<double> allNine; // per round: first playDevice to the last tile's swap
};

FirstPicture pageFirstPicture(Bench& b, int count)
{
    FirstPicture f;
    VideoListModel* wall = b.page.wall();
    for (int round = 0; round < b.rounds; ++round) {
        std::vector<std::unique_ptr<TileWatch>> watches;
        std::vector<double> starts;
        // Each tile has its own start time, taken right before its camera is played, so the calls
        // for the tiles before it do not count. Its TileWatch is started before the play call and
        // told to follow after it.
        for (int i = 0; i < count; ++i) {
            watches.push_back(std::make_unique<TileWatch>(wall->tileAt(i)));
            watches.back()->start();
            starts.push_back(msNow());
            playIntoTile(b, i);
            watches.back()->follow();
        }
        auto shown = [&](int i) { return b.page.shownAfter(wall->tileAt(i), starts[size_t(i)]); };
        // The result is not used: when the time is up, tiles without a swapped picture go in as -1
        // below.
        waitFor(
            [&] {
                for (int i = 0; i < count; ++i)
                    if (shown(i).swapped < 0)
                        return false;
                return true;
            },
            kWaitMs);
        double last = -1;
        bool all = true;
        for (int i = 0; i < count; ++i) {
            const Page::Shown s = shown(i);
            const double t0 = starts[size_t(i)];
            f.stream.push_back(double(watches[size_t(i)]->streamMs()));
            f.atRender.push_back(double(watches[size_t(i)]->pictureMs()));
            f.presented.push_back(s.presented < 0 ? -1 : s.presented - t0);
            f.swapped.push_back(s.swapped < 0 ? -1 : s.swapped - t0);
            all = all && s.swapped >= 0;
            last = std::max(last, s.swapped);
        }
        // Measured from the first start, so it includes the play calls of all tiles: starts at 0,
        // 3, ..., 24 ms and a last swap at 1400 give 1400. One missing tile makes the round a
        // miss.
        f.allNine.push_back(all ? last - starts.front() : -1);
        watches.clear();
        closePage(b);
    }
    return f;
}

// bench_wall_first_picture's bare session: a session, a render task and a
// tile wired by hand; doTask to the first picture at the render task.
FirstPicture bareFirstPicture(Bench& b)
{
    FirstPicture f;
    for (int round = 0; round < b.rounds; ++round) {
        auto bare = std::make_unique<wallbench::BareSession>(b.lenses[0].get());
        TileWatch& watch = bare->watch();
        wallbench::waitAll({&watch}, true, kWaitMs);
        f.stream.push_back(double(watch.streamMs()));
        f.atRender.push_back(double(watch.pictureMs()));
        // The session has to be gone before the wait, as its end is what closes the connection at
        // the camera.
        bare.reset();
        closedAtCameras();
    }
    return f;
}

// bench_wall_first_picture's wall rows: a wall without page, playVideo to
// the first picture at each tile's render task.
FirstPicture wallFirstPicture(Bench& b, int count)
{
    FirstPicture f;
    for (int round = 0; round < b.rounds; ++round) {
        // A new wall per round, so no tile starts with state from an earlier picture.
        VideoListModel wall;
        wall.createItem(9);
        QList<TileWatch*> watches;
        for (int i = 0; i < count; ++i)
            watches.append(new TileWatch(wall.tileAt(i)));
        for (int i = 0; i < count; ++i) {
            wall.selectVideoItem(i + 1);
            watches[i]->start();
            wall.playVideo(b.lenses[size_t(i)].get());
            watches[i]->follow();
        }
        wallbench::waitAll(watches, true, kWaitMs);
        for (TileWatch* w : watches) {
            f.stream.push_back(double(w->streamMs()));
            f.atRender.push_back(double(w->pictureMs()));
        }
        // The watches refer to the wall's tiles, so they go before the tiles are closed.
        qDeleteAll(watches);
        wall.closeAllPlayingVideo(true);
        closedAtCameras();
        QTest::qWait(10);
    }
    return f;
}

void printFirstPicture(Bench& b)
{
    std::fprintf(g_out, "\n1. First picture, ms, p50 / p95 over %d rounds (key frame every %d ms)\n", b.rounds,
                 kKeyFrameMs);
    std::fprintf(g_out, "%-34s | %-22s | %-22s | %-22s | %-22s\n", "", "stream start", "picture at render task",
                 "presented by VideoItem", "frame swapped");
    auto row = [](const char* what, const FirstPicture& f) {
        auto cell = [](const std::vector<double>& v) { return v.empty() ? QStringLiteral("-") : p50p95(v); };
        std::fprintf(g_out, "%-34s | %-22s | %-22s | %-22s | %-22s\n", what, qPrintable(cell(f.stream)),
                     qPrintable(cell(f.atRender)), qPrintable(cell(f.presented)), qPrintable(cell(f.swapped)));
        std::fflush(g_out);
    };
    // Index 2 is the layout with nine tiles, and 200 ms let the page build the cells that
    // surfaceOf() looks for.
    b.page.wall()->switchPageIndex(2);
    QTest::qWait(200);
    const FirstPicture page1 = pageFirstPicture(b, 1);
    row("page, 1 camera (playDevice)", page1);
    const FirstPicture page9 = pageFirstPicture(b, kCameras);
    row("page, 9 cameras (each tile)", page9);
    std::fprintf(g_out, "%-34s | %-22s | %-22s | %-22s | %-22s\n", "page, 9 cameras (all nine)", "-", "-", "-",
                 qPrintable(p50p95(page9.allNine)));
    row("bare session (doTask)", bareFirstPicture(b));
    row("wall, 1 camera (playVideo)", wallFirstPicture(b, 1));
    row("wall, 9 cameras (playVideo)", wallFirstPicture(b, kCameras));
    std::fprintf(g_out, "key-frame interval: %d frames at %d fps = %d ms\n", kGop, kFps, kKeyFrameMs);
    std::fflush(g_out);
}

// ---- 2. page switch -----------------------------------------------------------

struct Switch
{
    std::vector<double> awayClick, awayStall, backClick, backStall, streams, atRender, swapped;
};

// Nine tiles of the page play and show pictures.
bool playNine(Bench& b)
{
    // One start time for all nine: pictures presented before it, from an earlier play, do not
    // count. The result is false when a tile is still missing after kWaitMs.
    const double t = msNow();
    for (int i = 0; i < kCameras; ++i)
        playIntoTile(b, i);
    return waitFor(
        [&] {
            for (int i = 0; i < kCameras; ++i)
                if (b.page.shownAfter(b.page.wall()->tileAt(i), t).swapped < 0)
                    return false;
            return true;
        },
        kWaitMs);
}

// One switch away and back by clicks; `away` and `back` click what they need
// and return the GUI time of the click measured.
void pageSwitchRound(Bench& b, const std::function<double()>& away, const std::function<double()>& back, Switch* s)
{
    VideoListModel* wall = b.page.wall();
    std::vector<std::unique_ptr<TileWatch>> watches;
    for (int i = 0; i < kCameras; ++i)
        watches.push_back(std::make_unique<TileWatch>(wall->tileAt(i)));
    // The stall is watched for 1 s after the click, since work set off by it may go on in later
    // turns of the event loop.
    s->awayClick.push_back(away());
    s->awayStall.push_back(longestStall(1000));
    // The tiles that left the screen start their streams again on the way back.
    std::vector<bool> hidden;
    // With a tile still on screen its session stays open, so a wait for the cameras to be closed
    // could only run into its time-out. This is the case in the one-tile layout.
    bool allHidden = true;
    for (int i = 0; i < kCameras; ++i) {
        hidden.push_back(!wall->tileAt(i)->isVisible());
        allHidden = allHidden && hidden.back();
    }
    if (allHidden)
        closedAtCameras();
    for (auto& w : watches) {
        w->start();
        w->follow();
    }
    // Taken before the click, so the time until the last swap includes the click itself.
    const double t = msNow();
    s->backClick.push_back(back());
    s->backStall.push_back(longestStall(1000));
    for (auto& w : watches)
        w->follow();
    // The latest of the nine first swaps, or -1 as long as one tile has none.
    auto lastSwap = [&] {
        double last = -1;
        for (int i = 0; i < kCameras; ++i) {
            const double swapped = b.page.shownAfter(wall->tileAt(i), t).swapped;
            if (swapped < 0)
                return -1.0;
            last = std::max(last, swapped);
        }
        return last;
    };
    waitFor([&] { return lastSwap() >= 0; }, kWaitMs);
    // -1 means no hidden tile seen yet, -2 that one of them missed, and -2 sticks: 300, miss, 450
    // ends as -2 and is entered as -1, while 300, 450 gives 450. Tiles that stayed on screen are
    // skipped, as their streams did not start again.
    qint64 stream = -1;
    qint64 picture = -1;
    for (int i = 0; i < kCameras; ++i) {
        if (!hidden[size_t(i)])
            continue;
        const TileWatch& w = *watches[size_t(i)];
        stream = w.streamMs() < 0 || stream == -2 ? -2 : std::max(stream, w.streamMs());
        picture = w.pictureMs() < 0 || picture == -2 ? -2 : std::max(picture, w.pictureMs());
    }
    s->streams.push_back(stream < 0 ? -1 : double(stream));
    s->atRender.push_back(picture < 0 ? -1 : double(picture));
    const double last = lastSwap();
    s->swapped.push_back(last < 0 ? -1 : last - t);
    QTest::qWait(500);
}

// bench_wall_page_switch: hide and show nine playing tiles of a wall
// without page by calling stopNoVisiableVideo and continueNoVisiableVideo.
Switch directSwitch(Bench& b)
{
    Switch s;
    VideoListModel wall;
    wall.createItem(kCameras);
    wall.switchPageIndex(2);
    QList<TileWatch*> watches;
    for (int i = 0; i < kCameras; ++i) {
        watches.append(new TileWatch(wall.tileAt(i)));
        wall.selectVideoItem(i + 1);
        watches[i]->start();
        wall.playVideo(b.lenses[size_t(i)].get());
        watches[i]->follow();
    }
    wallbench::waitAll(watches, true, kWaitMs);
    for (int round = 0; round < kSwitchRounds; ++round) {
        // Times the nine calls alone; what they set off afterwards shows in the stall figure.
        double t = msNow();
        for (int i = 0; i < kCameras; ++i)
            wall.stopNoVisiableVideo(wall.tileAt(i));
        s.awayClick.push_back(msNow() - t);
        s.awayStall.push_back(longestStall(1000));
        // The streams should be closed before they are asked back, or the way back would measure
        // streams that were still open.
        closedAtCameras();
        QTest::qWait(20);
        // Restarts the watches before the first tile continues, so the stream times run from the
        // start of the way back.
        for (TileWatch* w : watches)
            w->start();
        t = msNow();
        for (int i = 0; i < kCameras; ++i)
            wall.continueNoVisiableVideo(wall.tileAt(i));
        s.backClick.push_back(msNow() - t);
        s.backStall.push_back(longestStall(1000));
        for (TileWatch* w : watches)
            w->follow();
        wallbench::waitAll(watches, true, kWaitMs);
        // All nine tiles count here, so 0 can be the start value. A -1 sticks: once negative,
        // later maxima are not taken.
        qint64 stream = 0;
        qint64 picture = 0;
        for (TileWatch* w : watches) {
            stream = w->streamMs() < 0 || stream < 0 ? -1 : std::max(stream, w->streamMs());
            picture = w->pictureMs() < 0 || picture < 0 ? -1 : std::max(picture, w->pictureMs());
        }
        s.streams.push_back(double(stream));
        s.atRender.push_back(double(picture));
        QTest::qWait(500);
    }
    qDeleteAll(watches);
    wall.closeAllPlayingVideo(true);
    closedAtCameras();
    return s;
}

void printPageSwitch(Bench& b)
{
    std::fprintf(g_out,
                 "\n2. Page switch with 9 live tiles (layout 9画面), p50 / p95 over %d rounds; GUI times in ms\n",
                 kSwitchRounds);
    std::fprintf(g_out, "%-26s | %-20s %-20s | %-20s %-20s | %-20s %-20s %-20s\n", "", "away: click (GUI)",
                 "longest stall, 1 s", "back: click (GUI)", "longest stall, 1 s", "all 9 streams again",
                 "all 9 at render task", "all 9 swapped");
    auto row = [](const char* what, const Switch& s) {
        auto cell = [](const std::vector<double>& v, int d) { return v.empty() ? QStringLiteral("-") : p50p95(v, d); };
        std::fprintf(g_out, "%-26s | %-20s %-20s | %-20s %-20s | %-20s %-20s %-20s\n", what,
                     qPrintable(cell(s.awayClick, 2)), qPrintable(cell(s.awayStall, 1)),
                     qPrintable(cell(s.backClick, 2)), qPrintable(cell(s.backStall, 1)), qPrintable(cell(s.streams, 0)),
                     qPrintable(cell(s.atRender, 0)), qPrintable(cell(s.swapped, 0)));
        std::fflush(g_out);
    };
    // Run first and finished before the page plays, because both use the same nine cameras.
    row("direct hide / show (wall)", directSwitch(b));

    VideoListModel* wall = b.page.wall();
    wall->switchPageIndex(2);
    QTest::qWait(200);
    // Without nine pictures the clicks have nothing to measure, so the two page rows are left out;
    // the CPU table still runs.
    if (!playNine(b)) {
        std::fprintf(g_out, "the page's nine tiles did not all show pictures within %d s\n", kWaitMs / 1000);
        closePage(b);
        return;
    }
    Switch pager;
    // Each round ends on the page it began with, so the next starts from the same state.
    for (int round = 0; round < kSwitchRounds; ++round)
        pageSwitchRound(
            b, [&] { return b.page.click(QStringLiteral("pageButton2"), QStringLiteral("lanFooterPanel")); },
            [&] { return b.page.click(QStringLiteral("pageButton1"), QStringLiteral("lanFooterPanel")); }, &pager);
    row("pager \"2\" and back", pager);
    Switch layout;
    // Only the click on the entry is timed. The 50 ms let the menu open, since findItem() skips
    // invisible entries. Entry 0 is the one-tile layout, entry 2 the one with nine tiles.
    auto choose = [&](int entry) {
        b.page.click(QStringLiteral("layoutButton"), QStringLiteral("lanFooterPanel"));
        QTest::qWait(50);
        return b.page.click(QStringLiteral("menuEntry%1").arg(entry), QStringLiteral("layoutMenu"));
    };
    for (int round = 0; round < kSwitchRounds; ++round)
        pageSwitchRound(
            b, [&] { return choose(0); }, [&] { return choose(2); }, &layout);
    row("\"1画面\" and back", layout);
    std::fprintf(
        g_out,
        "away/back click: the GUI time of the click that leaves the page (pager \"2\", layout \"1画面\") "
        "or returns (\"1\", \"9画面\"),\nwith its bindings and the tiles' stop or continue calls; the "
        "direct row times the nine calls alone; all 9 ...: from the click back\nuntil the last tile's "
        "stream started again (load state back to 0), its first picture passed the render task, and the "
        "first\nframe swapped after its cell presented a picture (\"-\" in the direct row: no page); streams and "
        "render task: of the tiles\nthat left the screen (in \"1画面\" the selected tile stays on "
        "screen and plays on).\n");
    std::fflush(g_out);
    closePage(b);
}

// ---- 3. CPU -------------------------------------------------------------------

// CPU time so far of this process's threads whose name starts with the
// prefix (the software GL driver's rasteriser threads are "llvmpipe-N").
double threadsCpuMs(const QByteArray& prefix)
{
    double sum = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // A thread can end between the listing and this read; it is skipped, as is one whose time
        // comes back as NaN.
        QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
        if (!comm.open(QIODevice::ReadOnly) || !comm.readAll().startsWith(prefix))
            continue;
        const double ms = wallbench::threadCpuMs(pid_t(tid.toInt()));
        if (!std::isnan(ms))
            sum += ms;
    }
    return sum;
}

struct Cpu
{
    // NaN means not measured: it passes through the arithmetic and makes comparisons false, so a
    // failed row cannot look like a good figure.
    double seconds = 0;
    double shownPerCell = NAN;
    double shownWorst = NAN;
    double cpuPercent = NAN;
    double cpuMsPerFrame = NAN;
    double cpuMsPerFrameNoGl = NAN; // without the GL driver's threads
    double glPercent = NAN;
    double ffmpegMsPerFrame = NAN;
    double guiPercent = NAN;
    double renderMean = NAN;
    double renderP95 = NAN;
    double framesPerSec = NAN;
};

// ffmpeg's CPU time per frame over all recordings; NaN when one fails.
double ffmpegOver(const std::vector<QString>& files, const std::vector<livepath::arrivaltap::Recorded>& recorded)
{
    // Weighted by frames: 100 frames at 2 ms and 300 at 3 ms give 1100 / 400 = 2.75 ms. files[i]
    // and recorded[i] have to describe the same stream.
    double ms = 0;
    int frames = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        const double perFrame = wallbench::ffmpegMsPerFrame(files[i], recorded[i].frames);
        // Deleted once measured, which also frees the name for the next row's recordings.
        QFile::remove(files[i]);
        if (std::isnan(perFrame))
            return NAN;
        ms += perFrame * recorded[i].frames;
        frames += recorded[i].frames;
    }
    return frames > 0 ? ms / frames : NAN;
}

std::vector<QString> startRecordings(Bench& b, const std::vector<int>& avIndexes)
{
    std::vector<QString> files;
    for (size_t i = 0; i < avIndexes.size(); ++i) {
        files.push_back(QDir(b.folder).filePath(QStringLiteral("stream-%1.h264").arg(i + 1)));
        livepath::arrivaltap::record(avIndexes[i], QFile::encodeName(files.back()).toStdString());
    }
    return files;
}

// The process's, the GUI thread's and the software GL driver's CPU time, at
// a wall-clock time.
struct CpuReading
{
    // Running totals in ms; a row is the difference of two readings. `at` is on the livepath
    // clock, the one arrival times are compared with, not on msNow().
    double process = 0;
    double gui = 0;
    double gl = 0;
    double at = 0;

    static CpuReading now()
    {
        CpuReading r;
        r.process = wallbench::processCpuMs();
        r.gui = wallbench::threadCpuMs(g_guiThread);
        r.gl = threadsCpuMs("llvmpipe");
        r.at = livepath::nowMs();
        return r;
    }
};

// The CPU columns of a row measured from a to b, over the frames received
// and recorded meanwhile.
void setCpuFigures(Cpu& c, const CpuReading& a, const CpuReading& b, int received, double shown,
                   const std::vector<QString>& files, const std::vector<livepath::arrivaltap::Recorded>& recorded)
{
    // 4500 ms of CPU over 30000 ms is 15 %; several busy threads can take the figure over 100.
    const double span = b.at - a.at;
    c.seconds = span / 1000.0;
    c.shownPerCell = shown / kCameras;
    c.cpuPercent = 100.0 * (b.process - a.process) / span;
    c.guiPercent = 100.0 * (b.gui - a.gui) / span;
    c.glPercent = 100.0 * (b.gl - a.gl) / span;
    // Without a received frame the per-frame figures stay NaN instead of dividing by zero. 6750
    // frames (nine cameras, 25 fps, 30 s) and 13500 ms give 2 ms. The driver's threads are part of
    // the process total, so the second figure subtracts them.
    if (received > 0) {
        c.cpuMsPerFrame = (b.process - a.process) / received;
        c.cpuMsPerFrameNoGl = (b.process - a.process - (b.gl - a.gl)) / received;
    }
    c.ffmpegMsPerFrame = ffmpegOver(files, recorded);
}

// bench_livepath's row: nine LiveStreams (session, render task, VideoItem,
// a surface that keeps no picture), no page.
Cpu livePathCpu(Bench& b)
{
    Cpu c;
    std::vector<std::unique_ptr<livepath::LiveStream>> streams;
    for (int i = 0; i < kCameras; ++i) {
        streams.push_back(std::make_unique<livepath::LiveStream>(QString::fromLatin1(b.lenses[size_t(i)]->uid)));
        streams.back()->start();
    }
    const bool flowing = waitFor(
        [&] {
            bool all = true;
            // isFlowing() stands first, so each stream is asked on each pass even after one said
            // no.
            for (auto& s : streams)
                all = s->isFlowing() && all;
            return all;
        },
        20000);
    if (!flowing)
        return c;
    QTest::qWait(kWarmUpMs);
    std::vector<int> av;
    for (auto& s : streams)
        av.push_back(s->avIndex());
    // Recording starts before the first reading and ends after the second, so it may hold a few
    // frames more; that does not matter, as ffmpeg's figure is per frame.
    const std::vector<QString> files = startRecordings(b, av);
    const CpuReading start = CpuReading::now();
    QTest::qWait(b.cpuSeconds * 1000);
    const CpuReading end = CpuReading::now();
    const double from = start.at;
    const double to = end.at;
    std::vector<livepath::arrivaltap::Recorded> recorded;
    for (int a : av)
        recorded.push_back(livepath::arrivaltap::endRecording(a));
    QTest::qWait(1500);
    for (auto& s : streams)
        s->stop();
    int received = 0;
    double shown = 0;
    // A start value for the minimum; with the NaN it had, std::min() would return NaN throughout.
    c.shownWorst = 1e9;
    for (auto& s : streams) {
        const livepath::StreamFigures f = s->figures(from, to);
        received += f.received;
        shown += f.shownPerSec;
        c.shownWorst = std::min(c.shownWorst, f.shownPerSec);
    }
    // The streams are stopped and destroyed before ffmpeg runs in setCpuFigures(), so live
    // decoding does not compete with it.
    streams.clear();
    closedAtCameras();
    setCpuFigures(c, start, end, received, shown, files, recorded);
    return c;
}

Cpu pageCpu(Bench& b)
{
    Cpu c;
    VideoListModel* wall = b.page.wall();
    wall->switchPageIndex(2);
    QTest::qWait(200);
    if (!playNine(b)) {
        closePage(b);
        return c;
    }
    QTest::qWait(kWarmUpMs);
    std::vector<int> av;
    for (int i = 0; i < kCameras; ++i) {
        // The av index is what the recordings and the arrival lists are keyed by. A tile without a
        // session or with a negative index ends the row, whose figures then stay NaN.
        auto* session = qobject_cast<DecodeTask*>(wall->tileAt(i)->controlTask());
        if (!session || session->lensAvIndex(0) < 0) {
            closePage(b);
            return c;
        }
        av.push_back(session->lensAvIndex(0));
        // The function keeps a plain pointer to the session, so the session has to outlive its
        // use: the page is closed after the arrivals are taken.
        livepath::arrivaltap::watch(av.back(), [session] { return session->framesInFlight(0); });
    }
    const std::vector<QString> files = startRecordings(b, av);
    const CpuReading start = CpuReading::now();
    // Two clocks: pictures, swaps and renders are looked up by msNow(), arrivals by the reading's
    // `at`. The msNow() span lies inside the CPU span.
    const double mono0 = msNow();
    QTest::qWait(b.cpuSeconds * 1000);
    const double mono1 = msNow();
    const CpuReading end = CpuReading::now();
    const double from = start.at;
    const double to = end.at;
    std::vector<livepath::arrivaltap::Recorded> recorded;
    int received = 0;
    for (int a : av) {
        recorded.push_back(livepath::arrivaltap::endRecording(a));
        // Frames that came before the first reading or from the second on are left out, so the
        // count matches the CPU time.
        for (const livepath::Arrival& arrival : livepath::arrivaltap::take(a))
            if (arrival.kind == livepath::Arrival::Frame && arrival.arriveMs >= from && arrival.arriveMs < to)
                ++received;
    }
    double shown = 0;
    c.shownWorst = 1e9;
    for (int i = 0; i < kCameras; ++i) {
        WatchSurface* watch = b.page.surfaceOf(wall->tileAt(i));
        // 750 pictures in 30 s are 25 per second. A cell without a watch counts as 0 and so
        // becomes the worst.
        const double perSec = watch ? watch->countIn(mono0, mono1) / ((mono1 - mono0) / 1000.0) : 0;
        shown += perSec;
        c.shownWorst = std::min(c.shownWorst, perSec);
    }
    const std::vector<double> renders = b.page.host().renderMsIn(mono0, mono1);
    // Closed first, so that ffmpeg runs without nine live streams beside it. The swaps can still
    // be read afterwards, as they are looked up by time.
    closePage(b);
    setCpuFigures(c, start, end, received, shown, files, recorded);
    c.renderMean = mean(renders);
    c.renderP95 = percentile(renders, 0.95);
    c.framesPerSec = b.page.host().swapsIn(mono0, mono1) / ((mono1 - mono0) / 1000.0);
    return c;
}

void printCpu(Bench& b)
{
    std::fprintf(g_out, "\n3. CPU with 9 live tiles, %d s after %d s warm-up\n", b.cpuSeconds, kWarmUpMs / 1000);
    std::fprintf(g_out, "%-32s | %-16s | %5s %5s | %-24s %-10s | %-11s | %-22s | %-8s\n", "", "shown/s per cell",
                 "CPU%", "GL%", "CPU ratio", "without GL", "GUI thread", "render ms per frame", "frames/s");
    std::fprintf(g_out, "%-32s | %-16s | %5s %5s | %-24s %-10s | %-11s | %-22s | %-8s\n", "", "avg (worst)", "", "",
                 "(client / ffmpeg ms)", "", "% of a core", "sync+render mean (p95)", "swapped");
    auto row = [](const char* what, const Cpu& c) {
        const QString shown = QStringLiteral("%1 (%2)").arg(c.shownPerCell, 0, 'f', 1).arg(c.shownWorst, 0, 'f', 1);
        const QString ratio = QStringLiteral("%1 (%2 / %3)")
                                  .arg(c.cpuMsPerFrame / c.ffmpegMsPerFrame, 0, 'f', 2)
                                  .arg(c.cpuMsPerFrame, 0, 'f', 2)
                                  .arg(c.ffmpegMsPerFrame, 0, 'f', 2);
        // The live path has no window to render, so its NaN prints as "-".
        const QString render = std::isnan(c.renderMean)
                                   ? QStringLiteral("-")
                                   : QStringLiteral("%1 (%2)").arg(c.renderMean, 0, 'f', 2).arg(c.renderP95, 0, 'f', 2);
        const QString frames =
            std::isnan(c.framesPerSec) ? QStringLiteral("-") : QString::number(c.framesPerSec, 'f', 1);
        const QString noGl = QString::number(c.cpuMsPerFrameNoGl / c.ffmpegMsPerFrame, 'f', 2);
        std::fprintf(g_out, "%-32s | %-16s | %5.0f %5.0f | %-24s %-10s | %-11s | %-22s | %-8s\n", what,
                     qPrintable(shown), c.cpuPercent, c.glPercent, qPrintable(ratio), qPrintable(noGl),
                     qPrintable(QString::number(c.guiPercent, 'f', 1)), qPrintable(render), qPrintable(frames));
        std::fflush(g_out);
    };
    // The rows run one after the other, since both need all nine cameras.
    const Cpu bare = livePathCpu(b);
    row("live path, no page (LiveStream)", bare);
    const Cpu page = pageCpu(b);
    row("main video page", page);
    std::fprintf(g_out,
                 "shown/s: pictures each cell's VideoItem presented to its surface per second (the live path's: to "
                 "its recording surface);\nCPU%%: the process's CPU time over the row in %% of one core; GL%%: of it "
                 "the software GL driver's threads (llvmpipe-N);\nCPU ratio: the process's CPU time per frame "
                 "received over ffmpeg's (-threads 1, without start-up) per frame of the same frames,\nrecorded as "
                 "they arrived; without GL: the same without the GL driver's threads; GUI thread: its CPU time over "
                 "the row\nfrom /proc/self/task/<tid>/stat; render: the page's scene sync and render on the GUI "
                 "thread (the QML host renders there,\nas in the program); frames/s: compositions of the window.\n");
    // False when either figure is NaN, so a failed row adds no line.
    if (page.guiPercent > 2 * bare.guiPercent)
        std::fprintf(g_out, "the page's GUI thread share (%.1f %%) is over twice the bare path's (%.1f %%)\n",
                     page.guiPercent, bare.guiPercent);
    std::fflush(g_out);
}

} // namespace

int main(int argc, char* argv[])
{
    // Read by the QApplication constructor, so it has to be set before that; a value from outside
    // wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    // Sound output is not measured: no sound server is asked for.
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        qputenv("PULSE_SERVER", "unix:/nonexistent/videopage-no-sound-server");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, true);
    QApplication app(argc, argv);
    // main() runs on the GUI thread, so this is the id whose CPU time CpuReading::now() reads.
    g_guiThread = wallbench::currentThreadId();
    msNow();
    QThreadPool::globalInstance()->setMaxThreadCount(2048);
    qInstallMessageHandler(quiet);

    Bench b;
    const QStringList args = app.arguments().mid(1);
    // toInt() clears ok for text such as "20x". The second argument is not parsed when the first
    // failed, so it cannot set ok back to true.
    bool ok = true;
    if (!args.isEmpty())
        b.rounds = args.at(0).toInt(&ok);
    if (ok && args.size() > 1)
        b.cpuSeconds = args.at(1).toInt(&ok);
    if (!ok || b.rounds < 1 || b.rounds > 1000 || b.cpuSeconds < 1 || b.cpuSeconds > 3600) {
        std::fprintf(stderr, "usage: bench_videopage [rounds 1-1000, default 20] [CPU seconds 1-3600, default 30]\n");
        return 2;
    }
    g_out = wallbench::figuresOnly();

    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "bench_videopage: no temporary folder\n");
        return 1;
    }
    b.folder = folder.path();
    // The program's folders (settings, logs, pictures) go into the temporary folder.
    QDir(folder.path()).mkpath(QStringLiteral("program"));
    const QString programDir = QDir(folder.path()).filePath(QStringLiteral("program"));
    ConfigureManager::setProgramDirForTest(programDir);
    ConfigureManager::instance()->loadConfigureFile(QDir(programDir).filePath(QStringLiteral("oclTools.ini")));
    registerOclQmlTypes();

    const QString directory = folder.filePath(QStringLiteral("directory.txt"));
    p2ptest_reset();
    // The simulator gets the same path below, so client and cameras share one directory file. It
    // is set before the library is initialised.
    p2ptest_set_directory_file(directory.toUtf8().constData());
    if (avInitialize(200) < 0 || IOTC_Initialize2(0) != 0) {
        std::fprintf(stderr, "bench_videopage: the P2P layer did not initialise\n");
        return 1;
    }
    QString error;
    if (!b.sim.start(folder.path(), directory, kCameras, kFps, kGop, true, &error)) {
        std::fprintf(stderr, "bench_videopage: %s\n", qPrintable(error));
        return 1;
    }
    // The order of the uids decides the order of the lenses, and the nodes follow it below, which
    // keeps the indexes in step.
    for (const QString& uid : b.sim.uids()) {
        auto lens = std::make_unique<DeviceMessage>();
        lens->uid = uid.toLatin1();
        lens->pwd = livesession::password();
        lens->deviceType = 0;
        lens->videoIndex = 0;
        lens->networkMode = 1;
        lens->deviceName = uid;
        b.lenses.push_back(std::move(lens));
    }
    if (!b.page.start(folder.path(), &error)) {
        std::fprintf(stderr, "bench_videopage: %s\n", qPrintable(error));
        return 1;
    }
    for (const auto& lens : b.lenses)
        b.nodes.push_back(b.page.addCamera(*lens));
    QTest::qWait(500);

    std::fprintf(g_out,
                 "Main video page: %d one-lens cameras, detailed 1920x1080 H.264 at %d fps, key frame every %d "
                 "frames, camera simulator in its own process;\nthe program's hub and MainVideoPage in a %dx%d "
                 "window (%s, GL: %s), LAN wall in layout 9画面\n",
                 kCameras, kFps, kGop, b.page.size().width(), b.page.size().height(),
                 qPrintable(QGuiApplication::platformName()), b.page.host().glRenderer().constData());
    std::fflush(g_out);

    // Each table closes its sessions before it returns, so the next one finds the cameras free.
    printFirstPicture(b);
    printPageSwitch(b);
    printCpu(b);

    // Client sessions end first, then the cameras. The pool's threads have to be joined before the
    // libraries are shut down, because they may still be inside calls to them.
    b.page.stop();
    b.sim.stop();
    livesession::joinPoolThreads();
    avDeInitialize();
    IOTC_DeInitialize();
    return 0;
}
