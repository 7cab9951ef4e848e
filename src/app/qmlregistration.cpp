/*
 * Publishes the program's classes to QML through two small templates, one for process-wide
 * singletons and one for types that QML may name but not construct. registerOclQmlTypes runs them
 * behind a once-only guard. Apart from the enums, each class gets a module of its own with the
 * same name, so a page imports PreviewObject 1.0 to use the type PreviewObject. QML resolves these
 * strings at run time, so renaming one here breaks the pages that import it without any compile
 * error.
 */
#include "app/qmlregistration.h"

#include <QQmlEngine>
#include <qqml.h>

#include "account/loginobj.h"
#include "app/pagestylemanager.h"
#include "cloud/clouddevicemessage.h"
#include "cloud/cloudobj.h"
#include "cloud/cloudstorelist.h"
#include "device/devicemanagermodel.h"
#include "device/deviceobject.h"
#include "device/landevicelist.h"
#include "device/msgwrandevlist.h"
#include "device/msgwraninfo.h"
#include "live/display/videoitem.h"
#include "live/wall/videolistmodel.h"
#include "playback/customtimeline.h"
#include "preview/previewobject.h"
#include "records/calendarlistmodel.h"
#include "records/calendarmessage.h"
#include "records/devicelistmodel.h"
#include "records/devicemessage.h"
#include "records/devicetreeitem.h"
#include "shell/configuremanager.h"
#include "shell/enumnamespace.h"
#include "shell/informationnotifier.h"
#include "shell/screentools.h"
#include "task.h"

namespace {
// The accessor is kept in a static, one per T, so the lambda can read it without capturing
// anything. It is not called here but when an engine first asks for the singleton.
template <typename T>
void registerSingleton(const char* name, T* (*instance)())
{
    // The singletons live until the process ends, so every engine gets them
    // with C++ ownership and none deletes them.
    static T* (*s_instance)() = instance;
    qmlRegisterSingletonType<T>(name, 1, 0, name, [](QQmlEngine*, QJSEngine*) -> QObject* {
        QObject* object = s_instance();
        QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
        return object;
    });
}

// Pages can use the properties and enums of such a type on objects that C++ hands over, but
// writing PreviewObject {} in a page fails with "can not create PreviewObject".
template <typename T>
void registerUncreatable(const char* name)
{
    qmlRegisterUncreatableType<T>(name, 1, 0, name, QStringLiteral("can not create ") + QLatin1String(name));
}
}

void registerOclQmlTypes()
{
    static bool done = false;
    if (done)
        return;
    done = true;

    qmlRegisterUncreatableMetaObject(EnumNameSpace::staticMetaObject, "OCL.Enum", 1, 0, "OclEnum",
                                     QStringLiteral("the ocl enum flags"));

    registerSingleton<ScreenTools>("ScreenTools", &ScreenTools::instance);
    registerSingleton<InformationNotifier>("InformationNotifier", &InformationNotifier::instance);
    registerSingleton<ConfigureManager>("ConfigureManager", &ConfigureManager::instance);

    registerUncreatable<PreviewObject>("PreviewObject");
    registerUncreatable<DeviceObject>("DeviceObject");
    registerUncreatable<LoginObj>("LoginObj");
    registerUncreatable<CloudObj>("CloudObj");
    registerUncreatable<VideoListModel>("VideoListModel");
    registerUncreatable<DeviceListModel>("DeviceListModel");
    registerUncreatable<DeviceTreeItem>("DeviceTreeItem");
    registerUncreatable<LanDeviceList>("LanDeviceList");
    registerUncreatable<DeviceMessage>("DeviceMessage");
    registerUncreatable<Task>("Task");
    registerUncreatable<MsgWranDevList>("MsgWranDevList");
    registerUncreatable<MsgWranInfo>("MsgWranInfo");
    registerUncreatable<DeviceManagerModel>("DeviceManagerModel");
    registerUncreatable<CloudDeviceMessage>("CloudDeviceMessage");
    // Pages create VideoItem and CustomTimeLine themselves, so these two need qmlRegisterType and
    // a default constructor.
    qmlRegisterType<VideoItem>("VideoItem", 1, 0, "VideoItem");
    qmlRegisterType<CustomTimeLine>("CustomTimeLine", 1, 0, "CustomTimeLine");
    registerUncreatable<CloudStoreList>("CloudStoreList");
    registerUncreatable<CalendarListModel>("CalendarListModel");
    registerUncreatable<CalendarMessage>("CalendarMessage");
    registerUncreatable<PageStyleManager>("PageStyleManager");
}
