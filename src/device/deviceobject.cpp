#include "device/deviceobject.h"

#include <QDebug>

#include "preview/previewobject.h"
#include "records/calendarlistmodel.h"
#include "records/devicelistmodel.h"
#include "records/devicetreeitem.h"
#include "records/notifymessage.h"
#include "shell/dispatchobj.h"
#include "shell/enumnamespace.h"

DeviceObject::DeviceObject(QObject* parent) : AbstractObject(toInt(OclEnum::TaskType::eDeviceType), parent)
{
    // The pages read both models through properties.
    static const bool registered = [] {
        qRegisterMetaType<DeviceListModel*>("DeviceListModel*");
        qRegisterMetaType<CalendarListModel*>("CalendarListModel*");
        return true;
    }();
    Q_UNUSED(registered);
}

DeviceObject::~DeviceObject()
{
    DeviceListModel* tree = m_deviceListModel;
    CalendarListModel* calendar = m_playBackCalendarListModel;
    m_deviceListModel = nullptr;
    m_playBackCalendarListModel = nullptr;
    delete tree;
    delete calendar;
}

void DeviceObject::createInit()
{
    if (!m_deviceListModel) {
        m_deviceListModel = new DeviceListModel;
        emit deviceListModelChanged();
    }
    setPageOperateMode(toInt(OclEnum::DeviceOperateMode::ePreviewMode));
    if (!m_playBackCalendarListModel) {
        m_playBackCalendarListModel = new CalendarListModel;
        emit signalPlayBackCalendarListModelChanged();
    }
}

void DeviceObject::afterPageLoadInit() {}

void DeviceObject::bindDispatchObj(DispatchObj* hub)
{
    if (!hub)
        return;
    setPreviewObject(hub->previewObj());
    // The walls mark the playing cameras in the tree.
    if (m_previewObject)
        m_previewObject->setDeviceListModel(m_deviceListModel);
}

void DeviceObject::handleNotifyMessage(NotifyMessage* message)
{
    if (!message)
        return;
    if (message->command == NotifyCommand::SignIn && !message->flag && m_deviceListModel)
        m_deviceListModel->remove();
}

void DeviceObject::appAboutToQuit() {}

void DeviceObject::setPageOperateMode(int mode)
{
    m_pageOperateMode = mode;
    emit signalOperateMode();
}

void DeviceObject::playDevice(DeviceTreeItem* deviceItem)
{
    qInfo() << "DeviceObject::playDevice" << "==page operate mode==" << m_pageOperateMode;
    if (!deviceItem || !m_previewObject)
        return;
    DeviceMessage* record = deviceItem->deviceMessage();
    m_previewObject->setIsOnLineVideo(record->networkMode == toInt(OclEnum::NetWorkModeType::eOnLineType));
    m_previewObject->playOneDevice(record);
}
