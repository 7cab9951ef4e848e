#include "app/runapplication.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLockFile>
#include <QMessageBox>
#include <QScreen>
#include <QSocketNotifier>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThreadPool>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "app/application.h"
#include "app/pagestylemanager.h"
#include "crashkit.h"
#include "shell/configuremanager.h"
#include "shell/screentools.h"
#include "zrlogmanger.h"

namespace {
int g_signalPipe[2] = {-1, -1};
// GUI thread: whether the main event loop runs, whether the start-up failed
// (its box is shown), and a quit signal that came during the start-up and
// waits for the main event loop.
bool g_eventLoopRunning = false;
bool g_failedStartUp = false;
bool g_quitPending = false;

void onQuitSignal(int)
{
    const char c = 1;
    // Only the write end is touched here: async-signal-safe.
    if (g_signalPipe[1] >= 0)
        (void)!::write(g_signalPipe[1], &c, 1);
}

void restoreQuitSignals()
{
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
}

// SIGTERM and SIGINT end the program through the ordinary quit path. Watched
// from before the slow part of the start-up (the pages), so that a signal
// that comes meanwhile is served once the event loop runs.
void watchQuitSignals(Application& app)
{
    if (g_signalPipe[0] < 0) {
        if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
    }
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
        char buf[16];
        while (::read(g_signalPipe[0], buf, sizeof buf) > 0) {
        }
        qInfo() << "runApplication"
                << "quit signal received";
        if (!g_eventLoopRunning) {
            if (g_failedStartUp) {
                // The box of a failed start-up is open: end at once, as
                // the signal's default does.
                restoreQuitSignals();
                std::raise(SIGTERM);
                return;
            }
            // A quit served by an event loop of the start-up would be lost:
            // it is passed on once the main event loop runs.
            g_quitPending = true;
            return;
        }
        app.slotHandleAppAboutQuit();
    });
    struct sigaction sa = {};
    sa.sa_handler = onQuitSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

void showBox(const RunHooks& hooks, QMessageBox::Icon icon, const QString& text)
{
    QMessageBox box(icon, QStringLiteral("CorvaneSentra"), text, QMessageBox::Ok);
    if (hooks.onMessageBox)
        hooks.onMessageBox(box);
    box.exec();
}

void logScreenInformation()
{
    qInfo() << "Initial scale:" << ScreenTools::instance()->getCurrentDevicePixelRatio();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect avail = screen->availableGeometry();
        qInfo() << "screen information==" << avail << avail.width() << avail.height() << screen->physicalSize();
    }
}

void logSystemInformation()
{
    qInfo() << "===***oclTools application start****==";
    qInfo() << "===**********window information start**********==";
    qInfo() << "Product type: " << QSysInfo::productType();
    qInfo() << "Product version: " << QSysInfo::productVersion();
    qInfo() << "Kernel type: " << QSysInfo::kernelType();
    qInfo() << "CPU architecture: " << QSysInfo::currentCpuArchitecture();
    qInfo() << "===**********window information end**********==";
}
} // namespace

int runApplication(int argc, char* argv[])
{
    endProcess(runApplication(argc, argv, RunHooks()));
}

void endProcess(int exitCode)
{
    // Qt's PulseAudio engine disconnects its context in its static destructor
    // without holding its main-loop lock; the main-loop thread then races it
    // and about one exit in a few hundred aborts in libpulse's clean-up. All
    // of the run is gone by now and the log writes through, so nothing is
    // left for static destructors to do.
    std::fflush(nullptr);
#if defined(__SANITIZE_THREAD__)
    // The thread checker reports and sets the status at a normal exit.
    std::exit(exitCode);
#else
#if defined(__SANITIZE_ADDRESS__)
    __lsan_do_leak_check();
#endif
    ::_exit(exitCode);
#endif
}

int runApplication(int argc, char* argv[], const RunHooks& hooks)
{
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, true);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);

    int exitCode = 0;
    {
        Application app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("CorvaneOCLTools"));
        app.setDispatchFactory(hooks.factory);

        const QString programDir = ConfigureManager::programDir();
        const QString lockPath = QDir(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation))
                                     .filePath(QStringLiteral("CorvaneOCLTools.lock"));

        crashkit::install(QDir(programDir).filePath(QStringLiteral("Crash")));

        // A live holder keeps its lock however old it is; a dead one's is taken over.
        QLockFile lock(lockPath);
        lock.setStaleLockTime(0);
        if (!lock.tryLock(100)) {
            showBox(hooks, QMessageBox::Warning, QStringLiteral("应用程序已在运行,只允许运行一个应用程序实例 "));
            return 0;
        }

        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setProtocol(QSsl::TlsV1_2OrLater);
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        QSslConfiguration::setDefaultConfiguration(tls);

        ZRLogManger* logger = ZRLogManger::instance();
        logger->setLogDirPath(QDir(programDir).filePath(QStringLiteral("log")), QStringLiteral("logFile"));
        logger->setMaxLogFileSize(5242880);
        logger->setEnableShowInTerminal(false);
        logger->activateAllOptions();

        logScreenInformation();
        Application::loadFontsFromDirectory(QDir(programDir).filePath(QStringLiteral("font")));
        logSystemInformation();
        QThreadPool::globalInstance()->setMaxThreadCount(2048);

        ConfigureManager* config = ConfigureManager::instance();
        config->setAppVersionFromExe(QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8());
        config->createAppDirs();
        config->loadConfigureFile(QDir(programDir).filePath(QStringLiteral("oclTools.ini")));
        qInfo().noquote().nospace() << "===APP VERSION==" << config->appVersion() << " APP_TYPE==CORVANE";

        watchQuitSignals(app);
        if (!app.beforeInit()) {
            g_failedStartUp = true;
            showBox(hooks, QMessageBox::Critical, QStringLiteral("P2P模块初始化失败,程序将退出"));
            restoreQuitSignals();
            app.shutDown();
            lock.unlock();
            return 1;
        }
        try {
            app.registerQmlTypes();
            app.initMainWindow();
        } catch (const StyleSheetError& error) {
            // A broken style sheet: the pages cannot be shown.
            qCritical().noquote() << "runApplication" << error.message();
            g_failedStartUp = true;
            showBox(hooks, QMessageBox::Critical, error.message());
            restoreQuitSignals();
            app.shutDown();
            lock.unlock();
            return 1;
        }

        if (hooks.beforeEventLoop)
            hooks.beforeEventLoop(app);
        g_eventLoopRunning = true;
        if (g_quitPending)
            QMetaObject::invokeMethod(
                &app, [&app] { app.slotHandleAppAboutQuit(); }, Qt::QueuedConnection);
        exitCode = app.exec();
        g_eventLoopRunning = false;
        restoreQuitSignals();
        app.shutDown();
        lock.unlock();
    }
    return exitCode;
}
