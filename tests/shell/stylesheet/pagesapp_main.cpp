// The program started through its real start-up, with the page styles read
// from a chosen folder and actions chosen by environment variables:
//   OCL_PAGESAPP_STYLE_FOLDER  style sheets to read instead of the shipped ones
//   OCL_PAGESAPP_ACTIONS       comma list: boxes, settings, signout, shot:<ms>:<file>,
//                              quit:<ms>
// It reports on stdout, one line per event.
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

#include <cstdio>

#include "app/application.h"
#include "app/pagestylemanager.h"
#include "app/runapplication.h"
#include "customframelesswidget.h"
#include "shell/informationnotifier.h"

namespace {

// Flushes after each line because stdout is buffered when it goes to a pipe; a reader waiting for
// READY or QUIT would otherwise get it late.
void say(const QString& line)
{
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// Only schedules: the actions it knows become single-shot timers, so READY is printed before they
// fire, and their delays, not their place in the list, set the order. With
// "boxes,settings,quit:1500" they fire at 200, 300 and 1500 ms. An unknown name, or shot and quit
// without their arguments, is skipped silently.
void runActions(Application& app)
{
    CustomFramelessWidget* window = app.mainWindow();
    const QStringList actions = QString::fromUtf8(qgetenv("OCL_PAGESAPP_ACTIONS")).split(',', Qt::SkipEmptyParts);
    for (const QString& action : actions) {
        const QStringList parts = action.split(':');
        const QString& name = parts.at(0);
        if (name == QLatin1String("boxes")) {
            QTimer::singleShot(200, &app, [] {
                InformationNotifier::instance()->setMessageBoxInfo(QStringLiteral("第一个提示"), QStringLiteral("内容一"),
                                                                   InformationNotifier::EgenerateType);
                InformationNotifier::instance()->setMessageBoxInfo(QStringLiteral("第二个提示"), QStringLiteral("内容二"),
                                                                   InformationNotifier::EokType);
                say(QStringLiteral("BOXES open"));
            });
        } else if (name == QLatin1String("settings")) {
            QTimer::singleShot(300, &app, [window] {
                window->button(CustomFramelessWidget::eSettingButton)->click();
                say(QStringLiteral("SETTINGS open"));
            });
        } else if (name == QLatin1String("signout")) {
            // Signed in, the login button asks to sign out.
            QTimer::singleShot(300, &app, [window] {
                InformationNotifier::instance()->setIsLogin(true);
                window->button(CustomFramelessWidget::eLoginButton)->click();
                say(QStringLiteral("SIGNOUT asked"));
            });
        } else if (name == QLatin1String("shot") && parts.size() > 2) {
            // The split also cuts colons inside the file name, so the rest is joined again:
            // "shot:500:a:b.png" gives 500 ms and the file "a:b.png".
            const QString file = parts.mid(2).join(QLatin1Char(':'));
            QTimer::singleShot(parts.at(1).toInt(), &app, [file] {
                // Window id 0 grabs the whole screen, so other open windows are in the picture
                // too.
                const bool ok = QGuiApplication::primaryScreen()->grabWindow(0).save(file, "PNG");
                say(QStringLiteral("SHOT %1").arg(ok ? file : QStringLiteral("failed")));
            });
        } else if (name == QLatin1String("quit") && parts.size() > 1) {
            QTimer::singleShot(parts.at(1).toInt(), &app, [window] {
                // Printed before the click, so that a reader can time the shutdown from the
                // request itself.
                say(QStringLiteral("QUIT"));
                window->button(CustomFramelessWidget::eCloseButton)->click();
            });
        }
    }
    say(QStringLiteral("READY"));
}

} // namespace

int main(int argc, char* argv[])
{
    RunHooks hooks;
    const QString folder = QString::fromUtf8(qgetenv("OCL_PAGESAPP_STYLE_FOLDER"));
    if (!folder.isEmpty()) {
        // Set only for a non-empty folder; otherwise the factory keeps what RunHooks gives it. The
        // folder is captured by value because the hook is called later, from runApplication.
        hooks.factory.pageStyle = [folder] {
            auto* manager = new PageStyleManager;
            manager->setStyleFolder(folder);
            return manager;
        };
    }
    hooks.onMessageBox = [](QMessageBox& box) {
        say(QStringLiteral("BOX %1 %2").arg(static_cast<int>(box.icon())).arg(box.text()));
        // The timer fires once an event loop runs, after this hook has returned. With the box as
        // its context it is dropped if the box is destroyed first, which keeps the captured
        // reference valid.
        QTimer::singleShot(300, &box, [&box] { box.accept(); });
    };
    hooks.beforeEventLoop = runActions;
    const int code = runApplication(argc, argv, hooks);
    // Must come before endProcess, which is given the code to end the process with.
    say(QStringLiteral("EXIT %1").arg(code));
    endProcess(code);
}
