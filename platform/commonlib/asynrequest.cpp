/*
 * Sends requests without blocking and emits each answer as a signal. An accepted request goes from
 * startRequest to send, waits in m_pending, and leaves the list when its callback runs or
 * quitRequest drops it.
 */
#include "asynrequest.h"

#include <QNetworkAccessManager>
#include <QThread>

AsynRequest::AsynRequest(QObject* parent) : BaseRequest(parent) {}

AsynRequest::~AsynRequest()
{
    quitRequest();
}

QNetworkAccessManager* AsynRequest::network()
{
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    return m_network;
}

void AsynRequest::startRequest(const RequestMessageData& data)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, data] { startRequest(data); }, Qt::QueuedConnection);
        return;
    }
    RequestMessageData request = data;
    if (!accept(request)) {
        // Delivered after startRequest has returned, like every answer.
        const quint64 generation = m_generation;
        QMetaObject::invokeMethod(this, [this, request, generation] {
            if (generation == m_generation)
                emit signalResponseRequest(request);
        }, Qt::QueuedConnection);
        return;
    }
    Pending* p = send(network(), request, [this](Pending* done, const RequestMessageData& answer) {
        // Off the list before the signal, so a slot calling quitRequest cannot drop the request
        // being answered. Deletion is deferred because the object's finish() is still on the
        // stack.
        m_pending.removeOne(done);
        disposeLater(done);
        emit signalResponseRequest(answer);
    });
    adopt(p, this);
    m_pending.append(p);
}

void AsynRequest::quitRequest()
{
    ++m_generation;
    const QList<Pending*> pending = m_pending;
    m_pending.clear();
    for (Pending* p : pending)
        drop(p);
}
