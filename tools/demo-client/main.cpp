// The program as scripts/demo runs it: the real start-up, and a launcher that
// opens the demo account's cameras in the account wall.
#include "app/application.h"
#include "app/runapplication.h"
#include "demolauncher.h"
#include "shell/dispatchobj.h"

int main(int argc, char* argv[])
{
    RunHooks hooks;
    hooks.beforeEventLoop = [](Application& app) {
        DispatchObj* hub = app.dispatchObj();
        new DemoLauncher(hub->deviceObj(), hub->previewObj(), &app);
    };
    endProcess(runApplication(argc, argv, hooks));
}
