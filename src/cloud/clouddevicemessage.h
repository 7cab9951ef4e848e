#pragma once

#include <QObject>

#include "basedatastruct.h"

// One cloud event of a camera.
class CloudDeviceMessage : public QObject, public BaseDataStruct
{
    Q_OBJECT
public:
    explicit CloudDeviceMessage(QObject* parent = nullptr);

    int type() const override { return 9; }
    void reset() override {}
};
