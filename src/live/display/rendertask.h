#pragma once

#include <QAtomicInt>

#include "records/devicemessage.h"
#include "records/videoinformation.h"
#include "task.h"

// Passes the frames of one tile's lens on to its on-screen item while it runs.
class RenderTask : public Task
{
    Q_OBJECT
public:
    explicit RenderTask(QObject* parent = nullptr);

    void initTask() override;
    void firstInit(BaseDataStruct* data) override;
    // Called from any thread (the frame's sender).
    void doTask(BaseDataStruct* data) override;
    void stopTask(BaseDataStruct* data) override;
    void suspendTask(BaseDataStruct* data) override;
    void continueTask(BaseDataStruct* data) override;
    void slotHandleData(RequestMessageData data) override { Q_UNUSED(data); }
    void slotHandleData(BaseDataStruct* data) override { Q_UNUSED(data); }

    bool isRunning() const { return m_running.loadAcquire() != 0; }

signals:
    void signalUpdateVideoData(VideoInformation data);

private:
    QAtomicInt m_running{0};
    DeviceMessage m_deviceMessage;
};
