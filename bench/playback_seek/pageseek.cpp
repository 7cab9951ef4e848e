/*
 * Makes the same seeks as the direct benches, but with mouse events on the real playback page in a
 * window. One PageHost, shared by the card and cloud runs, holds the hub and the view; it is
 * started by the first run that needs it and emptied by stopPages. A run sets up a camera on the
 * page, finds the controls and the video item in the tree of visible items, and puts a SeekSurface
 * on that video item. It then times from the click or release to the first picture that passes the
 * test shared with the direct bench. The target is what the page's control reports after the mouse
 * has acted, not the point aimed at.
 */
#include "pageseek.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>

#include "account/loginobj.h"
#include "app/pagestylemanager.h"
#include "cloud/cloudobj.h"
#include "cloud/cloudstorelist.h"
#include "cloud/cloudstoreplaytask.h"
#include "cloudfixture.h"
#include "device/deviceobject.h"
#include "live/display/videoitem.h"
#include "pageengine.h"
#include "playback/playbacktask.h"
#include "preview/previewobject.h"
#include "records/devicemessage.h"
#include "records/videooperatemessage.h"
#include "sessionfixture.h"
#include "shell/configuremanager.h"
#include "shell/dispatchobj.h"
#include "shell/shellcontext.h"

namespace playbackseek {

namespace {

// After this long without a fitting picture the seek is recorded as -1.
constexpr int kSeekWaitMs = 10000;
// Playback runs on for this long after a seek before the mouse moves again.
constexpr int kSettleMs = 500;
// The time line is the page's width less its margins of 10: 1440 px shows the day at one pixel a minute.
constexpr int kPageWidth = 1460;
constexpr int kPageHeight = 900;

// Walks the visual tree (childItems), not QObject ownership, and puts a parent before its
// children, so searches over the list meet the outermost match first.
void collect(QQuickItem* item, QList<QQuickItem*>* out)
{
    out->append(item);
    for (QQuickItem* child : item->childItems())
        collect(child, out);
}

// isVisible is also false when an ancestor is hidden, so items on hidden pages drop out. Being
// scrolled or clipped out of view is not checked. A null root gives an empty list.
QList<QQuickItem*> visibleItems(QQuickItem* root)
{
    QList<QQuickItem*> all;
    if (root)
        collect(root, &all);
    QList<QQuickItem*> out;
    for (QQuickItem* item : all)
        if (item->isVisible() && item->width() > 0 && item->height() > 0)
            out << item;
    return out;
}

// The shown item of that objectName, else of that class, or null.
QQuickItem* findItem(QQuickItem* root, const QString& name, const char* className = nullptr)
{
    // The name is tried on the whole list first, so a named item wins even if an item of the class
    // comes earlier. The class name must match exactly; a derived class does not count.
    const QList<QQuickItem*> items = visibleItems(root);
    for (QQuickItem* item : items)
        if (item->objectName() == name)
            return item;
    if (className)
        for (QQuickItem* item : items)
            if (qstrcmp(item->metaObject()->className(), className) == 0)
                return item;
    return nullptr;
}

// The shown VideoItem that displays the render task's pictures.
QQuickItem* videoItemOf(QQuickItem* root, Task* render)
{
    // The task tells the play item's VideoItem from others on the page. A null render finds
    // nothing, rather than matching a VideoItem that has no task.
    for (QQuickItem* item : visibleItems(root))
        if (auto* video = qobject_cast<VideoItem*>(item))
            if (render && video->task() == render)
                return video;
    return nullptr;
}

// The program's hub with PlayBackPage in a window of its own.
class PageHost
{
public:
    bool start(QString* error)
    {
        // The page is loaded once: when the cloud run follows the card run, it reuses the view and
        // hub already there.
        if (m_view)
            return true;
        // The factory supplies the concrete objects, and createObjects has to come before
        // bindObjects and before the page engine is given the hub.
        DispatchObj::Factory factory;
        factory.preview = [] { return new PreviewObject; };
        factory.device = [] { return new DeviceObject; };
        factory.login = [] { return new LoginObj; };
        factory.cloud = [] { return new CloudObj; };
        factory.pageStyle = [] { return new PageStyleManager; };
        m_hub = std::make_unique<DispatchObj>(factory);
        m_hub->createObjects();
        m_hub->bindObjects();
        m_view = std::make_unique<QQuickView>();
        ShellContext::setQmlEngine(m_view->engine());
        // The engine gets its set-up before setSource, because the page's imports and bindings are
        // resolved while it loads.
        ocltest::setUpPageEngine(m_view->engine(), m_hub.get());
        const QString qml = QDir(m_folder.path()).filePath(QStringLiteral("playback.qml"));
        QFile file(qml);
        if (!file.open(QIODevice::WriteOnly)
            || file.write("import QtQuick 2.15\nimport Component.VideoPage 1.0\nPlayBackPage {}\n") < 0) {
            *error = QStringLiteral("cannot write %1").arg(qml);
            return false;
        }
        // Closing flushes the text to disk before the view reads the file.
        file.close();
        // The page follows the window's size, so the resize below gives it kPageWidth, on which
        // the time line's scale depends.
        m_view->setResizeMode(QQuickView::SizeRootObjectToView);
        m_view->setSource(QUrl::fromLocalFile(qml));
        for (const QQmlError& e : m_view->errors())
            *error += e.toString() + QLatin1Char(' ');
        if (!m_view->rootObject()) {
            *error = QStringLiteral("the page did not load: ") + *error;
            return false;
        }
        // Needs the loaded page, so it follows the check that there is a root object.
        m_hub->afterPageLoadInit();
        m_view->resize(kPageWidth, kPageHeight);
        m_view->show();
        // The window has to be on screen before mouse events are sent to it.
        if (!QTest::qWaitForWindowExposed(m_view.get(), 5000)) {
            *error = QStringLiteral("the window was not exposed");
            return false;
        }
        return true;
    }

    void stop()
    {
        // The hub is told of the end while the page still exists. With no page ever started both
        // pointers are null and the steps that use them do nothing.
        if (m_hub)
            m_hub->appAboutToQuit();
        // The view and its engine go before the hub, since page items may still refer to the hub's
        // objects.
        m_view.reset();
        // Carries out pending deleteLater calls now, while the hub is still alive.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_hub.reset();
        // The engine belonged to the view and is gone, so the context must not keep pointing to
        // it.
        ShellContext::setQmlEngine(nullptr);
    }

    DispatchObj* hub() const { return m_hub.get(); }
    QQuickView* view() const { return m_view.get(); }
    // Null until the view exists; visibleItems accepts that.
    QQuickItem* root() const { return m_view ? m_view->rootObject() : nullptr; }

private:
    // Holds playback.qml, and is removed with its contents when the host is destroyed.
    QTemporaryDir m_folder;
    std::unique_ptr<DispatchObj> m_hub;
    std::unique_ptr<QQuickView> m_view;
};

PageHost& host()
{
    // A static outlives the QApplication made in main, so stopPages must empty it before main
    // returns; otherwise the window would be destroyed without an application.
    static PageHost page;
    return page;
}

// Turns a point in the item's own coordinates into the whole window pixel that QTest expects.
QPoint inWindow(QQuickItem* item, const QPointF& at)
{
    return item->mapToScene(at).toPoint();
}

} // namespace

void preparePageProcess()
{
    ocltest::preparePageProcess();
}

void stopPages()
{
    host().stop();
}

bool pageCardSeeks(const CardSettings& s, Row* start, Row* seeks, QString* error)
{
    PageHost& page = host();
    if (!page.start(error))
        return false;
    PreviewObject* preview = page.hub()->previewObj();
    // The mode is set before the camera is handed over: 1 for the card here, 2 in the cloud run.
    preview->setCurrentPlayBackMode(1);
    DeviceMessage camera;
    camera.uid = cardUid().toLatin1();
    camera.pwd = livesession::password();
    camera.networkMode = 1;
    camera.isSupportPlayBack = true;
    preview->setUpPlayBackVideoItemMsg(&camera);
    VideoOperateMessage* item = preview->playBackVideoItem();
    auto* task = qobject_cast<PlayBackTask*>(item->controlTask());
    // The cast gives null for a control task of another type, and the test order keeps the wait
    // from using it.
    if (!task || !waitFor([&] { return task->isConnected() && !task->eventList().isEmpty(); }, 20000)) {
        *error = QStringLiteral("no connect or no day list");
        return false;
    }
    QQuickItem* timeLine = findItem(page.root(), QStringLiteral("customTimeLine"), "CustomTimeLine");
    // The play item's render task links the operate message to the item on the page whose pictures
    // are timed.
    QQuickItem* video = videoItemOf(page.root(), item->task());
    SeekSurface* surface = video ? watchVideoItem(video) : nullptr;
    if (!timeLine || !surface) {
        *error = QStringLiteral("the page shows no time line or no video item of the play item");
        return false;
    }
    waitFor([] { return false; }, 300); // the day drawn
    const int gopSeconds = s.gop / s.fps;
    const QStringList targets = cardTargets(s.seeks + 1);
    // With the page 1460 wide the time line has 1440 px, which gives 1; a narrower one also starts
    // at 1.
    double scale = timeLine->width() / 1440.0 < 1 ? 1 : timeLine->width() / 1440.0; // px a minute, learnt below
    for (int i = 0; i < targets.size(); ++i) {
        const QTime aim = QDateTime::fromString(targets.at(i), QStringLiteral("yyyy-MM-dd HH:mm:ss")).time();
        // The half aims at the middle of the minute: 08:20 is 500.5.
        const double minute = aim.hour() * 60 + aim.minute() + 0.5;
        const QPoint p = inWindow(timeLine, QPointF(minute * scale, timeLine->height() / 2));
        QTest::mouseMove(page.view(), p);
        // The hover is handled here, before t0, so the time covers the click alone.
        QCoreApplication::processEvents();
        const Presented* before = surface->last();
        // Read after the hover and just before the click. With no picture yet, any epoch but
        // 0xFFFFFFFF will count as new.
        const uint32_t epochBefore = before ? before->epoch : 0xFFFFFFFFu;
        (i == 0 ? start : seeks)->waiting.push_back(qobject_cast<VideoItem*>(video)->waitingFrames());
        const double t0 = msNow();
        QTest::mouseClick(page.view(), Qt::LeftButton, Qt::NoModifier, p);
        QString chosen;
        // Asks the time line which time the click picked. If the call fails, chosen stays empty,
        // no valid date comes out of it and the run ends with an error. Pictures that arrive
        // meanwhile are not lost, as firstAfter searches from t0.
        QMetaObject::invokeMethod(timeLine, "getCurrentPlayPositonTimeStr", Q_RETURN_ARG(QString, chosen));
        const QDateTime target = QDateTime::fromString(chosen, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!target.isValid()) {
            *error = QStringLiteral("the click at x %1 chose no time").arg(p.x());
            return false;
        }
        // The same half as in minute makes an exact hit leave the scale unchanged, and keeps the
        // divisor above 0 when 00:00 was chosen.
        const double chosenMinute = target.time().hour() * 60 + target.time().minute() + 0.5;
        // Corrects the pixels per minute for the next click. If scale 1 aimed at 500.5 and the
        // line chose 250.5, that pixel lies at half the minutes expected, so the scale becomes
        // 500.5 / 250.5, about 2.
        scale = scale * minute / chosenMinute;
        const qint64 secs = target.toSecsSinceEpoch();
        const Presented* shown = nullptr;
        waitFor(
            [&] {
                shown = surface->firstAfter(
                    t0, [&](const Presented& p) { return cardPictureOf(p, secs, epochBefore, gopSeconds); });
                return shown != nullptr;
            },
            kSeekWaitMs);
        (i == 0 ? start : seeks)->ms.push_back(shown ? shown->ms - t0 : -1);
        waitFor([] { return false; }, kSettleMs);
    }
    // Stops the stream before the play item is reset, which leaves the page free for the cloud
    // run.
    task->stopTask();
    preview->resetPlayBackVideoItemMsg();
    return true;
}

bool pageCloudSeeks(CloudFixture& cloud, const CloudClip& clip, int seeks, Row* row, QString* error)
{
    PageHost& page = host();
    if (!page.start(error))
        return false;
    // The fixture's test account is set before the page asks the cloud for anything.
    ConfigureManager::instance()->setLoginToken(CloudFixture::kTestToken);
    ConfigureManager::instance()->setUserId(CloudFixture::kTestUserId);
    // A uid for each clip, such as BENCH-CLOUD-MP4, gives the MP4 and HLS runs separate event
    // lists of one event each.
    const QString uid = QStringLiteral("BENCH-CLOUD-%1").arg(clip.what);
    CloudEventRoutes::Event event;
    event.eventId = QStringLiteral("bench-%1").arg(clip.what.toLower());
    event.date = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    event.time = QStringLiteral("10:05:00");
    event.clip = clip.clip;
    // The event must be in the simulator before the camera is set up below, or the page could
    // fetch an empty list.
    cloud.cloudEvents().addEvents(uid, {event});
    PreviewObject* preview = page.hub()->previewObj();
    CloudObj* cloudObj = page.hub()->cloudObj();
    preview->setCurrentPlayBackMode(2);
    DeviceMessage camera;
    camera.uid = uid.toLatin1();
    camera.networkMode = 0;
    camera.isSupportCloundStore = true;
    cloudObj->setUpPlayBackVideoItemMsg(&camera);
    QQuickItem* thumbnail = nullptr;
    waitFor(
        [&] {
            // The first event's (the events of a list are numbered on from the lists before).
            for (QQuickItem* item : visibleItems(page.root()))
                if (item->objectName().startsWith(QLatin1String("thumbnail_"))
                    && item->objectName() != QLatin1String("thumbnail_-1")) {
                    thumbnail = item;
                    break;
                }
            return thumbnail != nullptr;
        },
        10000);
    if (!thumbnail) {
        // The message names the thumbnails on show, thumbnail_-1 included, and the row count,
        // which tells an empty list from one whose rows are not displayed.
        QStringList shown;
        for (QQuickItem* item : visibleItems(page.root()))
            if (item->objectName().startsWith(QLatin1String("thumbnail_")))
                shown << item->objectName();
        *error = QStringLiteral("no thumbnail on the page (%1 rows; shown: %2)")
                     .arg(cloudObj->cloudStoreList()->rowCount())
                     .arg(shown.join(QLatin1Char(' ')));
        return false;
    }
    // The thumbnail's position is read after this pause, so a shift of the layout during it does
    // not make the double click miss.
    waitFor([] { return false; }, 300);
    QTest::mouseDClick(page.view(), Qt::LeftButton, Qt::NoModifier,
                       inWindow(thumbnail, QPointF(thumbnail->width() / 2, thumbnail->height() / 2)));
    VideoOperateMessage* item = cloudObj->playBackVideoItem();
    // Looked up after the double click, which opens the clip; a control task of another type gives
    // null and ends the run.
    auto* player = qobject_cast<CloudStorePlayTask*>(item->controlTask());
    QQuickItem* video = videoItemOf(page.root(), item->task());
    SeekSurface* surface = video ? watchVideoItem(video) : nullptr;
    if (!player || !surface) {
        *error = QStringLiteral("no player or no video item of the play item");
        return false;
    }
    // As in the direct bench, a picture and a duration must be there before the first seek.
    if (!waitFor([&] { return surface->count() > 0 && !player->duration().isEmpty(); }, 20000)) {
        *error = QStringLiteral("no picture after the double click");
        return false;
    }
    QQuickItem* slider = findItem(page.root(), QStringLiteral("progressSlider"), "QQuickSlider");
    if (!slider) {
        *error = QStringLiteral("no slider \"cloudProgressSlider\" on the page");
        return false;
    }
    for (int i = 0; i < seeks; ++i) {
        const double aim = cloudTarget(i);
        // A Controls slider keeps its handle within its padding; other sliders span their width.
        const double left = slider->property("leftPadding").isValid() ? slider->property("leftPadding").toDouble() : 0;
        const double avail = slider->property("availableWidth").isValid()
                                 ? slider->property("availableWidth").toDouble()
                                 : slider->width();
        // A slider without a handle property gives null here, and knob becomes 0.
        auto* handle = qvariant_cast<QQuickItem*>(slider->property("handle"));
        const double knob = handle ? handle->width() : 0;
        const double y = slider->height() / 2;
        // The handle's centre travels over avail - knob, starting half a knob in. With left 6,
        // avail 400, knob 20 and aim 0.6, x is 6 + 10 + 228 = 244.
        const QPoint to = inWindow(slider, QPointF(left + knob / 2 + aim * (avail - knob), y));
        // The press lands 12 px to the left and two moves of 6 px bring the pointer to the target,
        // so the slider sees a drag and not a mere click.
        const QPoint from = to - QPoint(12, 0);
        QTest::mousePress(page.view(), Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(page.view(), to - QPoint(6, 0));
        QTest::mouseMove(page.view(), to);
        // What the release hands to the player: the value the slider was moved to.
        const double value = slider->property("value").toDouble();
        // Read after the drag and before t0, so that only the release and what follows it are
        // timed.
        row->waiting.push_back(qobject_cast<VideoItem*>(video)->waitingFrames());
        const double t0 = msNow();
        QTest::mouseRelease(page.view(), Qt::LeftButton, Qt::NoModifier, to);
        const Presented* shown = nullptr;
        waitFor(
            [&] {
                shown = surface->firstAfter(t0, [&](const Presented& p) { return cloudPictureOf(p, value); });
                return shown != nullptr;
            },
            kSeekWaitMs);
        row->ms.push_back(shown ? shown->ms - t0 : -1);
        waitFor([] { return false; }, kSettleMs);
    }
    // Closes the clip before resetting the play item; the next clip is then opened on the same
    // page.
    cloudObj->closeCloudVideo();
    cloudObj->resetPlayBackVideoItemMsg();
    return true;
}

} // namespace playbackseek
