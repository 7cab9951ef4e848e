#pragma once

#include <atomic>
#include <memory>

#include "task.h"

// Sends a session's IOCtrl commands on the session's command thread.
//
// A command request carries the tag [name, lens AV index, type, payload size,
// send AV index] (decimal text), the payload as body and the time-out. A
// failed send of a named command comes back through Task::signalSendResult
// with result 2 and the tag "name:lens AV index:type:SendCmd".
class TutkSendCmdTask : public Task
{
    Q_OBJECT
public:
    explicit TutkSendCmdTask(QObject* parent = nullptr);
    ~TutkSendCmdTask() override;

    int avIndex() const { return m_avIndex; }
    // Counter of the requests queued to this task, counted down after each.
    void setQueuedCounter(std::shared_ptr<std::atomic<int>> counter) { m_queued = std::move(counter); }

public slots:
    // Runs on the command thread.
    void slotHandleData(RequestMessageData data) override;

private:
    void reportFailure(const QStringList& tag, const QString& error);

    int m_avIndex = -1;
    std::shared_ptr<std::atomic<int>> m_queued;
};
