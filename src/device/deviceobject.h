#pragma once

#include "abstractobject.h"

// Device hub: the account device list, LAN search and adding, device settings.
class DeviceObject : public AbstractObject
{
    Q_OBJECT
public:
    explicit DeviceObject(QObject* parent = nullptr);

    void createInit() override;
    void afterPageLoadInit() override;
    void bindDispatchObj(DispatchObj* hub) override;
    void handleNotifyMessage(NotifyMessage* message) override;
    void appAboutToQuit() override;
};
