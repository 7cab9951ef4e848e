#pragma once

#include <QList>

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
    explicit AsynRequest(QObject* parent = nullptr);
    // Drops every request in flight without a signal.
    ~AsynRequest() override;

    // Number of requests in flight.
    int pendingCount() const { return m_pending.size(); }

public slots:
    // Called from any thread: a call from another thread is re-posted to
    // this object's thread.
    void startRequest(const RequestMessageData& data);
    // Drops every request in flight; no signal follows for them, and the
    // object stays usable.
    void quitRequest();

private:
    QNetworkAccessManager* network();

    QNetworkAccessManager* m_network = nullptr;
    QList<Pending*> m_pending;
    // Bumped by quitRequest, so failures already posted are not delivered.
    quint64 m_generation = 0;
};
