#pragma once

#include <QAtomicInt>

#include "devicemessage.h"
#include "task.h"
#include "videoinformation.h"

// Passes decoded frames of one tile on to its VideoItem, unchanged and
// without pacing, while it runs.
class RenderTask : public Task
{
    Q_OBJECT
public:
    explicit RenderTask(QObject* parent = nullptr);

    bool isRunning() const { return m_running.loadAcquire() != 0; }
    const DeviceMessage& deviceMessage() const { return m_deviceMessage; }

public slots:
    void initTask() override;
    void firstInit(BaseDataStruct* data) override;
    // Called from the session's thread: the GUI thread, or a player's worker.
    void doTask(BaseDataStruct* data) override;
    void stopTask(BaseDataStruct* data = nullptr) override;
    void suspendTask(BaseDataStruct* data = nullptr) override;
    void continueTask(BaseDataStruct* data = nullptr) override;
    void slotHandleData(RequestMessageData data) override;
    void slotHandleData(BaseDataStruct* data) override;

signals:
    // Emitted on the thread that called doTask.
    void signalUpdateVideoData(VideoInformation data);

private:
    void emitBlank();

    QAtomicInt m_running{1};
    DeviceMessage m_deviceMessage;
};
