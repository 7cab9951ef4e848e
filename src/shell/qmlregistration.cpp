/*
 * Registers the program's C++ types with the QML type system in one pass. Two templates cover the
 * common cases: objects shared as singletons, and classes QML may name but not create. Both use
 * the class name as module name and type name at version 1.0, so a page imports "Task 1.0" to use
 * Task. The registrations must be in place before a QML file that imports them is loaded.
 */
#include "qmlregistration.h"

#include <QQmlEngine>
#include <qqml.h>

#include "calendarlistmodel.h"
#include "calendarmessage.h"
#include "clouddevicemessage.h"
#include "cloudobj.h"
#include "cloudstorelist.h"
#include "configuremanager.h"
#include "customtimeline.h"
#include "devicelistmodel.h"
#include "devicemanagermodel.h"
#include "devicemessage.h"
#include "deviceobject.h"
#include "devicetreeitem.h"
#include "enumnamespace.h"
#include "informationnotifier.h"
#include "landevicelist.h"
#include "loginobj.h"
#include "msgwrandevlist.h"
#include "msgwraninfo.h"
#include "pagestylemanager.h"
#include "previewobject.h"
#include "screentools.h"
#include "task.h"
#include "videoitem.h"
#include "videolistmodel.h"

namespace {
// The static holds the getter so that the lambda captures nothing and can serve as a plain
// function pointer. Each T has its own copy of the function and thus its own static. The getter
// runs when an engine first needs the singleton, not during registration.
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

// QML can use the type's enums and take objects handed over from C++, but declaring one in a page
// fails with, for example, "can not create Task".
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
    // Set ahead of the registrations, so a repeated call returns before it reaches them.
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
    // VideoItem and CustomTimeLine are the two types that pages create themselves, so both must
    // stay constructible without arguments.
    qmlRegisterType<VideoItem>("VideoItem", 1, 0, "VideoItem");
    qmlRegisterType<CustomTimeLine>("CustomTimeLine", 1, 0, "CustomTimeLine");
    registerUncreatable<CloudStoreList>("CloudStoreList");
    registerUncreatable<CalendarListModel>("CalendarListModel");
    registerUncreatable<CalendarMessage>("CalendarMessage");
    registerUncreatable<PageStyleManager>("PageStyleManager");
}
