#pragma once

#include "shell/abstractobject.h"

class DeviceMessage;

// Cloud recordings: the event list, deletion and the play item.
class CloudObj : public AbstractObject
{
    Q_OBJECT
public:
    explicit CloudObj(QObject* parent = nullptr);

    void createInit() override;
    void afterPageLoadInit() override;
    void bindDispatchObj(DispatchObj* hub) override;
    void handleNotifyMessage(NotifyMessage* message) override;
    void appAboutToQuit() override;

    // The camera the playback page opens on, and its release when the page
    // returns to live view. For now they only log the camera.
    Q_INVOKABLE virtual void setUpPlayBackVideoItemMsg(DeviceMessage* itemMsg);
    Q_INVOKABLE virtual void resetPlayBackVideoItemMsg();

private:
    QString m_playBackUid;
};
