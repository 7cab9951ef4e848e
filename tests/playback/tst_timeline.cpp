// The playback time line on a real window: zoom, the colour runs of the
// recordings and markers of a day (also across midnight and on the days the
// clocks change), hover, click, drag, resize and the task it listens to.
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickView>
#include <QSignalSpy>
#include <QWheelEvent>

#include <cmath>
#include <memory>

#include "app/qmlregistration.h"
#include "ocltestmain.h"
#include "playback/customtimeline.h"
#include "playback/playbacktask.h"
#include "testsupport.h"

namespace {

const QColor kRecording(QStringLiteral("#0090ff"));
const QColor kMarker(QStringLiteral("#d9001b"));
const QColor kPlayLine(QStringLiteral("#27A9FF"));
constexpr int kItemHeight = 120;
// The window is taller than the item, so the mouse can leave it.
constexpr int kWindowHeight = 160;

// One element of a day list from local "yyyy-MM-dd hh:mm:ss" texts.
PlayBackData element(const QString& from, const QString& to, const QColor& colour)
{
    // The texts carry no zone, so fromString reads them as local time, and the epoch seconds
    // follow the zone's clock changes. The start and end are kept twice, as seconds and as clock
    // text, both taken from the same QDateTime so that they cannot disagree.
    const QString format = QStringLiteral("yyyy-MM-dd hh:mm:ss");
    const QDateTime start = QDateTime::fromString(from, format);
    const QDateTime end = QDateTime::fromString(to, format);
    PlayBackData d;
    d.startSecs = start.toSecsSinceEpoch();
    d.endSecs = end.toSecsSinceEpoch();
    d.startTimeText = start.toString(QStringLiteral("hh:mm:ss"));
    d.endTimeText = end.toString(QStringLiteral("hh:mm:ss"));
    d.color = colour;
    return d;
}

// The 12 steps of slack per channel absorb small rendering differences and still keep the test's
// colours apart: the play line's #27A9FF is 39 off in red and 25 off in green from the recording's
// #0090ff, so it matches neither a recording nor a marker.
bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) <= 12 && std::abs(a.green() - b.green()) <= 12
           && std::abs(a.blue() - b.blue()) <= 12;
}

// A run of one colour along a row of pixels: first and last x, and whether it is a marker.
struct Run
{
    int x1;
    int x2;
    bool marker;
};

// A pixel that is neither colour starts no run and ends the current one, because the next matching
// pixel no longer adjoins it. A marker inside a recording therefore gives three runs, such as
// r0-4, m5-6, r7-14.
QVector<Run> runsAlong(const QImage& shot, int y)
{
    QVector<Run> runs;
    for (int x = 0; x < shot.width(); ++x) {
        const QColor c = shot.pixelColor(x, y);
        const int kind = near(c, kRecording) ? 0 : near(c, kMarker) ? 1 : -1;
        if (kind < 0)
            continue;
        // The kinds 0 and 1 match bool marker turned into int, so a run grows by the next pixel
        // just when that pixel adjoins it and has the same kind.
        if (!runs.isEmpty() && runs.last().x2 == x - 1 && int(runs.last().marker) == kind)
            runs.last().x2 = x;
        else
            runs.append({x, x, kind == 1});
    }
    return runs;
}

// Pixels in the rectangle of the play line's colour (text is antialiased: its blue side).
int bluePixels(const QImage& shot, const QRect& rect)
{
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            // White, grey and black have equal red and blue and are not counted. The recording
            // colour does pass, with 255 against 0, so the rectangles handed in have to stay clear
            // of recordings.
            count += c.blue() - c.red() > 60 && c.blue() > 150 ? 1 : 0;
        }
    return count;
}

// The hours are not padded, as on the ticks: a tick says "7:00" where the hover text says "07:00".
// Both ends are included.
QStringList hourLabels(int first, int last)
{
    QStringList labels;
    for (int h = first; h <= last; ++h)
        labels << QStringLiteral("%1:00").arg(h);
    return labels;
}

} // namespace

// Each test drives one time line through real window events or task signals and then reads the
// result from its draw data, its signals or a grabbed picture. Two measures run through all tests:
// units are minutes of the day, 0 to 1440, and pixels are x = (unit - leftUnit) * scale. A fresh
// item has scale 1 and starts at 0:00, so there x equals the minute: x 430 is 07:10.
class TestTimeLine : public QObject
{
    Q_OBJECT

    std::unique_ptr<PlayBackTask> m_task;
    std::unique_ptr<QQuickView> m_view;
    // Deleted by hand in cleanup(), before the view and the task it works with.
    CustomTimeLine* m_line = nullptr;

    // Asked for anew at each check, since the events sent in between change the data.
    const CustomTimeLine::DrawData& draw() const { return m_line->drawData(); }

    QImage grab()
    {
        m_view->update();
        return m_view->grabWindow();
    }

    // The item does not follow the window here, so both widths are set. The wait also covers the
    // picture's width, because the pixel checks take window coordinates as image coordinates,
    // which needs a device pixel ratio of 1.
    bool resize(int width)
    {
        m_view->resize(width, kWindowHeight);
        m_line->setWidth(width);
        // The X server confirms the size later, under load noticeably so.
        return ocltest::waitUntil([&] { return m_view->width() == width && grab().width() == width; }, 5000);
    }

    // A negative count turns the angle round, and zero sends nothing. The 120 is one notch of a
    // common mouse wheel. sendEvent delivers at once, so the new scale can be checked right after
    // the call.
    void wheel(int steps, double x, QPoint angle = QPoint(0, 120))
    {
        for (int i = 0; i < std::abs(steps); ++i) {
            const QPointF pos(x, 60);
            QWheelEvent event(pos, m_view->mapToGlobal(pos.toPoint()), QPoint(), steps < 0 ? -angle : angle,
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QGuiApplication::sendEvent(m_view.get(), &event);
        }
    }

    // Waits for the exact position and not just for hovering, as the item may still report an
    // earlier place of the mouse.
    bool hover(int x, int y = 60)
    {
        QTest::mouseMove(m_view.get(), QPoint(x, y));
        return ocltest::waitUntil([&] { return draw().hovering && draw().hoverPos == QPointF(x, y); }, 2000);
    }

    // Moves in a single step from press to release. toX may lie far outside the window, which
    // makes one drag long enough to reach the end of the day: 900 to -1100 is 2000 pixels, or 2000
    // / scale minutes.
    void drag(int fromX, int toX)
    {
        QTest::mousePress(m_view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(fromX, 60));
        QTest::mouseMove(m_view.get(), QPoint(toX, 60));
        QTest::mouseRelease(m_view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(toX, 60));
    }

    void setDay(const QString& day, const QList<PlayBackData>& recordings, const QList<PlayBackData>& markers = {})
    {
        // The day goes first, because it decides which part of the lists is shown and a change of
        // day can empty what was there. The markers travel by signalSendDeleteEventList; the
        // default empty list is sent as well.
        m_task->setUserSelecTimeStr(day);
        emit m_task->signalSendEventList(recordings);
        emit m_task->signalSendDeleteEventList(markers);
    }

private slots:
    void initTestCase()
    {
        // A skip in initTestCase() leaves out all tests of the class, so no window is attempted
        // without a display.
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs the test X server");
        registerPlayBackDataMetaType();
        registerOclQmlTypes();
    }

    // Runs before each test and before each row of colourRuns(), so zoom, position and play time
    // do not carry over.
    void init()
    {
        m_task = std::make_unique<PlayBackTask>();
        m_task->initTask();
        m_view = std::make_unique<QQuickView>();
        // On white, bluePixels() counts nothing of the background.
        m_view->setColor(Qt::white);
        m_line = new CustomTimeLine(m_view->contentItem());
        m_line->setSize(QSizeF(1000, kItemHeight));
        m_line->setTask(m_task.get());
        m_view->resize(1000, kWindowHeight);
        m_view->show();
        // Mouse events and grabs need a window that is really on the screen.
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }

    void cleanup()
    {
        // The item goes while its window and task still exist, and the pointer is cleared so that
        // it does not dangle until the next init().
        delete m_line;
        m_line = nullptr;
        m_view.reset();
        m_task.reset();
    }

    void zoomAtTheMouse()
    {
        QVERIFY(hover(430));
        QCOMPARE(draw().hoverText, QStringLiteral("07:10"));
        // The 1000 pixels show minutes 0 to 1000, so 16:00 at 960 is the last full hour. The tick
        // points end with the two ends of the base line, here reaching the item's full width.
        QCOMPARE(draw().tickLabels, hourLabels(0, 16));
        QCOMPARE(draw().tickPoints.last(), QPointF(1000, 0));
        // A sideways or empty wheel step changes nothing.
        wheel(1, 430, QPoint(120, 0));
        wheel(-1, 430, QPoint(120, 0));
        QCOMPARE(draw().scale, 1.0);

        // Each step multiplies the scale by 1.2 and keeps the minute under the mouse. After the
        // first one the view starts at 430 - 430 / 1.2 = 71.67, and x 430 is still 07:10.
        for (int step = 1; step <= 15; ++step) {
            wheel(1, 430);
            QVERIFY(qFuzzyCompare(draw().scale, std::pow(1.2, step)));
            QVERIFY(std::abs(m_line->leftUnit() + 430 / draw().scale - 430) < 1e-6);
            QCOMPARE(draw().hoverText, QStringLiteral("07:10"));
            if (step == 8) {
                QVERIFY(std::abs(draw().scale - 4.2998) < 1e-3);
                QVERIFY(draw().tickLabels.contains(QStringLiteral("7:10")));
                QVERIFY(draw().tickLabels.contains(QStringLiteral("7:00")));
                // Ten-minute ticks: whole hours long, the others short.
                const int at = draw().tickLabels.indexOf(QStringLiteral("7:10"));
                // Each label has two points, the tick's foot at 2 * i and its tip at 2 * i + 1. So
                // 2 * at - 1 is the tip of the tick before, 7:00.
                QCOMPARE(draw().tickPoints[2 * at + 1].y(), 5.0);
                QCOMPARE(draw().tickPoints[2 * at - 1].y(), 10.0);
            }
        }
        QVERIFY(std::abs(draw().scale - 15.407) < 1e-3);
        // The fifteenth step, 1.2^15, is the closest zoom, and one more changes nothing.
        wheel(1, 430);
        QVERIFY(std::abs(draw().scale - 15.407) < 1e-3);

        // Sixteen steps reach the lower limit of 1 / 1.2 and the rest have no effect. Keeping 430
        // under the mouse there would put the left edge at 430 - 516 = -86, so it has to be held
        // at 0:00.
        wheel(-30, 430);
        QVERIFY(std::abs(draw().scale - 1 / 1.2) < 1e-9);
        QVERIFY(m_line->leftUnit() >= 0);
    }

    // At every zoom level the view dragged to the day's end shows "24:00" last, ending the base line.
    void dayEndAtEveryZoom()
    {
        // One step out is the widest zoom. From there the loop climbs through all 17 levels up to
        // 1.2^15.
        wheel(-1, 500);
        for (int level = -1; level <= 15; ++level) {
            // Zooming in around x 500 pulls the right edge back from 24:00, so each level needs
            // its own drag. Even at scale 15.4 the drag covers about 130 minutes, far more than
            // the 6.5 the last step takes away.
            drag(900, -1100);
            QCOMPARE(m_line->rightUnit(), 1440.0);
            QCOMPARE(draw().tickLabels.last(), QStringLiteral("24:00"));
            // With n labels the last tick's foot is point 2 * (n - 1), which has to meet both the
            // item's edge at 1000 and the end of the base line.
            const int n = draw().tickLabels.size();
            QVERIFY(std::abs(draw().tickPoints[2 * (n - 1)].x() - 1000) < 1e-6);
            QCOMPARE(draw().tickPoints.last().x(), draw().tickPoints[2 * (n - 1)].x());
            wheel(1, 500);
        }
    }

    void colourRuns_data()
    {
        QTest::addColumn<QString>("day");
        // Each "from|to|r" (recording) or "from|to|m" (marker), local times.
        QTest::addColumn<QStringList>("elements");
        QTest::addColumn<int>("zoomSteps"); // at x 500
        QTest::addColumn<bool>("toDayEnd");
        // Time-line units of the shown recordings, then the markers.
        QTest::addColumn<QList<QPointF>>("units");
        // Colour runs at y 80: "r" recording or "m" marker, first and last x.
        QTest::addColumn<QStringList>("runs");

        // The dragged view shows 440 to 1440, so 23:50 at 1430 lands on x 990. An end of 23:59:59
        // is not rounded up to 24:00 but stays at 1439 + 59 / 60.
        QTest::newRow("end of the day") << "2024-03-01" << QStringList{"2024-03-01 23:50:00|2024-03-01 23:59:59|r"} << 0
                                        << true << QList<QPointF>{{1430, 1439 + 59 / 60.0}} << QStringList{"r990-999"};
        // Scale 1.2^4 with 500 under the mouse: the view shows 258.87 to 741.13.
        QTest::newRow("partly left, inside, partly right, outside")
            << "2024-03-01"
            << QStringList{"2024-03-01 04:00:00|2024-03-01 05:00:00|r", "2024-03-01 08:00:00|2024-03-01 09:00:00|r",
                           "2024-03-01 12:00:00|2024-03-01 13:00:00|r", "2024-03-01 20:00:00|2024-03-01 21:00:00|r",
                           "2024-03-01 10:00:00|2024-03-01 10:02:00|m"}
            << 4 << false << QList<QPointF>{{240, 300}, {480, 540}, {720, 780}, {1200, 1260}, {600, 602}}
            << QStringList{"r0-85", "r459-582", "m707-711", "r956-999"};
        // Spans are cut at the day's borders: 23:55 to 00:15 keeps 0 to 15, and 23:50 to 00:10
        // keeps 1430 to 1440. The marker at 5 to 7 lies on top of the first one and splits its run
        // in three.
        QTest::newRow("across midnight, start")
            << "2024-03-01"
            << QStringList{"2024-02-29 23:55:00|2024-03-01 00:15:00|r", "2024-03-01 23:50:00|2024-03-02 00:10:00|r",
                           "2024-03-01 00:05:00|2024-03-01 00:07:00|m"}
            << 0 << false << QList<QPointF>{{0, 15}, {1430, 1440}, {5, 7}} << QStringList{"r0-4", "m5-6", "r7-14"};
        // Both spans stay in the list, but the view starts at 440 and so draws just the evening
        // one.
        QTest::newRow("across midnight, end")
            << "2024-03-01"
            << QStringList{"2024-02-29 23:55:00|2024-03-01 00:15:00|r", "2024-03-01 23:50:00|2024-03-02 00:10:00|r"}
            << 0 << true << QList<QPointF>{{0, 15}, {1430, 1440}} << QStringList{"r990-999"};
        // Nothing of the list touches the chosen day, so no span is placed and the date text stays
        // empty as well.
        QTest::newRow("another day's list") << "2024-03-02" << QStringList{"2024-03-01 10:00:00|2024-03-01 11:00:00|r"}
                                            << 0 << false << QList<QPointF>{} << QStringList{};
        // Wall-clock minutes, as the labels: 10:00 is not 9 or 11 hours after midnight.
        QTest::newRow("spring forward") << "2024-03-31" << QStringList{"2024-03-31 10:00:00|2024-03-31 11:00:00|r"} << 0
                                        << false << QList<QPointF>{{600, 660}} << QStringList{"r600-659"};
        // Where the clocks go back that night, 11 hours have passed by 10:00, and counting seconds
        // from midnight would give 660 to 720. In spring the same mistake would give 540 to 600.
        QTest::newRow("fall back") << "2024-10-27" << QStringList{"2024-10-27 10:00:00|2024-10-27 11:00:00|r"} << 0
                                   << false << QList<QPointF>{{600, 660}} << QStringList{"r600-659"};
    }

    // Checks a row in three stages: the minutes of all placed spans, the pixel positions of the
    // visible ones, and the colours in the grabbed picture.
    void colourRuns()
    {
        QFETCH(QString, day);
        QFETCH(QStringList, elements);
        QFETCH(int, zoomSteps);
        QFETCH(bool, toDayEnd);
        QFETCH(QList<QPointF>, units);
        QFETCH(QStringList, runs);

        QList<PlayBackData> recordings, markers;
        for (const QString& e : elements) {
            const QStringList parts = e.split(QLatin1Char('|'));
            const bool marker = parts[2] == QLatin1String("m");
            (marker ? markers : recordings) << element(parts[0], parts[1], marker ? kMarker : kRecording);
        }
        setDay(day, recordings, markers);
        wheel(zoomSteps, 500);
        if (toDayEnd)
            drag(900, -1100);

        QList<QPointF> placed;
        // Recordings come before markers, the order in which the units column lists them. These
        // positions are minutes, x() the start and y() the end, and do not depend on zoom or drag.
        for (const PlayBackData& d : draw().segments + draw().markers)
            placed << QPointF(d.startPos, d.endPos);
        QCOMPARE(placed.size(), units.size());
        for (int i = 0; i < units.size(); ++i) {
            QVERIFY2(std::abs(placed[i].x() - units[i].x()) < 1e-6, qPrintable(QString::number(placed[i].x())));
            QVERIFY2(std::abs(placed[i].y() - units[i].y()) < 1e-6, qPrintable(QString::number(placed[i].y())));
        }
        // The date text ends in a space, as the time is written right after it, and is empty when
        // the day has no recording.
        QCOMPARE(draw().dateText, draw().segments.isEmpty() ? QString() : day + QLatin1Char(' '));
        // What is drawn lies on the base line's extent.
        const double baseStart = draw().tickPoints[draw().tickPoints.size() - 2].x();
        const double baseEnd = draw().tickPoints.last().x();
        // Unlike the segments, the visible spans are in pixels. A start that has to be less than
        // the end also rules out empty spans left over from cutting at the view's edge.
        for (const PlayBackData& d : draw().visibleSegments + draw().visibleMarkers)
            QVERIFY(d.startPos >= baseStart && d.endPos <= baseEnd && d.startPos < d.endPos);

        // The play line, 4 px wide at its x (0 until a click), hides what lies under it.
        const double playX = draw().playX;
        QStringList seen;
        for (const Run& r : runsAlong(grab(), 80))
            seen << QStringLiteral("%1%2-%3").arg(r.marker ? 'm' : 'r').arg(r.x1).arg(r.x2);
        QCOMPARE(seen.size(), runs.size());
        for (int i = 0; i < runs.size(); ++i) {
            // The first character is the kind, and the rest is split into first and last x, so
            // "r459-582" gives 459 and 582.
            const QStringList want = runs[i].mid(1).split('-'), got = seen[i].mid(1).split('-');
            QCOMPARE(seen[i][0], runs[i][0]);
            for (int end = 0; end < 2; ++end) {
                const int w = want[end].toInt(), g = got[end].toInt();
                // One pixel allows for rounding at an edge. With playX 0 the play line covers the
                // start of "r0-4", so that edge may be up to 3 off, while 4 is out of its reach
                // and keeps the slack of 1.
                const int slack = std::abs(w - playX) <= 3 ? 3 : 1;
                QVERIFY2(std::abs(w - g) <= slack, qPrintable(seen.join(' ') + " / " + runs.join(' ')));
            }
        }
    }

    void clickSendsTheHoverTime()
    {
        QSignalSpy sent(m_line, &CustomTimeLine::signalSendPlayPositonTimeStr);
        setDay("2024-03-01", {element("2024-03-01 07:00:00", "2024-03-01 08:00:00", kRecording)});
        // Minute 425 is 7 * 60 + 5. The click sends the hovered minute with the day in front and
        // seconds of 00.
        QVERIFY(hover(425));
        QCOMPARE(draw().hoverText, QStringLiteral("07:05"));
        QTest::mouseClick(m_view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(425, 60));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.takeFirst().at(0).toString(), QStringLiteral("2024-03-01 07:05:00"));
        QCOMPARE(m_line->getCurrentPlayPositonTimeStr(), QStringLiteral("2024-03-01 07:05:00"));
        QCOMPARE(draw().playX, 425.0);
        // At y 150 the mouse is in the window but below the item, so the hover line is gone and
        // cannot be mistaken for the play line.
        QTest::mouseMove(m_view.get(), QPoint(500, 150));
        QVERIFY(ocltest::waitUntil([&] { return !draw().hovering; }, 2000));
        const QImage shot = grab();
        QVERIFY(near(shot.pixelColor(425, 110), kPlayLine));
        QVERIFY(near(shot.pixelColor(425, 80), kPlayLine)); // above the recording

        // A drag is no click, nor is a still one at the day's start, which does not move the view.
        drag(300, 360);
        // At scale 1.44 around x 500 the view starts at 152.78, which leaves room for the next
        // drag to really move it.
        wheel(2, 500);
        drag(300, 360);
        QCOMPARE(sent.size(), 0);
        // playPos is in minutes, so it survives zoom and drag, while playX follows the view.
        QCOMPARE(draw().playPos, 425.0);

        // After a drag the time sent is the one under the mouse.
        const int minute = int(std::floor(m_line->leftUnit() + 360 / draw().scale + 1e-6));
        // The drag by 60 pixels moves the left edge from 152.78 to 111.11. With 360 / 1.44 = 250
        // added the mouse is on 361.11, so 06:01 is sent. The small addend before floor() keeps a
        // whole minute from slipping to the one before through rounding.
        QTest::mouseClick(m_view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(360, 60));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.takeFirst().at(0).toString(),
                 QStringLiteral("2024-03-01 %1:00").arg(QTime(0, 0).addSecs(minute * 60).toString("hh:mm")));
    }

    // An item wider than the day: nothing past 24:00 is drawn, and a click there is none.
    void nothingPastTheDay()
    {
        QSignalSpy sent(m_line, &CustomTimeLine::signalSendPlayPositonTimeStr);
        QVERIFY(resize(2000));
        // The zoom goes in by one step, although 2000 / 1.2 = 1667 minutes are still more than a
        // day. So the day ends at 1440 * 1.2 = 1728, and the pixels to the right of that stand for
        // no time.
        QCOMPARE(draw().scale, 1.2);
        QCOMPARE(m_line->leftUnit(), 0.0);
        setDay("2024-03-01", {element("2024-03-01 22:00:00", "2024-03-02 01:00:00", kRecording)});
        QCOMPARE(draw().tickLabels.last(), QStringLiteral("24:00"));
        QCOMPARE(draw().tickPoints.last().x(), 1728.0);
        // Neither before nor after a hover inside the day.
        QVERIFY(hover(1900));
        QTest::mouseClick(m_view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(1900, 60));
        QVERIFY(hover(1700));
        // 1700 / 1.2 is 1416.67, cut down to the minute 1416. A click past the day must not send
        // this last good hover time either.
        QCOMPARE(draw().hoverText, QStringLiteral("23:36"));
        QVERIFY(hover(1900));
        QTest::mouseClick(m_view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(1900, 60));
        QCOMPARE(sent.size(), 0);
        QCOMPARE(draw().playPos, 0.0);
        QCOMPARE(m_line->getCurrentPlayPositonTimeStr(), QString());
        const QImage shot = grab();
        const QVector<Run> runs = runsAlong(shot, 80);
        QCOMPARE(runs.size(), 1);
        // The recording is cut at midnight: 22:00 is 1320 * 1.2 = 1584, and 24:00 is 1728, so the
        // last coloured pixel is 1727.
        QVERIFY(std::abs(runs[0].x1 - 1584) <= 1 && std::abs(runs[0].x2 - 1727) <= 1);
        // The mouse still rests at x 1900, where a hover line and its text would show.
        QVERIFY(bluePixels(shot, QRect(1880, 0, 40, 70)) == 0);
        // Dragging never moves the view before 0:00.
        drag(1000, 1500);
        // The whole day fits into the item, so the view has nowhere to go in this direction
        // either.
        drag(1000, 500);
        QCOMPARE(m_line->leftUnit(), 0.0);
    }

    void hoverLineAndText()
    {
        QVERIFY(hover(330));
        QImage shot = grab();
        QVERIFY(near(shot.pixelColor(330, 10), kPlayLine));
        QVERIFY(near(shot.pixelColor(330, 27), kPlayLine));
        // The hover line is drawn in pieces: present at y 10 and 27, left out at 20, and ended
        // before 60.
        QVERIFY(!near(shot.pixelColor(330, 20), kPlayLine));
        QVERIFY(!near(shot.pixelColor(330, 60), kPlayLine));
        // "05:30" centred under the line, from y 50.
        QVERIFY(bluePixels(shot, QRect(305, 50, 50, 20)) > 20);
        // Between y 30 and 47 all blue pixels have to lie in the five columns around the line, so
        // the text does not begin too high.
        QCOMPARE(bluePixels(shot, QRect(305, 30, 50, 18)) - bluePixels(shot, QRect(328, 30, 5, 18)), 0);
        QTest::mouseMove(m_view.get(), QPoint(330, 150));
        QVERIFY(ocltest::waitUntil([&] { return !draw().hovering; }, 2000));
        shot = grab();
        // Below the labels, whose antialiasing may fringe blue.
        QCOMPARE(bluePixels(shot, QRect(300, 26, 60, 94)), 0);
        QVERIFY(!near(shot.pixelColor(330, 10), kPlayLine));
    }

    void dragAndResize()
    {
        // At the start of the day a drag to the right moves nothing.
        drag(500, 600);
        QCOMPARE(m_line->leftUnit(), 0.0);
        // Around x 500 this sets the left edge to 258.87, so there is room to drag both ways.
        wheel(4, 500);
        const double scale = draw().scale;
        QVERIFY(std::abs(scale - 2.0736) < 1e-9);
        const double left = m_line->leftUnit();
        drag(500, 400);
        // The distance in minutes is pixels / scale: 100 / 2.0736 = 48.2. The drag back has to
        // restore the old edge, so no rounding may add up.
        QVERIFY(std::abs(m_line->leftUnit() - (left + 100 / scale)) < 1e-9);
        drag(400, 500);
        QVERIFY(std::abs(m_line->leftUnit() - left) < 1e-9);
        // At its end a drag to the left moves nothing.
        drag(900, -1100);
        QCOMPARE(m_line->rightUnit(), 1440.0);
        drag(500, 400);
        QCOMPARE(m_line->rightUnit(), 1440.0);
        QCOMPARE(draw().scale, scale);

        // Growing past the day at scale 1 zooms in once, keeping the start.
        wheel(-4, 500);
        // Back at scale 1 the view can start no later than 440, so these 800 minutes surely reach
        // 0:00.
        drag(100, 900);
        QCOMPARE(m_line->leftUnit(), 0.0);
        QVERIFY(std::abs(draw().scale - 1) < 1e-9);
        // 1700 pixels at scale 1 would show more than the 1440 minutes of a day; at 1.2 they show
        // 1416.67.
        QVERIFY(resize(1700));
        QVERIFY(std::abs(draw().scale - 1.2) < 1e-9);
        QCOMPARE(m_line->leftUnit(), 0.0);
        // Shrinking does not take the zoom back.
        QVERIFY(resize(1600));
        QVERIFY(std::abs(draw().scale - 1.2) < 1e-9);
    }

    void taskTakeOver()
    {
        QSignalSpy changed(m_line, &CustomTimeLine::taskChanged);
        auto other = std::make_unique<PlayBackTask>();
        other->initTask();
        other->setUserSelecTimeStr("2024-03-01");
        m_line->setTask(other.get());
        QCOMPARE(changed.size(), 1);
        QCOMPARE(m_line->task(), other.get());
        const QList<PlayBackData> day{element("2024-03-01 07:00:00", "2024-03-01 08:00:00", kRecording)};
        // This list fits the day chosen on the new task, so it would show up if the item still
        // listened to the old one.
        emit m_task->signalSendEventList(day);
        QVERIFY(draw().segments.isEmpty());
        emit other->signalSendEventList(day);
        QCOMPARE(draw().segments.size(), 1);
        // The day follows the task's choice.
        other->setUserSelecTimeStr("2024-03-02");
        QVERIFY(draw().segments.isEmpty());
        QCOMPARE(draw().dateText, QString());

        // The item does not own its task and has to let go of the pointer when the task is
        // destroyed.
        other.reset();
        QCOMPARE(m_line->task(), nullptr);
        // Without a task the list's own first day is taken.
        m_line->addEventList(day);
        QCOMPARE(draw().dateText, QStringLiteral("2024-03-01 "));
        QVERIFY(hover(425));
        QSignalSpy sent(m_line, &CustomTimeLine::signalSendPlayPositonTimeStr);
        QTest::mouseClick(m_view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(425, 60));
        QCOMPARE(sent.size(), 1);
        wheel(1, 425);
        // An empty list clears the date and also the play time set by the click before, even with
        // the view zoomed.
        m_line->addEventList({});
        QCOMPARE(draw().dateText, QString());
        QCOMPARE(m_line->getCurrentPlayPositonTimeStr(), QString());
    }

    // Pictures of the first view and of the closest zoom, with spans across midnight, markers, hover and play line.
    void pictures()
    {
        // The test checks that each picture gets saved, not what it shows.
        TestSupport support;
        setDay("2024-03-01",
               {element("2024-02-29 23:55:00", "2024-03-01 00:15:00", kRecording),
                element("2024-03-01 07:00:00", "2024-03-01 07:40:00", kRecording),
                element("2024-03-01 09:12:00", "2024-03-01 11:30:00", kRecording),
                element("2024-03-01 23:50:00", "2024-03-02 00:10:00", kRecording)},
               {element("2024-03-01 07:10:00", "2024-03-01 07:11:00", kMarker),
                element("2024-03-01 10:00:00", "2024-03-01 10:01:00", kMarker),
                element("2024-03-01 10:20:00", "2024-03-01 10:21:00", QColor(QStringLiteral("#00a854")))});
        // The click at 600 puts the play line on 10:00, where a marker begins. The hover at 440 is
        // 07:20, inside a recording.
        QVERIFY(hover(600));
        QTest::mouseClick(m_view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(600, 60));
        QVERIFY(hover(440));
        QVERIFY(!support.saveWindowImage(m_view.get(), "timeline-scale-1").isEmpty());
        // Zooming around the play line keeps it at x 600. The view then runs from about 09:21 to
        // 10:26 and holds the markers at 10:00 and 10:20, the second in a colour of its own.
        wheel(15, 600);
        QVERIFY(hover(560));
        QVERIFY(!support.saveWindowImage(m_view.get(), "timeline-scale-16").isEmpty());
    }

    // As the playback page binds it: the session of its play item.
    void boundFromQml()
    {
        QQmlEngine engine;
        // Set before create(), as the binding of task looks the name up then.
        engine.rootContext()->setContextProperty("playTask", m_task.get());
        QQmlComponent component(&engine);
        component.setData("import CustomTimeLine 1.0\nCustomTimeLine { width: 1000; height: 120; task: playTask }",
                          QUrl());
        // Declared after the engine and the component, so the object is destroyed before them.
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        auto* line = qobject_cast<CustomTimeLine*>(object.get());
        QVERIFY(line);
        QCOMPARE(line->task(), m_task.get());
        // The signals go out from m_task, so the item made by QML gets the list through its
        // binding alone.
        setDay("2024-03-01", {element("2024-03-01 07:00:00", "2024-03-01 08:00:00", kRecording)});
        QCOMPARE(line->drawData().segments.size(), 1);
    }
};

OCL_TEST_MAIN(TestTimeLine)
#include "tst_timeline.moc"
