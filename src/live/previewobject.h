#pragma once

#include "abstractobject.h"

// Preview controller: owns the two video walls and the memory-card play item.
class PreviewObject : public AbstractObject
{
    Q_OBJECT
public:
    explicit PreviewObject(QObject* parent = nullptr);

    void createInit() override;
    void afterPageLoadInit() override;
    void bindDispatchObj(DispatchObj* hub) override;
    void handleNotifyMessage(NotifyMessage* message) override;
    void appAboutToQuit() override;
};
