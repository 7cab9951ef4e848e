// The program as scripts/demo runs it: the real start-up, a launcher that
// opens the demo account's cameras in the account wall and, with
// "--page devices|lan-search|settings|card-playback|cloud-playback", a clicker that then opens that page
// as a user would. The program itself gets no options.
#include <QString>

#include <cstdio>
#include <vector>

#include "app/application.h"
#include "app/qmlwidget.h"
#include "app/runapplication.h"
#include "democlicker.h"
#include "demolauncher.h"
#include "shell/dispatchobj.h"

int main(int argc, char* argv[])
{
    QString page;
    std::vector<char*> args{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (QString::fromUtf8(argv[i]) == QLatin1String("--page") && i + 1 < argc) {
            page = QString::fromUtf8(argv[++i]);
            if (!DemoClicker::pages().contains(page)) {
                std::fprintf(stderr, "demo-client: --page is one of %s\n",
                             qPrintable(DemoClicker::pages().join(QLatin1Char('|'))));
                return 2;
            }
        } else {
            args.push_back(argv[i]);
        }
    }
    args.push_back(nullptr);
    int count = int(args.size()) - 1;

    RunHooks hooks;
    hooks.beforeEventLoop = [page](Application& app) {
        DispatchObj* hub = app.dispatchObj();
        auto* launcher = new DemoLauncher(hub->deviceObj(), hub->previewObj(), &app);
        if (page.isEmpty())
            return;
        auto* clicker = new DemoClicker(page, app.qmlWidget(), hub->deviceObj(), &app);
        clicker->setPlayBackObjects(hub->previewObj(), hub->cloudObj());
        QObject::connect(launcher, &DemoLauncher::tileStreaming, clicker, [clicker](int tile) {
            if (tile == 1)
                clicker->start();
        });
    };
    endProcess(runApplication(count, args.data(), hooks));
}
