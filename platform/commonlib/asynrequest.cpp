#include "asynrequest.h"

#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QThread>
#include <QUrl>

Q_DECLARE_LOGGING_CATEGORY(lcRequest)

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
        queueFromOtherThread(data);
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
        m_pending.removeOne(done);
        disposeLater(done);
        emit signalResponseRequest(answer);
    });
    adopt(p, this);
    m_pending.append(p);
}

void AsynRequest::queueFromOtherThread(const RequestMessageData& data)
{
    bool post = false;
    bool firstRefusal = false;
    {
        std::lock_guard<std::mutex> lock(m_inboxMutex);
        if (m_inbox.size() < kMaxQueuedFromOtherThreads) {
            m_inbox.append(data);
        } else {
            firstRefusal = m_refused.isEmpty() && m_refusalsDropped == 0;
            if (m_refused.size() < kMaxQueuedFromOtherThreads) {
                RequestMessageData refused = data;
                refused.result = RequestMessageData::eFailed;
                refused.errorString = QStringLiteral("refused: %1 requests from other threads already queued")
                                          .arg(kMaxQueuedFromOtherThreads);
                refused.replyData.clear();
                m_refused.append(refused);
            } else {
                ++m_refusalsDropped;
            }
        }
        post = !m_drainPosted;
        m_drainPosted = true;
    }
    if (firstRefusal)
        qCWarning(lcRequest).noquote() << "AsynRequest: more than" << kMaxQueuedFromOtherThreads
                                       << "requests from other threads queued; refusing tag" << data.tag.toString();
    if (post)
        QMetaObject::invokeMethod(
            this, [this] { drainInbox(); }, Qt::QueuedConnection);
}

void AsynRequest::drainInbox()
{
    QList<RequestMessageData> queued;
    QList<RequestMessageData> refused;
    int dropped = 0;
    {
        std::lock_guard<std::mutex> lock(m_inboxMutex);
        queued.swap(m_inbox);
        refused.swap(m_refused);
        dropped = m_refusalsDropped;
        m_refusalsDropped = 0;
        m_drainPosted = false;
    }
    if (!refused.isEmpty() || dropped > 0)
        qCWarning(lcRequest).noquote() << "AsynRequest: refused" << refused.size() + dropped
                                       << "requests from other threads over the queue cap of"
                                       << kMaxQueuedFromOtherThreads << "(" << dropped << "without an answer)";
    for (const RequestMessageData& d : queued)
        startRequest(d);
    // A receiver may delete this object.
    const QPointer<AsynRequest> self(this);
    const quint64 generation = m_generation;
    for (const RequestMessageData& d : refused) {
        if (!self || generation != m_generation)
            return;
        emit signalResponseRequest(d);
    }
}

void AsynRequest::quitRequest()
{
    ++m_generation;
    {
        std::lock_guard<std::mutex> lock(m_inboxMutex);
        m_refused.clear();
        m_refusalsDropped = 0;
    }
    const QList<Pending*> pending = m_pending;
    m_pending.clear();
    for (Pending* p : pending)
        drop(p);
}
