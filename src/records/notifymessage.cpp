/*
 * Fills and clears the broadcast record, and registers its type on first construction so that
 * queued signals can carry it.
 */
#include "records/notifymessage.h"

void registerNotifyMessageMetaType()
{
    static const bool done = [] {
        qRegisterMetaType<NotifyMessage>("NotifyMessage");
        qRegisterMetaType<NotifyMessage>("NotifyMessage&");
        return true;
    }();
    Q_UNUSED(done);
}

NotifyMessage::NotifyMessage()
{
    registerNotifyMessageMetaType();
}

void NotifyMessage::reset()
{
    flag = false;
    command = NotifyCommand::ThreadNotice;
    deviceUidList.clear();
    paramList.clear();
}

void NotifyMessage::setDeviceUidList(const QStringList& list)
{
    // Skips the assignment when both lists already share one buffer; equal lists in separate
    // buffers are still assigned.
    if (!deviceUidList.isSharedWith(list))
        deviceUidList = list;
}

void NotifyMessage::setParamList(const QStringList& list)
{
    if (!paramList.isSharedWith(list))
        paramList = list;
}

void NotifyMessage::setData(const QVariant& value)
{
    data = value;
}
