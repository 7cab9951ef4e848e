// The playback time line painting a full day on GL: a 1200 px item whose
// task is a real PlayBackTask, given 1440 recordings of 40 s (one a minute)
// and 1000 mixed alarm markers. At each wheel-step zoom: the visible
// elements and scene-graph nodes, updatePaintNode over 200 hover repaints,
// the scene graph's sync+render per frame, a pan step (the move handler with
// its draw-data update) and the frame intervals of a 2 s drag. Beside them,
// in the same process and window: empty lists, 255 recordings, and the full
// day through a subclass that draws one geometry node per colour.
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHash>
#include <QMutex>
#include <QQuickView>
#include <QSGFlatColorMaterial>
#include <QSGGeometryNode>
#include <QTest>
#include <QThreadPool>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numeric>
#include <vector>

#include "playback/customtimeline.h"
#include "playback/playbacktask.h"

namespace {

constexpr int kWidth = 1200;
constexpr int kHeight = 120;
constexpr int kHoverRepaints = 200;
constexpr int kPanSteps = 100;
constexpr int kDragMs = 2000;

// Counts the node itself and all below it; a null tree gives 0, a root with two leaves 3.
int countNodes(QSGNode* node)
{
    int n = node ? 1 : 0;
    for (QSGNode* c = node ? node->firstChild() : nullptr; c; c = c->nextSibling())
        n += countNodes(c);
    return n;
}

// Times the item's own updatePaintNode and counts the tree it returns.
class TimedTimeLine : public CustomTimeLine
{
public:
    using CustomTimeLine::CustomTimeLine;
    // Filled where the scene graph calls updatePaintNode(), which may be a render thread, and read
    // by measure() on the GUI thread.
    std::vector<double> paintUs; // under the mutex
    int lastNodes = 0;
    QMutex mutex;

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override
    {
        QElapsedTimer t;
        t.start();
        QSGNode* node = CustomTimeLine::updatePaintNode(old, data);
        // Read before the tree is counted and the lock is taken, so neither adds to the figure.
        const double us = t.nsecsElapsed() / 1000.0;
        const int nodes = countNodes(node);
        QMutexLocker lock(&mutex);
        paintUs.push_back(us);
        lastNodes = nodes;
        return node;
    }
};

// The same pixels with one geometry node per colour for the recordings and markers.
class BatchedTimeLine : public TimedTimeLine
{
public:
    using TimedTimeLine::TimedTimeLine;

protected:
    void appendSpanNodes(QSGNode* parent, const QList<PlayBackData>& spans) override
    {
        // The lists hold pointers into spans, which must stay unchanged until the nodes are built.
        // Colours are visited through `order` because a QHash has no fixed order: red, blue, red
        // gives two nodes, first red with 12 vertices, then blue with 6.
        QHash<QRgb, std::vector<const PlayBackData*>> byColour;
        QList<QRgb> order;
        for (const PlayBackData& s : spans) {
            auto& list = byColour[s.color.rgba()];
            if (list.empty())
                order << s.color.rgba();
            list.push_back(&s);
        }
        for (QRgb rgba : order) {
            const auto& list = byColour[rgba];
            // Two triangles of three vertices per span, with no index; 1440 recordings of one
            // colour become one node of 8640 vertices.
            auto* geometry = new QSGGeometry(QSGGeometry::defaultAttributes_Point2D(), int(list.size()) * 6);
            geometry->setDrawingMode(QSGGeometry::DrawTriangles);
            QSGGeometry::Point2D* v = geometry->vertexDataAsPoint2D();
            for (const PlayBackData* s : list) {
                const float l = float(s->startPos), r = float(s->endPos), b = 100;
                // The first triangle covers the top left half, the second the bottom right; they
                // share the diagonal from (r, 0) to (l, b).
                v[0].set(l, 0);
                v[1].set(r, 0);
                v[2].set(l, b);
                v[3].set(r, 0);
                v[4].set(r, b);
                v[5].set(l, b);
                v += 6;
            }
            auto* node = new QSGGeometryNode;
            node->setGeometry(geometry);
            // The node deletes its geometry and, with the flag below, its material. Without the
            // flags each rebuilt tree would leak both.
            node->setFlag(QSGNode::OwnsGeometry);
            auto* material = new QSGFlatColorMaterial;
            material->setColor(QColor::fromRgba(rgba));
            node->setMaterial(material);
            node->setFlag(QSGNode::OwnsMaterial);
            parent->appendChildNode(node);
        }
    }
};

struct Stats
{
    double mean = 0, p95 = 0, max = 0;
};

// p95 is the nearest rank: for 10 values ceil(9.5) - 1 is index 9, the largest. An empty list
// gives zeros.
Stats stats(std::vector<double> v)
{
    Stats s;
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    s.mean = std::accumulate(v.begin(), v.end(), 0.0) / double(v.size());
    s.p95 = v[std::min(v.size() - 1, size_t(std::ceil(0.95 * double(v.size()))) - 1)];
    s.max = v.back();
    return s;
}

PlayBackData span(int64_t start, int64_t end, const char* colour)
{
    PlayBackData d;
    d.startSecs = start;
    d.endSecs = end;
    d.startTimeText = QDateTime::fromSecsSinceEpoch(start).toString(QStringLiteral("hh:mm:ss"));
    d.endTimeText = QDateTime::fromSecsSinceEpoch(end).toString(QStringLiteral("hh:mm:ss"));
    d.color = QColor(QLatin1String(colour));
    return d;
}

// The scene graph's work per frame and the frame times, taken on the render thread.
class FrameWatch
{
public:
    // Direct connections run the handlers in the thread that emits the signals, at that moment.
    // Queued ones would measure when the GUI thread gets round to them. The clock starts first
    // because the handlers read it.
    explicit FrameWatch(QQuickWindow* window)
    {
        m_clock.start();
        QObject::connect(
            window, &QQuickWindow::beforeSynchronizing, window,
            [this] {
                QMutexLocker lock(&m_mutex);
                m_syncStart = m_clock.nsecsElapsed();
            },
            Qt::DirectConnection);
        QObject::connect(
            window, &QQuickWindow::afterRendering, window,
            [this] {
                QMutexLocker lock(&m_mutex);
                // From the start of the sync to the end of rendering; the swap, which may wait for
                // the display, is left out.
                m_work.push_back((m_clock.nsecsElapsed() - m_syncStart) / 1e6);
            },
            Qt::DirectConnection);
        QObject::connect(
            window, &QQuickWindow::frameSwapped, window,
            [this] {
                QMutexLocker lock(&m_mutex);
                m_swaps.push_back(m_clock.nsecsElapsed() / 1e6);
            },
            Qt::DirectConnection);
    }
    // Also sets swaps() back to 0, so it must not be called while frames() waits for its target.
    void reset()
    {
        QMutexLocker lock(&m_mutex);
        m_work.clear();
        m_swaps.clear();
    }
    int swaps()
    {
        QMutexLocker lock(&m_mutex);
        return int(m_swaps.size());
    }
    std::vector<double> work()
    {
        QMutexLocker lock(&m_mutex);
        return m_work;
    }
    std::vector<double> intervals()
    {
        QMutexLocker lock(&m_mutex);
        std::vector<double> out;
        // n swaps give n - 1 intervals: 10, 26 and 43 ms give 16 and 17. None or one swap gives an
        // empty list.
        for (size_t i = 1; i < m_swaps.size(); ++i)
            out.push_back(m_swaps[i] - m_swaps[i - 1]);
        return out;
    }

private:
    QElapsedTimer m_clock;
    QMutex m_mutex;
    qint64 m_syncStart = 0;
    std::vector<double> m_work;
    std::vector<double> m_swaps;
};

// Runs the event loop between checks, so done() may depend on events of this thread. It is asked
// once more after the time-out, so a condition met in the last turn still counts.
bool waitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

class Bench
{
public:
    // m_watch connects to m_view here, so m_view has to be declared before it.
    Bench() : m_watch(&m_view)
    {
        m_task.initTask();
        m_task.setUserSelecTimeStr(QStringLiteral("2024-03-01"));
        // Local midnight of the day given to the task as text; the two dates have to stay the
        // same.
        const int64_t midnight = QDateTime(QDate(2024, 3, 1), QTime(0, 0)).toSecsSinceEpoch();
        // Recording 1 runs from 00:01:00 to 00:01:40, then a gap of 20 s follows until the next
        // minute.
        for (int m = 0; m < 1440; ++m)
            m_fullDay << span(midnight + m * 60, midnight + m * 60 + 40, "#0090ff");
        const char* colours[] = {"#d9001b", "#028c73", "#0090ff"};
        for (int i = 0; i < 1000; ++i) {
            // Multiplied before dividing, so the spacing of 86.4 s does not drift: marker 1 starts
            // at 86 s, marker 5 at 432 s. At 90 s a marker runs into the next one, which has
            // another colour.
            const int64_t at = midnight + int64_t(i) * 86400 / 1000;
            m_markers << span(at, at + 90, colours[i % 3]);
        }
        m_partDay = m_fullDay.mid(0, 255);
        m_view.setColor(Qt::white);
        m_view.resize(kWidth, kHeight);
        m_view.show();
        if (!QTest::qWaitForWindowExposed(&m_view))
            std::fprintf(stderr, "the window was not exposed\n");
    }

    // Line has to derive from TimedTimeLine, because measure() casts m_line to it. The old item
    // goes first, so the scene holds one item at a time, and up to three frames pass before
    // anything is measured.
    template <class Line>
    void useItem()
    {
        delete m_line;
        auto* line = new Line(m_view.contentItem());
        line->setSize(QSizeF(kWidth, kHeight));
        line->setTask(&m_task);
        m_line = line;
        frames(3);
    }

    // Emits the task's signals in its place. An item made later does not get them again, so run()
    // calls this after each useItem().
    void setLists(const QList<PlayBackData>& recordings, const QList<PlayBackData>& markers)
    {
        emit m_task.signalSendEventList(recordings);
        emit m_task.signalSendDeleteEventList(markers);
        frames(2);
    }

    // One step is one wheel notch of 120, sent at the item's centre; the sign gives the direction
    // and 0 sends nothing.
    void wheel(int steps)
    {
        for (int i = 0; i < std::abs(steps); ++i) {
            const QPointF pos(kWidth / 2.0, 60);
            QWheelEvent event(pos, m_view.mapToGlobal(pos.toPoint()), QPoint(), QPoint(0, steps < 0 ? -120 : 120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QGuiApplication::sendEvent(&m_view, &event);
        }
        frames(2);
    }

    // Waits for n more swapped frames.
    void frames(int n)
    {
        // Counts from the current number, since frames already swapped stay in the count. If
        // nothing repaints, the wait gives up after 2 s without an error.
        const int target = m_watch.swaps() + n;
        waitFor([&] { return m_watch.swaps() >= target; }, 2000);
    }

    // One row of figures for the current item and view.
    void measure(const char* what)
    {
        auto* timed = static_cast<TimedTimeLine*>(m_line);
        const auto& d = m_line->drawData();
        const int visible = d.visibleSegments.size() + d.visibleMarkers.size();

        // Hover repaints, each waited for.
        {
            QMutexLocker lock(&timed->mutex);
            timed->paintUs.clear();
        }
        m_watch.reset();
        for (int i = 0; i < kHoverRepaints; ++i) {
            // The pointer has to move each time to count as a hover: x runs 300, 308, 302, 310 and
            // stays within 300 to 356.
            QTest::mouseMove(&m_view, QPoint(300 + (i % 2) * 7 + (i % 50), 60));
            frames(1);
        }
        std::vector<double> paint;
        int nodes = 0;
        {
            QMutexLocker lock(&timed->mutex);
            paint = timed->paintUs;
            nodes = timed->lastNodes;
        }
        const Stats upn = stats(paint);
        const Stats work = stats(m_watch.work());

        // Pan steps of 3 px, back and forth, timed around the move handler.
        const double leftBefore = m_line->leftUnit();
        QTest::mousePress(&m_view, Qt::LeftButton, Qt::NoModifier, QPoint(600, 60));
        std::vector<double> pan;
        int x = 600;
        for (int i = 0; i < kPanSteps; ++i) {
            // 50 steps left to x = 450 and 50 back to 600, so the pointer ends where it was
            // pressed.
            x += (i < kPanSteps / 2) ? -3 : 3;
            QElapsedTimer t;
            t.start();
            QTest::mouseMove(&m_view, QPoint(x, 60));
            pan.push_back(t.nsecsElapsed() / 1000.0);
        }
        QTest::mouseRelease(&m_view, Qt::LeftButton, Qt::NoModifier, QPoint(x, 60));
        const Stats panStats = stats(pan);
        Q_UNUSED(leftBefore);

        // A 2 s drag swinging 200 px each way, a move every 4 ms.
        m_watch.reset();
        QTest::mousePress(&m_view, Qt::LeftButton, Qt::NoModifier, QPoint(600, 60));
        QElapsedTimer drag;
        drag.start();
        while (drag.elapsed() < kDragMs) {
            // A full swing takes 1 s: x is 800 at 250 ms, 600 at 500 ms and 400 at 750 ms.
            const double phase = drag.elapsed() / 500.0 * M_PI;
            QTest::mouseMove(&m_view, QPoint(600 + int(200 * std::sin(phase)), 60));
            QCoreApplication::processEvents(QEventLoop::AllEvents, 4);
        }
        QTest::mouseRelease(&m_view, Qt::LeftButton, Qt::NoModifier, QPoint(600, 60));
        const std::vector<double> intervals = m_watch.intervals();
        const Stats frame = stats(intervals);

        // The frame count is the number of intervals plus one: 119 intervals are 120 swaps.
        std::printf(
            "%-22s %6.2f %7d %6d | %7.1f %7.1f %7.1f | %6.2f %6.2f %6.2f | %7.1f %7.1f | %4zu %6.2f %6.2f %6.2f\n",
            what, m_line->drawData().scale, visible, nodes, upn.mean, upn.p95, upn.max, work.mean, work.p95, work.max,
            panStats.mean, panStats.max, intervals.size() + (intervals.empty() ? 0 : 1), frame.mean, frame.p95,
            frame.max);
        std::fflush(stdout);
    }

    void run()
    {
        std::printf("time line paint, %d x %d px item on %s, full day: 1440 recordings of 40 s and 1000 markers\n",
                    kWidth, kHeight, qPrintable(QGuiApplication::platformName()));
        std::printf("%-22s %6s %7s %6s | %-23s | %-20s | %-15s | %s\n", "", "scale", "visible", "nodes",
                    "updatePaintNode us", "sync+render ms", "pan step us", "2 s drag frames ms");
        std::printf("%-22s %6s %7s %6s | %7s %7s %7s | %6s %6s %6s | %7s %7s | %4s %6s %6s %6s\n", "", "", "", "",
                    "mean", "p95", "max", "mean", "p95", "max", "mean", "max", "n", "mean", "p95", "max");

        useItem<TimedTimeLine>();
        setLists(m_fullDay, m_markers);
        // One notch out first, then 16 in, with a row at each stop: 17 rows. No step follows the
        // last row.
        wheel(-1);
        for (int level = -1; level <= 15; ++level) {
            measure("full day");
            if (level < 15)
                wheel(1);
        }

        std::printf("beside it, at the zoom that shows the whole day and at scale 1:\n");
        struct Case
        {
            const char* name;
            int kind; // 0 empty, 1 255 recordings, 2 one node per colour
        };
        // Each case gets a new item and so needs its lists set again.
        for (const Case& c : {Case{"empty lists", 0}, Case{"255 recordings", 1}, Case{"one node per colour", 2}}) {
            if (c.kind == 2)
                useItem<BatchedTimeLine>();
            else
                useItem<TimedTimeLine>();
            if (c.kind == 0)
                setLists({}, {});
            else if (c.kind == 1)
                setLists(m_partDay, {});
            else
                setLists(m_fullDay, m_markers);
            wheel(-1);
            measure(c.name);
            wheel(1);
            measure(c.name);
        }
        // The item uses m_task and sits in m_view's scene, so it goes before both.
        delete m_line;
        m_line = nullptr;
    }

private:
    PlayBackTask m_task;
    QQuickView m_view;
    FrameWatch m_watch;
    CustomTimeLine* m_line = nullptr;
    QList<PlayBackData> m_fullDay;
    QList<PlayBackData> m_partDay;
    QList<PlayBackData> m_markers;
};

// The sessions' and the item's log lines stay out of the figures.
void quietInfo(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    // Warnings and worse still reach stderr, apart from the table on stdout.
    if (type != QtInfoMsg && type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(text));
}

} // namespace

int main(int argc, char* argv[])
{
    qInstallMessageHandler(quietInfo);
    // Set before the application object exists, because its constructor picks the platform plugin;
    // a value from outside wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    QThreadPool::globalInstance()->setMaxThreadCount(2048);
    registerPlayBackDataMetaType();
    {
        Bench bench;
        bench.run();
    }
    return 0;
}
