#include "app/application.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QQmlContext>
#include <QQmlEngine>
#include <QScreen>
#include <QSplashScreen>
#include <QThreadPool>
#include <QToolButton>

#include "p2papi.h"

#include "account/loginobj.h"
#include "app/pagestylemanager.h"
#include "app/qmlregistration.h"
#include "app/qmlwidget.h"
#include "cloud/cloudobj.h"
#include "device/deviceobject.h"
#include "live/display/capturescreen.h"
#include "preview/previewobject.h"
#include "records/notifymessage.h"
#include "shell/configuremanager.h"
#include "shell/enumnamespace.h"
#include "shell/informationnotifier.h"
#include "shell/screentools.h"
#include "shell/shellcontext.h"

namespace {
// The hub's factory with every empty maker making the program's own class.
DispatchObj::Factory withProgramObjects(DispatchObj::Factory factory)
{
    if (!factory.preview)
        factory.preview = [] { return new PreviewObject; };
    if (!factory.device)
        factory.device = [] { return new DeviceObject; };
    if (!factory.login)
        factory.login = [] { return new LoginObj; };
    if (!factory.cloud)
        factory.cloud = [] { return new CloudObj; };
    if (!factory.pageStyle)
        factory.pageStyle = [] { return new PageStyleManager; };
    return factory;
}
}

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
    m_dpiTimer.setSingleShot(true);
    m_dpiTimer.setInterval(5000);
    connect(&m_dpiTimer, &QTimer::timeout, this, &Application::onDpiTimerTimeout);
}

Application::~Application()
{
    shutDown();
}

Application* Application::current()
{
    return qobject_cast<Application*>(QCoreApplication::instance());
}

bool Application::beforeInit()
{
    int ret = avInitialize(200);
    if (ret < 0)
        qWarning() << "Application::beforeInit" << "---set tutk max channel count is error!!" << "error result==" << ret;
    else
        qInfo() << "Application::beforeInit" << "---set tutk max channel success==count==" << ret;

    ret = IOTC_Initialize2(0);
    if (ret != 0) {
        qCritical().noquote() << "IOTCAPIs_Device exit...!!\n";
        return false;
    }
    ret = avInitialize(8);
    if (ret < 0) {
        qCritical().noquote() << "avInitialize exit...!!\n";
        IOTC_DeInitialize();
        return false;
    }
    m_sdkInitialised = true;

    const struct
    {
        int (*set)(const P2PLogAttr*);
        const char* path;
    } logs[] = {{AV_Set_Log_Attr, "./log/av_log_avapi.txt"},
                {IOTC_Set_Log_Attr, "./log/IOTC_log_iotapi.txt"},
                {TUTK_Set_Log_Attr, "./log/TUTK_log_global.txt"}};
    for (const auto& log : logs) {
        P2PLogAttr attr{};
        attr.cbSize = sizeof(attr);
        attr.path = log.path;
        attr.logLevel = 0;
        attr.maxFileSize = 10485760;
        attr.maxFileCount = 1;
        const int r = log.set(&attr);
        if (r != 0)
            qWarning() << "Application::beforeInit" << "set P2P log file failed" << log.path << r;
    }

    m_mainWindow = new CustomFramelessWidget(ScreenTools::instance()->getCurrentDevicePixelRatio(), nullptr);
    m_mainWindow->setWindowTitle(QStringLiteral("CorvaneSentra"));
    m_qmlWidget = new QmlWidget(m_mainWindow);
    m_dispatchObj = new DispatchObj(withProgramObjects(m_factory));
    ShellContext::setMainWindow(m_mainWindow);
    ShellContext::setQmlEngine(m_qmlWidget->engine());

    connect(m_mainWindow, &CustomFramelessWidget::signalMouseReleaseEvent, this,
            &Application::slotHandleMouseReleaseEvent, Qt::DirectConnection);
    connect(m_mainWindow, &CustomFramelessWidget::signalButtonClicked, this, &Application::slotButtonClicked,
            Qt::DirectConnection);
    connect(m_mainWindow, &CustomFramelessWidget::signalWindowKeyPress, this, &Application::slotKeyPress,
            Qt::DirectConnection);
    connect(m_mainWindow, &CustomFramelessWidget::signalQuitApp, this, &Application::slotHandleAppAboutQuit,
            Qt::DirectConnection);
    return true;
}

void Application::registerQmlTypes()
{
    registerOclQmlTypes();
    m_dispatchObj->createObjects();
    m_dispatchObj->bindObjects();
}

void Application::initMainWindow()
{
    const double ratio = ScreenTools::instance()->getCurrentDevicePixelRatio();
    const QString splashPath = ratio <= 1.0 ? QStringLiteral(":/app/image/app/corvaneLoading.png")
                                            : QStringLiteral(":/app/image/app/corvaneLoading_2.png");
    qInfo() << "Application::initMainWindow" << "splash:" << splashPath;
    const qreal r = devicePixelRatio();
    QPixmap picture(splashPath);
    picture = picture.scaled(QSize(qRound(420 * r), qRound(220 * r)), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QSplashScreen splash(picture);
    splash.setObjectName(QStringLiteral("startupSplash"));
    splash.show();

    QQmlEngine* engine = m_qmlWidget->engine();
    engine->addImportPath(QStringLiteral("qrc:/"));
    engine->rootContext()->setContextProperty(QStringLiteral("DispatchManager"), m_dispatchObj);
    engine->addImageProvider(QStringLiteral("captureScreen"), new CaptureScreen);

    m_qmlWidget->setSource(QUrl(QStringLiteral("qrc:/MainWindow.qml")));
    m_qmlWidget->setResizeMode(QQuickWidget::SizeRootObjectToView);
    for (const QQmlError& e : m_qmlWidget->errors())
        qWarning() << "Application::initMainWindow" << e.toString();
    m_mainWindow->setContent(m_qmlWidget);

    resizeMainWindow();
    m_dispatchObj->afterPageLoadInit();
    splash.finish(m_mainWindow);

    // Reading the system's trusted certificates takes longer than showing the
    // window; nothing before this point makes a TLS connection, the automatic
    // sign-in below is the first that can.
    ConfigureManager::instance()->applyTlsTrust();

    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        connect(screen, &QScreen::logicalDotsPerInchChanged, this, [this] { m_dpiTimer.start(); });
    }

    if (ConfigureManager::instance()->isRemberPassWd())
        slotButtonClicked(nullptr, CustomFramelessWidget::eLoginButton);
}

void Application::resizeMainWindow()
{
    QScreen* screen = m_mainWindow->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect avail = screen->availableGeometry();
    const int w = avail.width();
    const int h = avail.height();
    m_mainWindow->setMinimumSize(w / 2, h / 2);
    m_mainWindow->resize(3 * w / 4, 3 * h / 4);
    m_mainWindow->showNormal();
}

void Application::onDpiTimerTimeout()
{
    const double ratio = ScreenTools::instance()->getCurrentDevicePixelRatio();
    qInfo() << "======DevicePixelRatio changed==" << ratio;
    NotifyMessage message;
    message.command = NotifyCommand::PixelRatioChanged;
    message.setData(QVariant::fromValue<double>(ratio));
    InformationNotifier::instance()->notifyAll(&message);
    if (m_mainWindow)
        resizeMainWindow();
}

void Application::loadFontsFromDirectory(const QString& dir)
{
    const QFileInfoList files = QDir(dir).entryInfoList(
        {QStringLiteral("*.ttf"), QStringLiteral("*.otf"), QStringLiteral("*.ttc")}, QDir::Files, QDir::Unsorted);
    for (const QFileInfo& file : files) {
        const QString path = file.absoluteFilePath();
        const int id = QFontDatabase::addApplicationFont(path);
        if (id < 0) {
            qWarning() << "Application::loadFontsFromDirectory" << "Failed to load font:" << path;
            continue;
        }
        for (const QString& family : QFontDatabase::applicationFontFamilies(id))
            qInfo() << "Application::loadFontsFromDirectory" << "Loaded font family:" << family;
    }
}

void Application::slotHandleAppAboutQuit()
{
    if (!m_quitFanOutDone) {
        m_quitFanOutDone = true;
        if (m_dispatchObj)
            m_dispatchObj->appAboutToQuit();
    }
    if (m_mainWindow)
        m_mainWindow->close();
    // Open QML windows (message boxes, dialogs) would keep the loop alive.
    QCoreApplication::quit();
}

void Application::slotButtonClicked(QToolButton* btn, CustomFramelessWidget::ButtonType const& btnType)
{
    Q_UNUSED(btn);
    switch (btnType) {
    case CustomFramelessWidget::eLoginButton: {
        const bool isLogin = InformationNotifier::instance()->isLogin();
        qInfo() << "==========user clicked login button==isQuit==" << isLogin;
        if (m_dispatchObj && m_dispatchObj->loginObj()) {
            emit m_dispatchObj->loginObj()->signalLoginOperate(
                isLogin ? toInt(OclEnum::LoginType::eHaveLogin) : toInt(OclEnum::LoginType::eNotLogin));
        }
        break;
    }
    case CustomFramelessWidget::eSettingButton:
        emit InformationNotifier::instance()->openSettingPage();
        break;
    default:
        break;
    }
}

void Application::slotKeyPress(Qt::Key const& key)
{
    NotifyMessage message;
    message.reset();
    message.command = NotifyCommand::KeyPress;
    message.setParamList({QString::number(static_cast<int>(key))});
    InformationNotifier::instance()->notifyAll(&message);
}

void Application::slotHandleMouseReleaseEvent(QPoint pos)
{
    emit InformationNotifier::instance()->mouseReleaseEventChanged(pos);
}

void Application::shutDown()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    if (!m_quitFanOutDone && m_dispatchObj) {
        m_quitFanOutDone = true;
        m_dispatchObj->appAboutToQuit();
    }
    // The page goes first: its bindings still read the hub's objects.
    if (m_qmlWidget)
        m_qmlWidget->setSource(QUrl());
    // The event loop has ended: run the deletions the page asked for (boxes,
    // dialogs), which no loop would run any more.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (m_dispatchObj) {
        DispatchObj* hub = m_dispatchObj;
        m_dispatchObj = nullptr;
        delete hub;
    }
    if (!QThreadPool::globalInstance()->waitForDone(5000))
        qWarning() << "Application::shutDown" << "thread pool jobs still running after 5000 ms";
    if (m_mainWindow) {
        CustomFramelessWidget* window = m_mainWindow;
        m_mainWindow = nullptr;
        m_qmlWidget = nullptr;
        ShellContext::setMainWindow(nullptr);
        ShellContext::setQmlEngine(nullptr);
        delete window;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    if (m_sdkInitialised) {
        avDeInitialize();
        IOTC_DeInitialize();
        m_sdkInitialised = false;
    }
    qInfo() << "Application::~Application" << "======app exit";
}
