#pragma once

#include "shell/abstractobject.h"

class CalendarListModel;
class DeviceListModel;
class DeviceTreeItem;
class PreviewObject;

// Device hub: the device tree, the calendar of the playback pages, the page
// mode and the way from a double-clicked camera to the preview controller.
// GUI thread only.
class DeviceObject : public AbstractObject
{
    Q_OBJECT
    Q_PROPERTY(DeviceListModel* deviceListModel READ deviceListModel NOTIFY deviceListModelChanged)
    Q_PROPERTY(int pageOperateMode READ pageOperateMode WRITE setPageOperateMode NOTIFY signalOperateMode)
    Q_PROPERTY(CalendarListModel* playBackCalendarListModel READ playBackCalendarListModel NOTIFY
                   signalPlayBackCalendarListModelChanged)
public:
    explicit DeviceObject(QObject* parent = nullptr);
    ~DeviceObject() override;

    void createInit() override;
    void afterPageLoadInit() override;
    void bindDispatchObj(DispatchObj* hub) override;
    void handleNotifyMessage(NotifyMessage* message) override;
    void appAboutToQuit() override;

    DeviceListModel* deviceListModel() const { return m_deviceListModel; }
    CalendarListModel* playBackCalendarListModel() const { return m_playBackCalendarListModel; }
    PreviewObject* previewObject() const { return m_previewObject; }
    // What bindDispatchObj takes from the hub (also for tests without a hub).
    void setPreviewObject(PreviewObject* previewObject) { m_previewObject = previewObject; }
    // DeviceOperateMode: 0 preview, 1 playback.
    int pageOperateMode() const { return m_pageOperateMode; }
    // Stores and emits signalOperateMode, also when unchanged.
    void setPageOperateMode(int mode);

public slots:
    // Plays the node's camera lens live in the wall of its network mode.
    void playDevice(DeviceTreeItem* deviceItem);

signals:
    void deviceListModelChanged();
    void signalOperateMode();
    void signalPlayBackCalendarListModelChanged();

private:
    DeviceListModel* m_deviceListModel = nullptr;
    PreviewObject* m_previewObject = nullptr;
    int m_pageOperateMode = 0;
    CalendarListModel* m_playBackCalendarListModel = nullptr;
};
