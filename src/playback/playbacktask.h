#pragma once

#include "live/session/decodetask.h"

// The memory-card playback session of one camera lens. For now it only takes
// the camera record: it does not connect, so isConnected() stays false.
class PlayBackTask : public DecodeTask
{
    Q_OBJECT
public:
    explicit PlayBackTask(QObject* parent = nullptr);
    ~PlayBackTask() override;

public slots:
    // Copies the record into the session's own record.
    void doTask(BaseDataStruct* data) override;
    void attachNextTask(Task* task) override;
    bool detachNextTask(Task* task) override;
};
