#pragma once

#include <QList>

#include <mutex>

#include "baserequest.h"

class QNetworkAccessManager;

// Asynchronous requests: startRequest returns at once and the answer comes
// by signalResponseRequest on this object's thread, with the request's tag.
// Many requests may be in flight, answered in any order. The object has no
// thread of its own; its network access and timers live on its thread.
class AsynRequest : public BaseRequest
{
    Q_OBJECT
public:
    // Calls from other threads wait for this object's thread in a queue of at
    // most this many records; a call over it fails: its record comes back with
    // result 2, and a warning is logged. The refusals wait in a list of the
    // same bound; beyond it a call is only counted in the warning.
    static constexpr int kMaxQueuedFromOtherThreads = 256;

    explicit AsynRequest(QObject* parent = nullptr);
    // Drops every request in flight without a signal.
    ~AsynRequest() override;

    // Number of requests in flight.
    int pendingCount() const { return m_pending.size(); }

public slots:
    // Called from any thread: a call from another thread is queued for this
    // object's thread (see kMaxQueuedFromOtherThreads).
    void startRequest(const RequestMessageData& data);
    // Drops every request in flight and every refusal not yet delivered; no
    // signal follows for them, and the object stays usable.
    void quitRequest();

private:
    QNetworkAccessManager* network();
    // Called from another thread: queues data, or refuses it over the cap.
    void queueFromOtherThread(const RequestMessageData& data);
    // Starts the queued records and delivers the refusals.
    void drainInbox();

    // This object's thread.
    QNetworkAccessManager* m_network = nullptr;
    QList<Pending*> m_pending;
    // Bumped by quitRequest, so failures already posted are not delivered.
    quint64 m_generation = 0;

    // Any thread, under m_inboxMutex: records from other threads that wait
    // for one posted drain, each list at most kMaxQueuedFromOtherThreads.
    std::mutex m_inboxMutex;
    QList<RequestMessageData> m_inbox;
    QList<RequestMessageData> m_refused;
    int m_refusalsDropped = 0; // refusals beyond the refused list: only counted
    bool m_drainPosted = false;
};
