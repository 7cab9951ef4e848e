/*
 * Works through a page's list of item names on a 100 ms poll timer, posts mouse events to the item
 * found for each name, then logs a line once the page shows what was awaited. step() drives it:
 * while m_next has clicks left it looks for the item and lets it settle, afterwards it asks
 * pageMark() until an answer has held long enough. Posted events are handled after the poll that
 * sent them, so a later poll reads their effect. m_waited bounds each stage and restarts as m_next
 * moves on. The playback pages need setPlayBackObjects() before start().
 */
#include "democlicker.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QWindow>

#include "cloud/cloudobj.h"
#include "device/devicemanagermodel.h"
#include "device/deviceobject.h"
#include "device/landevicelist.h"
#include "live/display/rendertask.h"
#include "live/display/videoitem.h"
#include "live/session/decodetask.h"
#include "playback/playbacktask.h"
#include "preview/previewobject.h"
#include "records/devicelistmodel.h"
#include "records/devicemessage.h"
#include "records/devicetreeitem.h"
#include "records/videooperatemessage.h"

namespace {

// Per page, the items a user clicks to reach it.
struct PageClicks
{
    const char* page;
    // In click order. An empty list sends step() straight to waiting for the page's mark.
    QStringList clicks;
};

const QList<PageClicks>& clickTable()
{
    static const QList<PageClicks> table{
        {"devices", {}},
        {"lan-search", {QStringLiteral("addDeviceButton"), QStringLiteral("searchButton")}},
        {"settings",
         {QStringLiteral("manageDeviceButton"), QStringLiteral("settingButton_0"),
          QStringLiteral("menuEntry_网络信息")}},
        {"card-playback", {QStringLiteral("playBackButton"), QStringLiteral("customTimeLine")}},
        {"cloud-playback",
         {QStringLiteral("playBackButton"), QStringLiteral("cloudPill"), QStringLiteral("thumbnail_0")}},
    };
    return table;
}

// The waits below are tested only at a poll, so each ends up to about one interval late.
constexpr int kPollMs = 100;
constexpr int kItemWaitMs = 15000; // per item to click
constexpr int kMarkWaitMs = 40000; // for the page's mark after the last click
// The page's first picture after it has what it shows.
constexpr int kSettleMs = 500;
// An item shown this long takes a click: a window just shown may not take input yet.
constexpr int kClickSettleMs = 400;
// Clicks on the time line before it counts as missed (each one learns more of its scale).
constexpr int kTimeLineTries = 5;

// Depth first, the item itself before its children, so the first match in child order wins when a
// name occurs twice. A hidden item ends the search of its whole subtree. A match that is disabled
// or has no size is passed over and its children are still searched.
QQuickItem* findVisible(QQuickItem* root, const QString& name)
{
    if (!root || !root->isVisible())
        return nullptr;
    if (root->objectName() == name && root->isEnabled() && root->width() > 0 && root->height() > 0)
        return root;
    const QList<QQuickItem*> children = root->childItems();
    for (QQuickItem* child : children)
        if (QQuickItem* found = findVisible(child, name))
            return found;
    return nullptr;
}

// The shown QML windows (dialogs), the main page's own off-screen window left out.
QList<QQuickWindow*> shownWindows(const QQuickWidget* mainPage)
{
    QList<QQuickWindow*> out;
    const QWindowList windows = QGuiApplication::topLevelWindows();
    for (QWindow* w : windows) {
        auto* quick = qobject_cast<QQuickWindow*>(w);
        // The cast gives null for windows that are not QML ones. With no main page, no window is
        // left out.
        if (quick && quick->isVisible() && (!mainPage || quick != mainPage->quickWindow()))
            out << quick;
    }
    return out;
}

// Tests neither exposure nor modality, since its callers read what the window shows and do not
// click in it.
QQuickWindow* windowNamed(const QQuickWidget* mainPage, const QString& name)
{
    for (QQuickWindow* w : shownWindows(mainPage))
        if (w->objectName() == name)
            return w;
    return nullptr;
}

// False while a modal window other than this one is up (a user's click would not get through).
bool takesInput(const QWindow* window)
{
    const QWindow* modal = QGuiApplication::modalWindow();
    // With no modal window up, a null window passes too; with one up, only that window does.
    return !modal || modal == window;
}

// The shown VideoItem below root that displays the render task's pictures.
QQuickItem* videoItemOf(QQuickItem* root, RenderTask* render)
{
    // A null render task is refused here, because an item that has no task yet would otherwise
    // compare equal to it.
    if (!root || !render || !root->isVisible())
        return nullptr;
    if (auto* video = qobject_cast<VideoItem*>(root))
        if (video->task() == render && video->width() > 0 && video->height() > 0)
            return video;
    const QList<QQuickItem*> children = root->childItems();
    for (QQuickItem* child : children)
        if (QQuickItem* found = videoItemOf(child, render))
            return found;
    return nullptr;
}

QString textOf(QQuickItem* item)
{
    // A missing item and an item without a text property both read as empty, which the callers
    // take as not shown yet.
    return item ? item->property("text").toString() : QString();
}

// Looks the role up by its QML name; an unknown name becomes role -1. The model must not be null.
QString roleText(const QAbstractItemModel* model, int row, const QByteArray& role)
{
    const QHash<int, QByteArray> names = model->roleNames();
    return model->data(model->index(row, 0), names.key(role, -1)).toString();
}

} // namespace

QStringList DemoClicker::pages()
{
    QStringList out;
    for (const PageClicks& p : clickTable())
        out << QLatin1String(p.page);
    return out;
}

QStringList DemoClicker::clicksOf(const QString& page)
{
    for (const PageClicks& p : clickTable())
        if (page == QLatin1String(p.page))
            return p.clicks;
    // An unknown page clicks nothing and ends with the general line at the end of pageMark().
    return {};
}

DemoClicker::DemoClicker(const QString& page, QQuickWidget* mainPage, DeviceObject* device, QObject* parent)
    : QObject(parent), m_page(page), m_clicks(clicksOf(page)), m_mainPage(mainPage), m_device(device)
{
    m_poll.setInterval(kPollMs);
    connect(&m_poll, &QTimer::timeout, this, &DemoClicker::step);
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &DemoClicker::stop);
}

void DemoClicker::start()
{
    // A second start would restart m_waited in the middle of a page, and a start after stop()
    // would run with the signal connections cut.
    if (m_started || m_stopped)
        return;
    m_started = true;
    qInfo().noquote() << QStringLiteral("demo: opening page %1").arg(m_page);
    m_waited.start();
    m_poll.start();
}

// The main page is searched first, so its item wins over one of the same name in a dialog. The
// modal test is made for each window on its own: while a dialog is modal, the main page is skipped
// and the dialog is still searched.
QQuickItem* DemoClicker::clickableItem(const QString& name) const
{
    if (m_mainPage && m_mainPage->isVisible() && m_mainPage->window()
        && takesInput(m_mainPage->window()->windowHandle())) {
        if (QQuickItem* found = findVisible(m_mainPage->rootObject(), name))
            return found;
    }
    for (QQuickWindow* w : shownWindows(m_mainPage)) {
        // A window can be visible before the platform has put it on the screen; until it is
        // exposed its items are not offered.
        if (!takesInput(w) || !w->isExposed())
            continue;
        if (QQuickItem* found = findVisible(w->contentItem(), name))
            return found;
    }
    return nullptr;
}

// Turns a point in the item into the three positions a mouse event carries: in the receiver, in
// its top-level window and on the screen. For a QML window the first two are the same. An item
// that is null or in no window gets no event.
void DemoClicker::postMouse(QQuickItem* item, const QPointF& at, QEvent::Type type, Qt::MouseButton button,
                            Qt::MouseButtons buttons) const
{
    QQuickWindow* window = item ? item->window() : nullptr;
    if (!window)
        return;
    const QPointF scene = item->mapToScene(at);
    QObject* target = window;
    QPointF local = scene;
    QPointF inWindow = scene;
    QPointF global = window->mapToGlobal(scene.toPoint());
    if (m_mainPage && window == m_mainPage->quickWindow()) {
        // The main page draws off-screen; its widget takes the events in its own coordinates.
        target = m_mainPage;
        inWindow = m_mainPage->mapTo(m_mainPage->window(), scene.toPoint());
        global = m_mainPage->mapToGlobal(scene.toPoint());
    }
    // The event queue takes ownership of the event. Events for one target arrive in the order they
    // were posted, which keeps a press before its release, but none has been handled when this
    // returns.
    QCoreApplication::postEvent(target,
                                new QMouseEvent(type, local, inWindow, global, button, buttons, Qt::NoModifier));
}

void DemoClicker::click(QQuickItem* item) const
{
    if (item)
        click(item, QPointF(item->width() / 2, item->height() / 2));
}

void DemoClicker::click(QQuickItem* item, const QPointF& at) const
{
    hover(item, at);
    // The last argument is the state after the event: the left button is held after a press and no
    // button is after a release.
    postMouse(item, at, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
    postMouse(item, at, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
}

void DemoClicker::hover(QQuickItem* item, const QPointF& at) const
{
    postMouse(item, at, QEvent::MouseMove, Qt::NoButton, Qt::NoButton);
}

// The main page gets move, press, release, double click, release; a window gets a further press
// just before the double click.
void DemoClicker::doubleClick(QQuickItem* item) const
{
    if (!item || !item->window())
        return;
    const QPointF at(item->width() / 2, item->height() / 2);
    click(item, at);
    // A widget gets no second press (the double click stands for it); a window does.
    if (!m_mainPage || item->window() != m_mainPage->quickWindow())
        postMouse(item, at, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
    postMouse(item, at, QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton);
    postMouse(item, at, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
}

// Both are held as guarded pointers and turn null when the objects go. Without them the time line
// has no day's list and playing() gets no item, so the waits run out.
void DemoClicker::setPlayBackObjects(PreviewObject* preview, CloudObj* cloud)
{
    m_preview = preview;
    m_cloud = cloud;
}

// Called at each poll until it returns true, with one click at most per call. The call after a
// click asks the time line which time was chosen: inside a recording ends it, a miss corrects the
// scale and clicks again. False therefore means either no list yet or a click still to be judged.
bool DemoClicker::clickTimeLine(QQuickItem* timeLine)
{
    VideoOperateMessage* item = m_preview ? m_preview->playBackVideoItem() : nullptr;
    auto* session = item ? qobject_cast<PlayBackTask*>(item->controlTask()) : nullptr;
    const QList<PlayBackData> day = session ? session->eventList() : QList<PlayBackData>();
    if (day.isEmpty())
        return false; // the day's list is not in yet
    // Both ends of a recording count as inside.
    const auto inside = [&day](qint64 secs) {
        for (const PlayBackData& d : day)
            if (d.startSecs <= secs && secs <= d.endSecs)
                return true;
        return false;
    };
    if (m_timeLineClicks > 0) {
        // What the last click chose, once the events have been taken.
        QString chosen;
        // If the call fails, chosen stays empty, the time is invalid and the click counts as a
        // miss that leaves the scale as it is.
        QMetaObject::invokeMethod(timeLine, "getCurrentPlayPositonTimeStr", Q_RETURN_ARG(QString, chosen));
        const QDateTime at = QDateTime::fromString(chosen, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (at.isValid() && inside(at.toSecsSinceEpoch())) {
            qInfo().noquote() << QStringLiteral("demo: time line clicked at %1").arg(chosen);
            return true;
        }
        // True here only lets step() go on; the click did not land. The fifth click is judged by
        // the call after it.
        if (m_timeLineClicks >= kTimeLineTries) {
            qInfo().noquote()
                << QStringLiteral("demo: time line clicks missed the recordings (last \"%1\")").arg(chosen);
            return true;
        }
        // The view starts at 0:00: the chosen minute tells the pixels a minute.
        const double minute = at.isValid() ? at.time().hour() * 60 + at.time().minute() + 0.5 : 0;
        // Example: the first guess of 1 pixel a minute aims at minute 600.5 and clicks at x 600.5.
        // If the time line answers 05:00, that is minute 300.5, so the scale becomes 600.5 /
        // 300.5, about 2, and the next click goes to x 1200.
        if (minute > 0 && m_timeLineScale > 0)
            m_timeLineScale = m_timeLineScale * m_lastTimeLineMinute / minute;
    }
    // Ten minutes into the second recording of the day (the first when there is one), at most its middle.
    const PlayBackData& recording = day.at(qMin(1, day.size() - 1));
    // An hour-long recording is aimed at 600 s after its start, one of 120 s at 60 s, so the
    // target stays inside a short one.
    const qint64 target = recording.startSecs + qMin<qint64>(600, (recording.endSecs - recording.startSecs) / 2);
    const QTime time = QDateTime::fromSecsSinceEpoch(target).time();
    // Seconds are dropped and half a minute added, to aim at the middle of the minute; the chosen
    // time above is rounded the same way, so the two can be compared.
    m_lastTimeLineMinute = time.hour() * 60 + time.minute() + 0.5;
    if (m_timeLineScale <= 0)
        m_timeLineScale = 1; // a first guess: one pixel a minute
    // Kept a pixel inside both edges, so that the click still hits the item when the scale is far
    // off.
    const QPointF at(qBound(1.0, m_lastTimeLineMinute * m_timeLineScale, timeLine->width() - 1),
                     timeLine->height() / 2);
    qInfo().noquote() << QStringLiteral("demo: clicking customTimeLine at x %1 for %2")
                             .arg(at.x(), 0, 'f', 1)
                             .arg(time.toString(QStringLiteral("HH:mm")));
    click(timeLine, at);
    ++m_timeLineClicks;
    m_pictureSeen = false;
    return false;
}

// One poll does at most one thing: click an item, give one up, or test the mark. Each change of
// m_next restarts m_waited, so every stage gets its full bound.
void DemoClicker::step()
{
    if (m_stopped || !m_device)
        return;
    if (m_next < m_clicks.size()) {
        const QString name = m_clicks.at(m_next);
        QQuickItem* item = clickableItem(name);
        // The settle time counts unbroken presence: an item seen for 300 ms that then vanishes
        // starts again from zero.
        if (!item)
            m_itemSeen.invalidate();
        else if (!m_itemSeen.isValid())
            m_itemSeen.start();
        if (!item || m_itemSeen.elapsed() < kClickSettleMs) {
            // Only a missing item runs into the bound; one that is there but still settling is
            // waited for.
            if (!item && m_waited.elapsed() > kItemWaitMs) {
                qInfo().noquote() << QStringLiteral("demo: item %1 not found").arg(name);
                ++m_next;
                m_waited.start();
            }
            return;
        }
        if (name == QLatin1String("settingButton_0")) {
            // The settings page of the demo is that of an online account camera.
            DeviceManagerModel* model = m_device->deviceManagerModel();
            // This is only logged and the click follows either way. A missing model or an empty
            // list counts as not an account camera.
            const bool account = model && model->rowCount() > 0 && roleText(model, 0, "netMode") == QLatin1String("0")
                                 && model->data(model->index(0, 0), model->roleNames().key("isOnLine", -1)).toBool();
            qInfo().noquote() << QStringLiteral("demo: first managed camera %1 is %2")
                                     .arg(model ? roleText(model, 0, "uid") : QString(),
                                          account ? QStringLiteral("an online account camera")
                                                  : QStringLiteral("not an online account camera"));
        }
        // The name holds non-Latin-1 characters, so it cannot be compared through QLatin1String as
        // the others are.
        if (name == QStringLiteral("menuEntry_网络信息")) {
            m_answers.clear();
            disconnect(m_answerConnection);
            // Connected before the click is posted, so that no answer to it is missed, while the
            // clear above drops the earlier ones.
            m_answerConnection = connect(m_device->deviceManagerModel(), &DeviceManagerModel::mqttResponse, this,
                                         [this](const QString& type) { m_answers.insert(type); });
        }
        if (name == QLatin1String("searchButton"))
            m_searchSeen = false;
        if (name == QLatin1String("customTimeLine")) {
            // Once the day's list is in: a hover and a click inside a recording.
            if (!clickTimeLine(item)) {
                // The longer bound applies because the day's list has to arrive first. The clicks
                // on the time line do not restart m_waited, so all tries share it.
                if (m_waited.elapsed() > kMarkWaitMs) {
                    qInfo().noquote() << QStringLiteral("demo: item %1 not found").arg(name);
                    ++m_next;
                    m_waited.start();
                }
                return;
            }
            m_itemSeen.invalidate();
            ++m_next;
            m_waited.start();
            return;
        }
        m_pictureSeen = false;
        if (name.startsWith(QLatin1String("thumbnail_"))) {
            qInfo().noquote() << QStringLiteral("demo: double-clicking %1").arg(name);
            doubleClick(item);
        } else {
            qInfo().noquote() << QStringLiteral("demo: clicking %1").arg(name);
            click(item);
        }
        // The next item has to earn its own settle time, even if it is on screen already.
        m_itemSeen.invalidate();
        ++m_next;
        m_waited.start();
        return;
    }
    const QString mark = pageMark();
    if (mark.isEmpty()) {
        // One empty answer starts the settle time over, so the mark has to hold at every poll for
        // 500 ms.
        m_markReady.invalidate();
    } else if (!m_markReady.isValid()) {
        m_markReady.start();
    } else if (m_markReady.elapsed() >= kSettleMs) {
        // What the mark tells has been on screen for a moment: the page's picture shows it.
        qInfo().noquote() << mark;
        stop();
        return;
    }
    // Also applies while a mark is settling: one that first holds after 39.8 s is given up when
    // the 40 s pass.
    if (m_waited.elapsed() > kMarkWaitMs) {
        qInfo().noquote() << QStringLiteral("demo: page %1 not shown within %2 s").arg(m_page).arg(kMarkWaitMs / 1000);
        stop();
    }
}

// An empty string means not yet. step() calls this at every poll after the last click, so the
// checks behind it must not block.
QString DemoClicker::pageMark()
{
    if (m_page == QLatin1String("devices"))
        return devicesShown();
    if (m_page == QLatin1String("lan-search"))
        return lanSearchDone();
    if (m_page == QLatin1String("settings"))
        return networkShown();
    if (m_page == QLatin1String("card-playback"))
        return playing(m_preview ? m_preview->playBackVideoItem() : nullptr, QStringLiteral("card"));
    if (m_page == QLatin1String("cloud-playback"))
        return playing(m_cloud ? m_cloud->playBackVideoItem() : nullptr, QStringLiteral("cloud"));
    // A page without a check of its own counts as shown at once.
    return QStringLiteral("demo: page %1 shown").arg(m_page);
}

QString DemoClicker::devicesShown()
{
    DeviceTreeItem* branch = m_device->deviceListModel()->onLineBranch();
    if (!branch || branch->childCount() == 0 || !m_mainPage)
        return {};
    QStringList shown;
    for (int i = 0; i < branch->childCount(); ++i) {
        DeviceTreeItem* camera = branch->child(i);
        const QString uid = camera ? camera->deviceMessage()->getUid() : QString();
        // A single camera without a visible row withholds the whole mark, so a half-filled list is
        // never reported.
        if (!findVisible(m_mainPage->rootObject(), QStringLiteral("deviceRow:") + uid))
            return {};
        shown << QStringLiteral("%1 %2").arg(uid, camera->deviceName());
    }
    return QStringLiteral("demo: devices shown: %1").arg(shown.join(QStringLiteral(", ")));
}

QString DemoClicker::lanSearchDone()
{
    QQuickWindow* window = windowNamed(m_mainPage, QStringLiteral("lanSearchPage"));
    if (!window)
        return {};
    if (window->property("searching").toBool()) {
        m_searchSeen = true;
        return {};
    }
    const QList<DeviceMessage*>& rows = m_device->lanDeviceList()->devices();
    // Rows alone are not enough, as they may be from before this search: a poll must have caught
    // the search running first.
    if (!m_searchSeen || rows.isEmpty())
        return {};
    QStringList out;
    for (const DeviceMessage* row : rows)
        out << QStringLiteral("%1 %2 %3").arg(row->getUid(), row->getIp(), row->getMac());
    return QStringLiteral("demo: lan search done: %1").arg(out.join(QStringLiteral("; ")));
}

QString DemoClicker::networkShown()
{
    // The texts are read only once both answers are in, so values on the page before that do not
    // count.
    if (!m_answers.contains(QStringLiteral("DeviceWifiInfo")) || !m_answers.contains(QStringLiteral("DeviceAPList")))
        return {};
    QQuickWindow* window = windowNamed(m_mainPage, QStringLiteral("deviceSetting"));
    QQuickItem* page = window ? findVisible(window->contentItem(), QStringLiteral("networkPage")) : nullptr;
    if (!page)
        return {};
    const QString name = textOf(findVisible(page, QStringLiteral("networkNameText")));
    const QString signal = textOf(findVisible(page, QStringLiteral("signalText")));
    if (name.isEmpty() || signal.isEmpty())
        return {};
    return QStringLiteral("demo: network shown: %1 %2").arg(name, signal);
}

// Needs three things at once: a session that plays, a picture with a size from the current render
// task, and a visible video item bound to that task.
QString DemoClicker::playing(VideoOperateMessage* item, const QString& what)
{
    if (!item)
        return {};
    auto* render = qobject_cast<RenderTask*>(item->task());
    // Runs at the first call and whenever the play item gets another render task; pictures of the
    // former task then no longer count.
    if (render != m_pictureSource) {
        // Pictures come from the play item's render task, maybe from a job's thread.
        disconnect(m_pictureConnection);
        m_pictureSource = render;
        m_pictureSeen = false;
        if (render)
            m_pictureConnection =
                connect(render, &RenderTask::signalUpdateVideoData, this, [this](const VideoInformation& frame) {
                    // With this object as context, a frame signalled from another thread is queued
                    // to the GUI thread, so the flag is touched only there.
                    if (frame.width > 0 && frame.height > 0)
                        m_pictureSeen = true;
                });
    }
    auto* session = qobject_cast<DecodeTask*>(item->controlTask());
    if (!session || !session->isPlayVideo1() || !m_pictureSeen)
        return {};
    // Where the page shows the play item's pictures, on the screen.
    QQuickItem* video = m_mainPage ? videoItemOf(m_mainPage->rootObject(), render) : nullptr;
    if (!video)
        return {};
    // Example: an item at 200,80 in a page whose corner is at 100,50 on the screen is logged as
    // 300,130.
    const QPoint topLeft = m_mainPage->mapToGlobal(video->mapToScene(QPointF(0, 0)).toPoint());
    const QString uid = QString::fromLatin1(item->deviceMsg()->uid);
    return QStringLiteral("demo: %1 playing: %2, video area %3,%4 %5x%6")
        .arg(what, uid)
        .arg(topLeft.x())
        .arg(topLeft.y())
        .arg(qRound(video->width()))
        .arg(qRound(video->height()));
}

// Final, since start() refuses afterwards. It may run twice, after the mark and again at quit;
// disconnecting a connection that is empty or already cut does nothing.
void DemoClicker::stop()
{
    m_stopped = true;
    m_poll.stop();
    disconnect(m_answerConnection);
    disconnect(m_pictureConnection);
}
