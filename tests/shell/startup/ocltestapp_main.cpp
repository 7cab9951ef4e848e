// The program with test hooks: the real start-up through runApplication, with
// recording hub objects and actions chosen by environment variables. It
// reports on stdout, one line per event.
#include <QMessageBox>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QTest>

#include <csignal>
#include <cstdio>

#include "account/loginobj.h"
#include "app/application.h"
#include "app/pagestylemanager.h"
#include "app/qmlwidget.h"
#include "app/runapplication.h"
#include "cloud/cloudobj.h"
#include "device/deviceobject.h"
#include "p2ptestcontrol.h"
#include "preview/previewobject.h"
#include "records/devicelistmodel.h"
#include "records/devicetreeitem.h"
#include "records/notifymessage.h"
#include "shell/configuremanager.h"
#include "shell/informationnotifier.h"
#include "sysinfo.h"

namespace {
QPointer<QObject> g_page;

void say(const QString& line)
{
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

template <typename Base>
class Recording : public Base
{
public:
    explicit Recording(const char* name) : m_name(QString::fromLatin1(name)) {}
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
        say(QStringLiteral("NOTIFY %1 %2 [%3] %4")
                .arg(m_name)
                .arg(m->command)
                .arg(m->paramList.join(','))
                .arg(QString::fromLatin1(m->data.typeName() ? m->data.typeName() : "none")));
    }

protected:
    QString m_name;
};

class RecordingLogin : public Recording<LoginObj>
{
public:
    RecordingLogin() : Recording<LoginObj>("LoginObj") {}
    int loginCorvane() override
    {
        say(QStringLiteral("LOGINOBJ loginCorvane"));
        return LoginObj::loginCorvane();
    }
};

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
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress)
            say(QStringLiteral("QMLKEY %1").arg(static_cast<QKeyEvent*>(e)->key()));
        return QObject::eventFilter(o, e);
    }
};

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
        uids.sort();
        say(QStringLiteral("TREE [%1] %2").arg(data.toString(), uids.join(',')));
    });

    const QStringList actions = QString::fromUtf8(qgetenv("OCL_TESTAPP_ACTIONS")).split(',', Qt::SkipEmptyParts);
    for (const QString& action : actions) {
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
            app.qmlWidget()->quickWindow()->installEventFilter(new KeyWatcher);
            QTest::keyClick(app.qmlWidget(), Qt::Key_Space);
            QTest::keyClick(app.qmlWidget(), Qt::Key_Escape);
        } else if (name == "release") {
            QTest::mouseClick(app.qmlWidget(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 40));
        } else if (name == "loginbutton") {
            window->button(CustomFramelessWidget::eLoginButton)->click();
            InformationNotifier::instance()->setIsLogin(true);
            window->button(CustomFramelessWidget::eLoginButton)->click();
        } else if (name == "extrawindow") {
            auto* component = new QQmlComponent(app.qmlWidget()->engine(), &app);
            component->setData("import QtQuick 2.15\nimport QtQuick.Window 2.15\n"
                               "Window { width: 200; height: 100; visible: true; title: \"extra\" }",
                               QUrl());
            QObject* extra = component->create();
            say(QStringLiteral("EXTRA %1").arg(extra ? "open" : component->errorString()));
        } else if (name == "dpitimeout") {
            app.onDpiTimerTimeout();
        } else if (name == "token" && parts.size() > 1) {
            ConfigureManager::instance()->setLoginToken(parts.at(1));
            ConfigureManager::instance()->setUserId(QStringLiteral("user-1"));
        } else if (name == "quit" && parts.size() > 2) {
            const QString how = parts.at(1);
            QTimer::singleShot(parts.at(2).toInt(), &app, [how, window] {
                if (how == "close")
                    window->button(CustomFramelessWidget::eCloseButton)->click();
                else if (how == "term")
                    std::raise(SIGTERM);
                else if (how == "int")
                    std::raise(SIGINT);
            });
        }
    }
    say(QStringLiteral("READY"));
}
}

int main(int argc, char* argv[])
{
    const QByteArray dpi = qgetenv("OCL_TESTAPP_DPI");
    if (!dpi.isEmpty()) {
        const int value = dpi.toInt();
        sysinfo::setDpiProviderForTest([value](bool* ok) {
            *ok = true;
            return value;
        });
    }
    // "function:result:count;..." makes the P2P start-up calls fail.
    for (const QByteArray& f : qgetenv("OCL_TESTAPP_P2P_FAIL").split(';')) {
        const QList<QByteArray> p = f.split(':');
        if (p.size() == 3)
            p2ptest_fail_next(p.at(0).constData(), p.at(1).toInt(), p.at(2).toInt());
    }

    RunHooks hooks;
    hooks.factory = factory();
    hooks.onMessageBox = [](QMessageBox& box) {
        say(QStringLiteral("BOX %1 %2").arg(static_cast<int>(box.icon())).arg(box.text()));
        QTimer::singleShot(300, &box, [&box] { box.accept(); });
    };
    hooks.beforeEventLoop = runActions;
    const int code = runApplication(argc, argv, hooks);
    say(QStringLiteral("EXIT %1").arg(code));
    endProcess(code);
}
