#pragma once

#include "task.h"

class QTimer;

// Polls one AV index for IOCtrl replies on the GUI thread while commands are
// pending. Controlled by the body text of slotHandleData: kStartPolling,
// kPausePolling, kStopPolling (timer released). Each reply comes back through
// Task::signalSendResult with result 1, the tag "avIndex:type:RecvCmd" and the
// payload as reply data.
class TutkRecvCmdTask : public Task
{
public:
    // Bodies of the control records slotHandleData takes.
    static constexpr char kStartPolling[] = "1";
    static constexpr char kPausePolling[] = "2";
    static constexpr char kStopPolling[] = "3";

    explicit TutkRecvCmdTask(int avIndex, QObject* parent = nullptr);
    ~TutkRecvCmdTask() override;

    void continueTask(BaseDataStruct* data) override;
    void suspendTask(BaseDataStruct* data) override;
    void stopTask(BaseDataStruct* data) override;
    void slotHandleData(RequestMessageData data) override;

    int avIndex() const { return m_avIndex; }
    bool isPolling() const;

    // One poll: takes at most one reply.
    void slotGetData();

private:
    QTimer* m_pollTimer = nullptr;
    int m_avIndex = -1;
};
