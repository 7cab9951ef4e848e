#pragma once

#include <QMetaType>
#include <QStringList>
#include <QVariant>

#include "basedatastruct.h"

// A broadcast record: a command code with its values. Also carries a
// session's thread notices to the GUI thread (command 0).
class NotifyMessage : public BaseDataStruct
{
public:
    NotifyMessage();

    int type() const override { return 1; }
    // Clears flag, command and both lists; data is kept.
    void reset() override;

    void setDeviceUidList(const QStringList& list);
    void setParamList(const QStringList& list);
    void setData(const QVariant& value);

    bool flag = false;
    int command = 0;
    QStringList deviceUidList;
    QStringList paramList;
    QVariant data;
};

Q_DECLARE_METATYPE(NotifyMessage)

// Registers NotifyMessage for queued connections (once per process).
void registerNotifyMessageMetaType();
