/*
 * A 200 ms timer, made on the first start, drives slotGetData, which asks avRecvIOCtrl for one
 * message without waiting and emits it as a reply record. Control records enter at slotHandleData:
 * pause keeps the timer for a later start, while stop drops it, so the next start builds a new
 * one.
 */
#include "live/session/tutkrecvcmdtask.h"

#include <QDebug>
#include <QTimer>

#include "p2papi.h"

TutkRecvCmdTask::TutkRecvCmdTask(int avIndex, QObject* parent) : Task(parent), m_avIndex(avIndex) {}

TutkRecvCmdTask::~TutkRecvCmdTask()
{
    stopTask(nullptr);
}

bool TutkRecvCmdTask::isPolling() const
{
    return m_pollTimer && m_pollTimer->isActive();
}

void TutkRecvCmdTask::continueTask(BaseDataStruct*)
{
    if (!m_pollTimer) {
        m_pollTimer = new QTimer(this);
        m_pollTimer->setInterval(200);
        QObject::connect(m_pollTimer, &QTimer::timeout, this, [this] { slotGetData(); });
    }
    if (!m_pollTimer->isActive())
        m_pollTimer->start();
}

void TutkRecvCmdTask::suspendTask(BaseDataStruct*)
{
    if (m_pollTimer && m_pollTimer->isActive())
        m_pollTimer->stop();
}

void TutkRecvCmdTask::stopTask(BaseDataStruct*)
{
    if (!m_pollTimer)
        return;
    // The member is cleared before deleteLater, so isPolling is false at once and a start before
    // the deferred deletion can't pick up the dying timer.
    QTimer* timer = m_pollTimer;
    m_pollTimer = nullptr;
    QObject::disconnect(timer, nullptr, this, nullptr);
    timer->stop();
    timer->deleteLater();
}

void TutkRecvCmdTask::slotHandleData(RequestMessageData data)
{
    if (data.body == kStartPolling)
        continueTask(nullptr);
    else if (data.body == kPausePolling)
        suspendTask(nullptr);
    else if (data.body == kStopPolling)
        stopTask(nullptr);
}

void TutkRecvCmdTask::slotGetData()
{
    char buffer[1028] = {};
    unsigned int type = static_cast<unsigned int>(-1);
    // A negative result, whether no message or an error, ends this poll silently, and the timer
    // simply tries again.
    const int n = avRecvIOCtrl(m_avIndex, &type, buffer, 1024, 0);
    if (n < 0)
        return;
    qInfo() << "================cmd recv cmd data==" << "type" << type << "size" << n;
    RequestMessageData reply;
    reply.result = RequestMessageData::eAnswered;
    reply.tag = QStringLiteral("%1:%2:RecvCmd").arg(m_avIndex).arg(type);
    // Copies the n bytes, so the reply outlives the stack buffer.
    reply.replyData = QByteArray(buffer, n);
    emit signalSendResult(reply);
}
