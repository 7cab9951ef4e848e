#include "accountwall.h"

#include "device/deviceobject.h"
#include "live/session/decodetask.h"
#include "live/wall/videolistmodel.h"
#include "preview/previewobject.h"
#include "records/devicelistmodel.h"
#include "records/devicemessage.h"
#include "records/devicetreeitem.h"
#include "records/videooperatemessage.h"

namespace devicetest {

DeviceTreeItem* accountNode(DeviceObject* hub, const QString& uid)
{
    DeviceTreeItem* branch = hub->deviceListModel()->onLineBranch();
    for (int i = 0; i < branch->childCount(); ++i)
        if (branch->child(i)->deviceMessage()->getUid() == uid)
            return branch->child(i);
    return nullptr;
}

void playInAccountWall(PreviewObject* preview, DeviceObject* hub, int number, DeviceTreeItem* lensNode)
{
    preview->onLineVideoListModel()->selectVideoItem(number);
    hub->playDevice(lensNode);
}

bool playsInAccountWall(PreviewObject* preview, int number, const QString& uid)
{
    VideoOperateMessage* t = preview->onLineVideoListModel()->tileAt(number - 1);
    auto* session = qobject_cast<DecodeTask*>(t->controlTask());
    return session && session->isConnected() && t->deviceMsg()->getUid() == uid;
}

} // namespace devicetest
