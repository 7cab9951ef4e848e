#pragma once

#include "shell/abstractobject.h"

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
};
