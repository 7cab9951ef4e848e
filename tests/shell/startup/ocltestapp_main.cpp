// The program with test hooks: the real start-up through runApplication, with
// recording hub objects and actions chosen by environment variables and read,
// one a line, from standard input. It reports on stdout, one line per event.
#include <QMessageBox>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QTest>

#include <csignal>
#include <cstdio>
#include <memory>

#include <unistd.h>

#include "account/loginobj.h"
#include "app/application.h"
#include "app/pagestylemanager.h"
#include "app/qmlwidget.h"
#include "app/runapplication.h"
#include "cloud/cloudobj.h"
#include "device/devicemanagermodel.h"
#include "device/deviceobject.h"
#include "device/landevicelist.h"
#include "device/lancachewriter.h"
#include "device/msgwrandevlist.h"
#include "device/msgwraninfo.h"
#include "live/display/rendertask.h"
#include "live/session/decodetask.h"
#include "live/wall/videolistmodel.h"
#include "live/wall/videopagemessage.h"
#include "p2ptestcontrol.h"
#include "preview/previewobject.h"
#include "records/devicelistmodel.h"
#include "records/devicetreeitem.h"
#include "records/notifymessage.h"
#include "records/videoinformation.h"
#include "records/videooperatemessage.h"
#include "shell/configuremanager.h"
#include "shell/enumnamespace.h"
#include "shell/informationnotifier.h"
#include "sysinfo.h"

namespace {
// A QPointer turns null by itself when the page's root object is destroyed, so the recording
// destructors can tell whether a hub object died before or after the page. runActions sets it;
// until then it reads as gone.
QPointer<QObject> g_page;

// Every report line goes through here. Standard output to a pipe is buffered in blocks, so without
// the flush a reader waiting for a line such as READY could wait on text still held in this
// process.
void say(const QString& line)
{
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// Wraps a hub class so that its life cycle shows on stdout. Each hook runs the base version first
// and prints afterwards, so a HOOK or NOTIFY line means that the base work has returned.
template <typename Base>
class Recording : public Base
{
public:
    explicit Recording(const char* name) : m_name(QString::fromLatin1(name)) {}
    // A derived destructor runs before that of its base, so this line comes out before Base starts
    // to take itself down.
    ~Recording() override { say(QStringLiteral("DTOR %1 page=%2").arg(m_name, g_page ? "alive" : "gone")); }
    void createInit() override
    {
        Base::createInit();
        say(QStringLiteral("HOOK %1 createInit").arg(m_name));
    }
    void afterPageLoadInit() override
    {
        Base::afterPageLoadInit();
        say(QStringLiteral("HOOK %1 afterPageLoadInit").arg(m_name));
    }
    void appAboutToQuit() override
    {
        Base::appAboutToQuit();
        say(QStringLiteral("HOOK %1 appAboutToQuit").arg(m_name));
    }
    void handleNotifyMessage(NotifyMessage* m) override
    {
        Base::handleNotifyMessage(m);
        // The parameters are joined with commas inside the brackets, and only the type name of the
        // payload is printed, not its value. A null type name prints as "none".
        say(QStringLiteral("NOTIFY %1 %2 [%3] %4")
                .arg(m_name)
                .arg(m->command)
                .arg(m->paramList.join(','))
                .arg(QString::fromLatin1(m->data.typeName() ? m->data.typeName() : "none")));
    }

protected:
    QString m_name;
};

// Adds the loginCorvane call to what Recording reports for the login object.
class RecordingLogin : public Recording<LoginObj>
{
public:
    RecordingLogin() : Recording<LoginObj>("LoginObj") {}
    int loginCorvane() override
    {
        // Printed before the base call, unlike the hooks, so the attempt is on record whatever the
        // call returns or however long it takes.
        say(QStringLiteral("LOGINOBJ loginCorvane"));
        return LoginObj::loginCorvane();
    }
};

// Supplies the recording classes in place of the plain hub classes. Each function allocates a new
// object when called, so nothing is built before the start-up asks for it.
DispatchObj::Factory factory()
{
    DispatchObj::Factory f;
    f.preview = [] { return new Recording<PreviewObject>("PreviewObject"); };
    f.device = [] { return new Recording<DeviceObject>("DeviceObject"); };
    f.login = [] { return new RecordingLogin; };
    f.cloud = [] { return new Recording<CloudObj>("CloudObj"); };
    f.pageStyle = [] { return new Recording<PageStyleManager>("PageStyleManager"); };
    return f;
}

class KeyWatcher : public QObject
{
protected:
    // Reports key presses only and passes the event on: QObject::eventFilter returns false, so the
    // watched window still gets the key.
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress)
            say(QStringLiteral("QMLKEY %1").arg(static_cast<QKeyEvent*>(e)->key()));
        return QObject::eventFilter(o, e);
    }
};

// The camera node of a uid in either branch, or null.
DeviceTreeItem* cameraNode(DeviceObject* device, const QString& uid)
{
    // The account branch is searched first, so a uid present in both branches gives the account
    // node.
    for (DeviceTreeItem* branch : {device->deviceListModel()->onLineBranch(), device->deviceListModel()->lanBranch()}) {
        for (int i = 0; i < branch->childCount(); ++i) {
            DeviceTreeItem* node = branch->child(i);
            if (node && QString::fromLatin1(node->deviceMessage()->uid) == uid)
                return node;
        }
    }
    return nullptr;
}

// "camera:UID:LENSES:PASSWORD": a LAN camera node, as a LAN search adds one.
void addCamera(DeviceObject* device, const QStringList& parts)
{
    const QString uid = parts.value(1);
    // Only the exact value 2 makes a two-lens camera; 1, 3, an empty field or text that is no
    // number all give one lens.
    const int lenses = parts.value(2).toInt() == 2 ? 2 : 1;
    DeviceMessage record;
    record.reset();
    record.uid = uid.toLatin1();
    record.pwd = parts.value(3).toUtf8();
    record.deviceType = lenses == 2 ? 1 : 0;
    record.networkMode = 1;
    record.deviceName = uid;
    record.videoIndex = 0;
    DeviceListModel* tree = device->deviceListModel();
    // The nodes are appended directly to the tree, past the model's own row signals, so attached
    // views learn of them through the reset. It has to enclose all the appends, the lens rows
    // included, and be closed by endModelReset.
    tree->beginModelReset();
    auto* node = new DeviceTreeItem(tree->lanBranch());
    node->setDeviceMessage(&record);
    node->setDeviceName(uid);
    tree->lanBranch()->appendChild(node);
    // Two lenses give child rows 0 and 1. With one lens the condition fails at once and the camera
    // stays a leaf, which playLens relies on when it picks the node to play.
    for (int lens = 0; lens < lenses && lenses == 2; ++lens) {
        auto* row = new DeviceTreeItem(node);
        // The one record is reused for the rows, so the lens number must be set before the record
        // is handed to each row.
        record.videoIndex = lens;
        row->setDeviceMessage(&record);
        row->setDeviceName(QStringLiteral("lens %1").arg(lens));
        node->appendChild(row);
    }
    tree->endModelReset();
    say(QStringLiteral("CAMERA %1 lenses=%2").arg(uid).arg(lenses));
}

// Reports "STREAMING tile=N uid=U lens=L" once the tile shows its lens: load
// state 0 after a picture passed its render task. "LOADFAIL" on state 2.
class TileWatch : public QObject
{
public:
    TileWatch(VideoOperateMessage* tile, const QByteArray& uid, int lens, QObject* parent)
        : QObject(parent), m_tile(tile), m_uid(uid), m_lens(lens)
    {
        connect(tile, &VideoOperateMessage::isVideoLoadStatusChanged, this, &TileWatch::check);
        connect(tile, &VideoOperateMessage::taskChanged, this, &TileWatch::follow);
        // The tile may already have its task when the watch is made, as in playLens, where
        // playDevice runs first. No taskChanged would come for that one, so it is picked up here.
        follow();
    }

private:
    // Attaches to the tile's current render task and waits for its first real picture. It does
    // nothing while the tile has no RenderTask, since taskChanged calls it again, nor once a
    // picture has been seen.
    void follow()
    {
        auto* render = m_tile ? qobject_cast<RenderTask*>(m_tile->task()) : nullptr;
        if (!render || m_seen)
            return;
        // The lambda needs the connection handle to disconnect itself, but the handle exists only
        // after connect returns. The shared holder is captured first and filled afterwards, and it
        // lives as long as the lambda does.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = connect(render, &RenderTask::signalUpdateVideoData, this,
                              [this, connection](const VideoInformation& frame) {
                                  // A frame without a size is no picture; the connection stays and
                                  // the next frame is tried.
                                  if (frame.width <= 0 || frame.height <= 0)
                                      return;
                                  disconnect(*connection);
                                  m_seen = true;
                                  check();
                              });
    }
    // Runs on each load status change and on the first picture, because either may come last.
    // STREAMING needs both and is printed once; LOADFAIL can be printed again by later status
    // changes.
    void check()
    {
        if (!m_tile || m_done)
            return;
        if (m_tile->videoLoadStatus() == VideoLoadStatus::Failed) {
            say(QStringLiteral("LOADFAIL tile=%1 %2").arg(m_tile->logicIndex()).arg(m_tile->errorTips()));
            return;
        }
        // The uid and the lens are compared as well, because the tile may have been given another
        // camera since the watch was made. Its picture must not count for this one.
        if (!m_seen || m_tile->videoLoadStatus() != VideoLoadStatus::Shown || m_tile->deviceMsg()->uid != m_uid
            || m_tile->deviceMsg()->videoIndex != m_lens)
            return;
        m_done = true;
        say(QStringLiteral("STREAMING tile=%1 uid=%2 lens=%3")
                .arg(m_tile->logicIndex())
                .arg(QString::fromLatin1(m_uid))
                .arg(m_lens));
    }

    // The watch belongs to its parent and can outlive the tile, so the pointer is a guarded one
    // and is tested before use.
    QPointer<VideoOperateMessage> m_tile;
    QByteArray m_uid;
    int m_lens = 0;
    // Set by the first frame with a size and never cleared, so a later change of task does not ask
    // for a second picture.
    bool m_seen = false;
    bool m_done = false;
};

// "play:UID:LENS:TILE": a click on the tile of the camera's wall, then a
// double-click on the lens in the device list.
void playLens(Application& app, const QStringList& parts)
{
    DeviceObject* device = app.dispatchObj()->deviceObj();
    PreviewObject* preview = app.dispatchObj()->previewObj();
    const QString uid = parts.value(1);
    const int lens = parts.value(2).toInt();
    const int number = parts.value(3).toInt();
    DeviceTreeItem* leaf = cameraNode(device, uid);
    // A two-lens camera plays through its lens rows, so LENS picks the child. A camera without
    // children is played itself and LENS has no effect on the choice.
    if (leaf && leaf->childCount() > 0)
        leaf = leaf->child(lens);
    if (!leaf) {
        say(QStringLiteral("PLAY %1 no such camera").arg(uid));
        return;
    }
    // Network mode 1, the value addCamera stores, puts the camera on the LAN wall; any other mode
    // uses the account wall.
    VideoListModel* wall =
        leaf->deviceMessage()->networkMode == 1 ? preview->lanVideoListModel() : preview->onLineVideoListModel();
    // playDevice is given the node but no tile number, so the tile has to be selected beforehand.
    // The check below makes sure the wall's current tile really is the one asked for before a
    // watch is put on it.
    wall->selectVideoItem(number);
    device->playDevice(leaf);
    VideoOperateMessage* tile = wall->currentVideoItem();
    if (!tile || tile->logicIndex() != number) {
        say(QStringLiteral("PLAY %1 tile %2 not selected").arg(uid).arg(number));
        return;
    }
    // The application object is the parent, so the watch stays alive after this function returns
    // and goes on reporting from the event loop.
    new TileWatch(tile, leaf->deviceMessage()->uid, leaf->deviceMessage()->videoIndex, &app);
    say(QStringLiteral("PLAY %1 lens=%2 tile=%3").arg(uid).arg(lens).arg(number));
}

// "click:OBJECTNAME": a left click in the middle of the page's item of that name.
// The shown item of that object name below item, searched through the visual
// children (a view's delegates have no QObject parent); the first one when
// none of that name is shown.
QQuickItem* findVisualChild(QQuickItem* item, const QString& name)
{
    // The queue makes this a breadth-first search: children go to the back, so an item nearer the
    // start wins over a deeper one of the same name. The first hidden match is only a fallback,
    // which lets callers tell "hidden" from "missing".
    QQuickItem* hidden = nullptr;
    QList<QQuickItem*> queue = item->childItems();
    while (!queue.isEmpty()) {
        QQuickItem* child = queue.takeFirst();
        if (child->objectName() == name) {
            // For a QQuickItem this is the effective visibility, so an item inside a hidden parent
            // counts as hidden too.
            if (child->isVisible())
                return child;
            if (!hidden)
                hidden = child;
        }
        queue += child->childItems();
    }
    return hidden;
}

// The page's item of that object name; "a/b" is the item b inside the item a.
QQuickItem* findItem(Application& app, const QString& path)
{
    // A root that is missing or is no QQuickItem gives null here, and the loop then ends at once
    // with null as the result.
    QQuickItem* item = qobject_cast<QQuickItem*>(app.qmlWidget()->rootObject());
    for (const QString& name : path.split('/')) {
        if (!item)
            break;
        item = findVisualChild(item, name);
    }
    return item;
}

// A click (or a double click) at the centre of a shown item.
void clickItem(Application& app, const QString& name, bool twice = false)
{
    QQuickItem* item = findItem(app, name);
    const QString what = twice ? QStringLiteral("DBLCLICK") : QStringLiteral("CLICK");
    // The click is sent to a position, not to the item, so for a hidden item it would reach
    // whatever else lies at that spot. Such a request is reported and dropped.
    if (!item || !item->isVisible()) {
        say(QStringLiteral("%1 %2 %3").arg(what, name, item ? "hidden" : "missing"));
        return;
    }
    // The events go to the widget, so the item's centre is needed in scene coordinates. An
    // unscaled item of 80 by 30 whose corner is at 100,50 in the scene is clicked at 140,65.
    const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    if (twice) {
        // A press, a release, then the double click's press; its release ends the grab.
        QTest::mouseClick(app.qmlWidget(), Qt::LeftButton, Qt::NoModifier, centre);
        QTest::mouseDClick(app.qmlWidget(), Qt::LeftButton, Qt::NoModifier, centre);
        QTest::mouseRelease(app.qmlWidget(), Qt::LeftButton, Qt::NoModifier, centre);
    } else {
        QTest::mouseClick(app.qmlWidget(), Qt::LeftButton, Qt::NoModifier, centre);
    }
    // "ok" says that the events were delivered, not that the item reacted to them.
    say(QStringLiteral("%1 %2 ok").arg(what, name));
}

// Gives one wall as a single word without spaces, for example
// "lan=mode:4,page:1/2,selected:3,playing:1,visible:4,full:0". A missing page prints as 0/0 and no
// selected tile as 0.
QString wallState(const char* name, VideoListModel* wall)
{
    VideoPageMessage* page = wall->currentPage();
    VideoOperateMessage* selected = wall->currentVideoItem();
    int visible = 0;
    for (VideoOperateMessage* tile : wall->tiles())
        visible += tile->isVisible() ? 1 : 0;
    return QStringLiteral("%1=mode:%2,page:%3/%4,selected:%5,playing:%6,visible:%7,full:%8")
        .arg(QString::fromLatin1(name))
        .arg(wall->mode())
        .arg(page ? page->pageIndex() : 0)
        .arg(page ? page->pageCount() : 0)
        .arg(selected ? selected->logicIndex() : 0)
        .arg(wall->getPlayingMap().size())
        .arg(visible)
        .arg(wall->isPreviewShowFullScreen() ? 1 : 0);
}

// "state": the window, both walls and the main page's items.
void reportState(Application& app)
{
    CustomFramelessWidget* window = app.mainWindow();
    PreviewObject* preview = app.dispatchObj()->previewObj();
    QQuickItem* root = qobject_cast<QQuickItem*>(app.qmlWidget()->rootObject());
    QQuickItem* videoPage = root ? root->findChild<QQuickItem*>(QStringLiteral("mainVideoPage")) : nullptr;
    // The state number holds Qt's window state flags: 0 is a normal window, 1 minimized, 2
    // maximized and 4 full screen, and they can add up.
    say(QStringLiteral("STATE fullscreen=%1 state=%2 page=%3 mode=%4 onLine=%5 %6 %7")
            .arg(window->isFullScreen() ? 1 : 0)
            .arg(static_cast<int>(window->windowState()))
            .arg(videoPage ? (videoPage->isVisible() ? "shown" : "hidden") : "missing")
            .arg(app.dispatchObj()->deviceObj()->pageOperateMode())
            .arg(preview->isOnLineVideo() ? 1 : 0)
            .arg(wallState("account", preview->onLineVideoListModel()))
            .arg(wallState("lan", preview->lanVideoListModel())));
    // What is on screen: the window's title bar and the page's parts (1 shown, 0 hidden, - missing).
    QStringList shown{QStringLiteral("windowTitle:%1").arg(window->titleBar()->isVisible() ? 1 : 0)};
    for (const char* name : {"titleBarPanel", "onLineFooterPanel", "lanFooterPanel", "deviceManagerPage"}) {
        QQuickItem* item = findItem(app, QString::fromLatin1(name));
        shown << QStringLiteral("%1:%2").arg(QString::fromLatin1(name), item ? (item->isVisible() ? "1" : "0") : "-");
    }
    // The value is read by property name, so an item without that property gives an empty text,
    // while "-" means that the item itself was not found.
    for (const char* name : {"onLineDynamicPage", "lanDynamicPage"}) {
        QQuickItem* item = findItem(app, QString::fromLatin1(name));
        shown << QStringLiteral("%1.max:%2")
                     .arg(QString::fromLatin1(name), item ? item->property("currentShowMaxIndex").toString() : "-");
    }
    say(QStringLiteral("SHOWN ") + shown.join(' '));
}

// "p2p": the P2P stand-in's open handles of this process.
void reportP2P()
{
    // The structure starts zeroed and carries its own size, which must be set before the call that
    // receives it.
    P2PTestCounters c = {};
    c.cbSize = sizeof c;
    p2ptest_counters(&c);
    say(QStringLiteral("P2P open=%1 sessions=%2 channels=%3 avClients=%4 links=%5 threads=%6")
            .arg(p2ptest_open_handles())
            .arg(c.sessions)
            .arg(c.channels)
            .arg(c.avClients)
            .arg(c.links)
            .arg(c.threads));
}

// Declared ahead because watchInput and runActions both call it and stand before its definition.
void runAction(Application& app, const QString& action);

// Actions arriving on standard input, one a line, once the program runs.
void watchInput(Application& app)
{
    // The notifier works from the event loop, so the actions run on the application's thread
    // between other events and nothing blocks while no input is there.
    auto* notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
    // A read may stop in the middle of a line, so the rest has to survive until the next call. The
    // shared buffer is held by the lambda after this function has returned.
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app, notifier, buffer] {
        char chunk[512];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        // Zero is the end of the input and a negative value an error. At the end the descriptor
        // stays readable, so a notifier left enabled would fire over and over.
        if (n <= 0) {
            notifier->setEnabled(false);
            return;
        }
        buffer->append(chunk, static_cast<int>(n));
        int end;
        // One read can bring several lines or part of one: "state" and a newline followed by "p2"
        // runs state and keeps "p2" until the "p" and its newline arrive. A last line without a
        // newline is not run.
        while ((end = buffer->indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(buffer->left(end)).trimmed();
            // The line is taken out before it is run, so if an action enters a nested event loop
            // and this handler is called again, the same line is not run twice.
            buffer->remove(0, end + 1);
            if (!line.isEmpty())
                runAction(app, line);
        }
    });
}

// Runs as the beforeEventLoop hook. The reporting connections are made first, so that signals
// raised by the very first action are already printed.
void runActions(Application& app)
{
    CustomFramelessWidget* window = app.mainWindow();
    g_page = app.qmlWidget()->rootObject();
    QObject::connect(app.dispatchObj()->loginObj(), &LoginObj::signalLoginOperate, &app,
                     [](int type) { say(QStringLiteral("LOGINOP %1").arg(type)); });
    QObject::connect(InformationNotifier::instance(), &InformationNotifier::mouseReleaseEventChanged, &app,
                     [](QPoint p) { say(QStringLiteral("RELEASE %1 %2").arg(p.x()).arg(p.y())); });
    // The sign-in state as the title bar shows it, once the button has caught up.
    QObject::connect(InformationNotifier::instance(), &InformationNotifier::loginChanged, &app, [&app, window] {
        // Directly connected slots run in the order of connection, so the button's own update may
        // come after this one. The zero timer fires from the event loop, when they have all
        // returned.
        QTimer::singleShot(0, &app, [window] {
            say(QStringLiteral("LOGIN %1 %2")
                    .arg(InformationNotifier::instance()->isLogin() ? 1 : 0)
                    .arg(window->button(CustomFramelessWidget::eLoginButton)->text()));
        });
    });
    // The account branch after each change of the device tree: its cameras' uids, sorted.
    DeviceObject* device = app.dispatchObj()->deviceObj();
    QObject::connect(device, &DeviceObject::signalRefreshDeviceListModel, &app, [device](const QVariant& data) {
        QStringList uids;
        DeviceTreeItem* branch = device->deviceListModel()->onLineBranch();
        for (int i = 0; i < branch->childCount(); ++i)
            uids << branch->child(i)->deviceMessage()->uid;
        // Sorting makes the line independent of the order in which the cameras stand in the tree.
        uids.sort();
        say(QStringLiteral("TREE [%1] %2").arg(data.toString(), uids.join(',')));
    });

    // "info,quit:close:500" gives two actions. An unset or empty variable gives none. A comma
    // always separates here, so an action that contains one can only be sent through standard
    // input.
    const QStringList actions = QString::fromUtf8(qgetenv("OCL_TESTAPP_ACTIONS")).split(',', Qt::SkipEmptyParts);
    for (const QString& action : actions)
        runAction(app, action);
    if (qEnvironmentVariableIsSet("OCL_TESTAPP_STDIN"))
        watchInput(app);
    // Printed when the actions from the environment have been started; timers set by them, such as
    // those of quit or lanadd, may still be running.
    say(QStringLiteral("READY"));
}

// Splits the action at its colons and picks the branch by the first part. The size tests keep
// every at() within range; an unknown name or one with too few parts does nothing and prints
// nothing. A colon cannot be part of a value, as it would begin a new part.
void runAction(Application& app, const QString& action)
{
    CustomFramelessWidget* window = app.mainWindow();
    {
        const QStringList parts = action.split(':');
        const QString& name = parts.at(0);
        if (name == "info") {
            say(QStringLiteral("WINDOW title=%1 min=%2x%3 size=%4x%5 state=%6 visible=%7")
                    .arg(window->windowTitle())
                    .arg(window->minimumWidth())
                    .arg(window->minimumHeight())
                    .arg(window->width())
                    .arg(window->height())
                    .arg(static_cast<int>(window->windowState()))
                    .arg(window->isVisible()));
        } else if (name == "keys") {
            // The filter sits on the inner quick window while the keys are sent to the widget, so
            // a QMLKEY line shows that the widget passed the key on. Space prints as 32 and Escape
            // as 16777216.
            app.qmlWidget()->quickWindow()->installEventFilter(new KeyWatcher);
            QTest::keyClick(app.qmlWidget(), Qt::Key_Space);
            QTest::keyClick(app.qmlWidget(), Qt::Key_Escape);
        } else if (name == "release") {
            QTest::mouseClick(app.qmlWidget(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 40));
        } else if (name == "loginbutton") {
            window->button(CustomFramelessWidget::eLoginButton)->click();
            // The second click is made with the sign-in state set, so the button is also tried as
            // it behaves when signed in.
            InformationNotifier::instance()->setIsLogin(true);
            window->button(CustomFramelessWidget::eLoginButton)->click();
        } else if (name == "extrawindow") {
            auto* component = new QQmlComponent(app.qmlWidget()->engine(), &app);
            // The source is given as text, so the component is ready at once and create can follow
            // without waiting for a load. A null result prints the component's error text.
            component->setData("import QtQuick 2.15\nimport QtQuick.Window 2.15\n"
                               "Window { width: 200; height: 100; visible: true; title: \"extra\" }",
                               QUrl());
            QObject* extra = component->create();
            say(QStringLiteral("EXTRA %1").arg(extra ? "open" : component->errorString()));
        } else if (name == "dpitimeout") {
            // Calls the timer's handler directly, without waiting for the timer.
            app.onDpiTimerTimeout();
        } else if (name == "token" && parts.size() > 1) {
            ConfigureManager::instance()->setLoginToken(parts.at(1));
            ConfigureManager::instance()->setUserId(QStringLiteral("user-1"));
        } else if (name == "quit" && parts.size() > 2) {
            const QString how = parts.at(1);
            // "quit:close:500" clicks the close button after half a second. The delay lets the
            // actions behind this one and the event loop get started first. The word is captured
            // by value because the parts are gone by then; any other word does nothing.
            QTimer::singleShot(parts.at(2).toInt(), &app, [how, window] {
                if (how == "close")
                    window->button(CustomFramelessWidget::eCloseButton)->click();
                else if (how == "term")
                    std::raise(SIGTERM);
                else if (how == "int")
                    std::raise(SIGINT);
            });
        } else if (name == "camera" && parts.size() > 3) {
            addCamera(app.dispatchObj()->deviceObj(), parts);
        } else if (name == "play" && parts.size() > 3) {
            playLens(app, parts);
        } else if (name == "click" && parts.size() > 1) {
            clickItem(app, parts.at(1));
        } else if (name == "dblclick" && parts.size() > 1) {
            clickItem(app, parts.at(1), true);
        } else if (name == "visible" && parts.size() > 1) {
            QQuickItem* item = findItem(app, parts.at(1));
            say(QStringLiteral("VISIBLE %1 %2").arg(parts.at(1), item ? (item->isVisible() ? "1" : "0") : "-"));
        } else if (name == "layout" && parts.size() > 1) {
            // The footer's layout choice on the wall on show: the layout, then its page.
            PreviewObject* preview = app.dispatchObj()->previewObj();
            VideoListModel* wall =
                preview->isOnLineVideo() ? preview->onLineVideoListModel() : preview->lanVideoListModel();
            wall->switchPageIndex(parts.at(1).toInt());
            wall->switchToPage(wall->currentPage()->pageIndex());
            say(QStringLiteral("LAYOUT %1").arg(wall->mode()));
        } else if (name == "wifi" && parts.size() > 3) {
            // wifi:<uid>:<ssid>:<password> asks the camera to change networks.
            app.dispatchObj()->deviceObj()->deviceManagerModel()->setHandoverWifi(parts.at(1), parts.at(2), parts.at(3),
                                                                                  3);
            say(QStringLiteral("WIFI %1").arg(parts.at(1)));
        } else if (name == "lanadd") {
            // lanadd[:<ms>] searches the LAN for ms (1000), ticks every answer
            // and adds them; "LANADD <failed> <added>" when the add ends.
            DeviceObject* device = app.dispatchObj()->deviceObj();
            // Kept for the life of the process so that the connection is made once; a second
            // lanadd would otherwise print every finished add twice.
            static bool reporting = false;
            if (!reporting) {
                reporting = true;
                QObject::connect(device, &DeviceObject::signalAddDeviceFinished, device, [](const QVariantList& r) {
                    say(QStringLiteral("LANADD %1 %2").arg(r.value(0).toInt()).arg(r.value(1).toInt()));
                });
            }
            device->startFindLanDevice();
            // The search has to be stopped and the found entries ticked before the add, which
            // works on the ticked ones. A time that is no number counts as 0 and ends the search
            // at the next turn of the event loop.
            QTimer::singleShot(parts.value(1, QStringLiteral("1000")).toInt(), device, [device] {
                device->stopFindLanDevice();
                device->lanDeviceList()->setAllIsSelect(true);
                const QVariantList r = device->addDeviceToLanList();
                // A result of two values is the outcome itself and is printed here. For any other
                // size the line is left to signalAddDeviceFinished.
                if (r.size() == 2)
                    say(QStringLiteral("LANADD %1 %2").arg(r.value(0).toInt()).arg(r.value(1).toInt()));
            });
        } else if (name == "lanslowwrite" && parts.size() > 1) {
            // lanslowwrite:<ms> holds the next LAN cache write that long.
            LanCacheWriter* writer = app.dispatchObj()->deviceObj()->lanCacheWriter();
            // Waits up to five seconds for earlier writes to end, so that the hold meets the next
            // write and not one already under way. Without a writer, or if it stays occupied, no
            // hold is set and "busy" is printed.
            const bool idle = writer && writer->waitForIdle(5000);
            if (idle)
                writer->setHoldFirstWriteForTest(true, parts.at(1).toInt());
            say(QStringLiteral("LANSLOWWRITE %1").arg(idle ? "held" : "busy"));
        } else if (name == "lanrename" && parts.size() > 2) {
            // lanrename:<uid>:<name> renames a LAN camera as its page does.
            DeviceObject* device = app.dispatchObj()->deviceObj();
            const bool done = device->modifyOneLanIpcName(parts.at(2), cameraNode(device, parts.at(1)));
            say(QStringLiteral("LANRENAME %1 %2").arg(parts.at(1), done ? "ok" : "refused"));
        } else if (name == "alarm" && parts.size() > 2) {
            // alarm:<camera row>:<yyyyMMdd> asks page 1 of that day's alarm
            // messages; "ALARM <rows>" at every change of the message list.
            MsgWranDevList* alarms = app.dispatchObj()->deviceObj()->msgWranDevList();
            // As in lanadd, the static flag keeps repeated alarm actions from connecting again and
            // printing each change more than once.
            static bool reporting = false;
            if (!reporting) {
                reporting = true;
                MsgWranInfo* messages = alarms->msgWranInfoModel();
                QObject::connect(messages, &MsgWranInfo::msgInfoModelChanged, messages,
                                 [messages] { say(QStringLiteral("ALARM %1").arg(messages->rowCount())); });
            }
            // Asked only after the connection above exists, so a change of the list made during
            // the call is reported as well.
            alarms->getDevMsgWranFromServer(parts.at(1).toInt(), parts.at(2), QString(), 1);
        } else if (name == "ownlogin" && parts.size() > 2) {
            // ownlogin:<account>:<password> signs in with an own account as
            // the sign-in page does; "OWNLOGIN <result>".
            const int result = app.dispatchObj()->loginObj()->login(parts.at(1), parts.at(2), false);
            // Only a successful result sets the sign-in state; every other one is just printed,
            // with the state left as it was.
            if (result == toInt(OclEnum::LoginResult::eSuccess))
                InformationNotifier::instance()->setIsLogin(true);
            say(QStringLiteral("OWNLOGIN %1").arg(result));
        } else if (name == "logout") {
            // logout[:<tag>] is the platform sign-out of the sign-out
            // confirmation; "LOGOUT [<tag> ]<result>".
            const QString tag = parts.size() > 1 ? parts.at(1) + QLatin1Char(' ') : QString();
            // The sign-out is called while the line is being built, so the line appears after it
            // has returned. "logout:a" with result 0 prints "LOGOUT a 0"; the tag tells several
            // sign-outs apart.
            say(QStringLiteral("LOGOUT %1%2").arg(tag).arg(app.dispatchObj()->loginObj()->logOut()));
        } else if (name == "state") {
            reportState(app);
        } else if (name == "p2p") {
            reportP2P();
        }
    }
}
} // namespace

int main(int argc, char* argv[])
{
    // The DPI provider and the planned P2P failures must be in place before runApplication, as
    // they are meant for calls made during the start-up.
    const QByteArray dpi = qgetenv("OCL_TESTAPP_DPI");
    if (!dpi.isEmpty()) {
        const int value = dpi.toInt();
        // With the variable set to 144 the provider answers 144 and reports success. The value is
        // captured by copy, since the provider is called after this block has ended.
        sysinfo::setDpiProviderForTest([value](bool* ok) {
            *ok = true;
            return value;
        });
    }
    // "function:result:count;..." makes the P2P start-up calls fail.
    for (const QByteArray& f : qgetenv("OCL_TESTAPP_P2P_FAIL").split(';')) {
        const QList<QByteArray> p = f.split(':');
        // Entries that do not have exactly three fields are skipped, which also covers the single
        // empty entry that an unset variable yields.
        if (p.size() == 3)
            p2ptest_fail_next(p.at(0).constData(), p.at(1).toInt(), p.at(2).toInt());
    }

    RunHooks hooks;
    hooks.factory = factory();
    // The icon prints as Qt's number, for example 2 for a warning and 3 for a critical message.
    // The box is accepted after 300 ms so that no run waits for a person; as the timer's context
    // it also cancels the call if it is destroyed earlier.
    hooks.onMessageBox = [](QMessageBox& box) {
        say(QStringLiteral("BOX %1 %2").arg(static_cast<int>(box.icon())).arg(box.text()));
        QTimer::singleShot(300, &box, [&box] { box.accept(); });
    };
    hooks.beforeEventLoop = runActions;
    const int code = runApplication(argc, argv, hooks);
    if (qEnvironmentVariableIsSet("OCL_TESTAPP_P2P_COUNT")) {
        // The program's own closing, with the SDK's de-initialisation made a
        // no-op by OCL_TESTAPP_P2P_FAIL; the last jobs may still be ending.
        for (int i = 0; i < 50 && p2ptest_open_handles() > 0; ++i)
            QThread::msleep(100);
        reportP2P();
    }
    // Must come before endProcess, the last call of the program; say flushes, so the line is out
    // by then.
    say(QStringLiteral("EXIT %1").arg(code));
    endProcess(code);
}
