#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include "basedatastruct.h"
#include "requestmessagedata.h"

// Base of the session and worker tasks. A task may be chained behind and in
// front of other tasks (a session and its render task).
class Task : public QObject
{
    Q_OBJECT
public:
    explicit Task(QObject* parent = nullptr);
    ~Task() override;

    void appendPreviousTask(Task* task);
    void appendNextTask(Task* task);
    // True when the link existed.
    bool removeNextTask(Task* task);
    bool removePreviousTask(Task* task);

    QList<Task*> previousTasks() const;
    QList<Task*> nextTasks() const;

public slots:
    virtual void initTask() {}
    virtual void firstInit(BaseDataStruct* data) { Q_UNUSED(data); }
    virtual void doTask(BaseDataStruct* data) { Q_UNUSED(data); }
    virtual void stopTask(BaseDataStruct* data) { Q_UNUSED(data); }
    virtual void suspendTask(BaseDataStruct* data) { Q_UNUSED(data); }
    virtual void continueTask(BaseDataStruct* data) { Q_UNUSED(data); }
    virtual void slotHandleData(RequestMessageData data) { Q_UNUSED(data); }
    virtual void slotHandleData(BaseDataStruct* data) { Q_UNUSED(data); }

signals:
    void signalSendResult(const RequestMessageData& data);
    void signalSendResult(BaseDataStruct* data);

private:
    QList<QPointer<Task>> m_previous;
    QList<QPointer<Task>> m_next;
};
