#pragma once

#include <QHash>
#include <QStringList>

#include <condition_variable>
#include <mutex>

#include "cloudsimtypes.h"

// Routes and recordings of one simulator, shared between the test's thread
// and the simulator's thread. Every member function locks.
class CloudSimState
{
public:
    // The record keeps the newest requests only.
    static constexpr int kMaxRecords = 10000;

    void setResponses(const QByteArray& method, const QString& path, const QList<CloudSimResponse>& responses);
    void setHandler(const QByteArray& method, const QString& path, const CloudSimHandler& handler);
    void removeRoute(const QByteArray& method, const QString& path);
    void clearRoutes();
    void setObserver(const std::function<void(const CloudSimRequest&)>& observer);

    // Called on the simulator's thread. The answer for a request: the
    // route's next canned response (the last repeats), its handler's, or 404.
    CloudSimResponse respond(const CloudSimRequest& request);
    // Called on the simulator's thread. Returns the record's index.
    int record(const CloudSimRequest& request);
    // Called on the simulator's thread.
    void updateSent(int index, qint64 bytesSent, bool closedEarly);

    // Held answers. hold() is called on the simulator's thread; send runs
    // there (queued) when release() takes the answer, and never after
    // dropHeld(owner) returned.
    void hold(const QString& key, const void* owner, const std::function<void()>& send);
    bool release(const QString& key);
    void dropHeld(const void* owner);
    void dropAllHeld();
    QStringList heldKeys() const;

    QList<CloudSimRequest> requests() const;
    int count() const;
    bool waitForCount(int n, int ms) const;
    void clear();

private:
    struct Route
    {
        QList<CloudSimResponse> responses;
        int next = 0;
        CloudSimHandler handler;
    };
    static QString key(const QByteArray& method, const QString& path);

    // Standard primitives, so thread checkers see the locking.
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_recorded;
    QHash<QString, Route> m_routes;
    QList<CloudSimRequest> m_records;
    std::function<void(const CloudSimRequest&)> m_observer;
    struct Held
    {
        QString key;
        const void* owner = nullptr;
        std::function<void()> send;
    };
    QList<Held> m_held; // in the order held
    int m_base = 0;     // records cleared or dropped so far, so late updates find nothing
};
