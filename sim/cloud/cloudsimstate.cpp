#include "cloudsimstate.h"

#include <chrono>

bool CloudSimResponse::faultFromName(const QString& name, Fault* out)
{
    static const QHash<QString, Fault> names = {
        {QStringLiteral("none"), Fault::None},
        {QStringLiteral("stall"), Fault::Stall},
        {QStringLiteral("delay"), Fault::Delay},
        {QStringLiteral("html500"), Fault::Html500},
        {QStringLiteral("notJson"), Fault::NotJson},
        {QStringLiteral("jsonArray"), Fault::JsonArray},
        {QStringLiteral("emptyBody"), Fault::EmptyBody},
        {QStringLiteral("numericErrorCode"), Fault::NumericErrorCode},
        {QStringLiteral("hugeBody"), Fault::HugeBody},
        {QStringLiteral("closeMidBody"), Fault::CloseMidBody},
        {QStringLiteral("stallAfter"), Fault::StallAfter},
    };
    auto it = names.constFind(name);
    if (it == names.constEnd())
        return false;
    *out = it.value();
    return true;
}

CloudSimResponse CloudSimResponse::refused(const QString& code, const QString& field)
{
    CloudSimResponse r =
        json(QJsonDocument(QJsonObject{{QStringLiteral("error_code"), code}, {QStringLiteral("field"), field}})
                 .toJson(QJsonDocument::Compact),
             400);
    r.flag = true;
    return r;
}

bool CloudSimResponse::isSuccessCode(const QJsonValue& code)
{
    return (code.isString() && code.toString() == QLatin1String("0")) || (code.isDouble() && code.toDouble() == 0);
}

CloudSimResponse CloudSimRouteAnswer::respond(QJsonObject body, int extraDelayMs) const
{
    CloudSimResponse r;
    if (fault != CloudSimResponse::Fault::None) {
        r = CloudSimResponse::faulty(fault, faultArg);
    } else {
        if (errorCode.isUndefined())
            body.remove(QStringLiteral("error_code"));
        else if (CloudSimResponse::isSuccessCode(errorCode))
            body.insert(QStringLiteral("error_code"), errorCode);
        else
            body = QJsonObject{{QStringLiteral("error_code"), errorCode}};
        r = CloudSimResponse::json(QJsonDocument(body).toJson(QJsonDocument::Compact));
    }
    r.delayMs = delayMs + extraDelayMs;
    return r;
}

// Method case does not matter but path case does: "post" and "POST" on /a both give "POST /a".
QString CloudSimState::key(const QByteArray& method, const QString& path)
{
    return QString::fromLatin1(method.toUpper()) + QLatin1Char(' ') + path;
}

void CloudSimState::setResponses(const QByteArray& method, const QString& path,
                                 const QList<CloudSimResponse>& responses)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // A fresh Route replaces the old one, so the sequence starts again at the first response and
    // any handler is dropped.
    Route r;
    r.responses = responses;
    m_routes.insert(key(method, path), r);
}

void CloudSimState::setHandler(const QByteArray& method, const QString& path, const CloudSimHandler& handler)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    Route r;
    r.handler = handler;
    m_routes.insert(key(method, path), r);
}

void CloudSimState::removeRoute(const QByteArray& method, const QString& path)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_routes.remove(key(method, path));
}

void CloudSimState::clearRoutes()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_routes.clear();
}

void CloudSimState::setObserver(const std::function<void(const CloudSimRequest&)>& observer)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_observer = observer;
}

CloudSimResponse CloudSimState::respond(const CloudSimRequest& request)
{
    CloudSimHandler handler;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        auto it = m_routes.find(key(request.method, request.path));
        if (it == m_routes.end()) {
            CloudSimResponse notFound;
            notFound.status = 404;
            notFound.contentType = QByteArrayLiteral("text/plain");
            notFound.body = QByteArrayLiteral("not found");
            return notFound;
        }
        if (!it->handler) {
            if (it->responses.isEmpty())
                return CloudSimResponse::faulty(CloudSimResponse::Fault::EmptyBody);
            // With three responses next runs 0, 1, 2, 3 and then stays at 3, while the index is
            // capped at 2, so the last one repeats.
            const int i = qMin(it->next, it->responses.size() - 1);
            if (it->next < it->responses.size())
                ++it->next;
            return it->responses.at(i);
        }
        handler = it->handler;
    }
    return handler(request); // outside the lock: the handler may use the state
}

int CloudSimState::record(const CloudSimRequest& request)
{
    std::function<void(const CloudSimRequest&)> observer;
    int index;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_records.append(request);
        while (m_records.size() > kMaxRecords) {
            m_records.removeFirst();
            ++m_base;
        }
        index = m_base + m_records.size() - 1;
        observer = m_observer;
        m_recorded.notify_all();
    }
    if (observer)
        observer(request);
    return index;
}

void CloudSimState::updateSent(int index, qint64 bytesSent, bool closedEarly)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const int i = index - m_base;
    // A record cleared in the meantime is ignored: index 3 with m_base 5 gives -2.
    if (i < 0 || i >= m_records.size())
        return;
    m_records[i].bytesSent = bytesSent;
    if (closedEarly)
        m_records[i].clientClosedEarly = true;
}

QList<CloudSimRequest> CloudSimState::requests() const
{
    // A list of its own, not one sharing the records' nodes: whichever side
    // detached second would otherwise write the nodes in place while the
    // other is still copying them.
    std::unique_lock<std::mutex> lock(m_mutex);
    QList<CloudSimRequest> copy;
    copy.reserve(m_records.size());
    for (const CloudSimRequest& r : m_records)
        copy.append(r);
    return copy;
}

int CloudSimState::count() const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_records.size();
}

bool CloudSimState::waitForCount(int n, int ms) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The count is checked before sleeping and after each wake-up, so records already there return
    // true at once; a timeout returns false.
    return m_recorded.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_records.size() >= n; });
}

void CloudSimState::clear()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Must come before the list is emptied, or the size added would be 0.
    m_base += m_records.size();
    m_records.clear();
}

void CloudSimState::hold(const QString& key, const void* owner, const std::function<void()>& send)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_held.append(Held{key, owner, send});
}

bool CloudSimState::release(const QString& key)
{
    // Sent under the lock: the owner cannot go (dropHeld) before the send is queued.
    std::unique_lock<std::mutex> lock(m_mutex);
    for (int i = 0; i < m_held.size(); ++i) {
        if (m_held.at(i).key == key) {
            const Held held = m_held.takeAt(i);
            held.send();
            return true;
        }
    }
    return false;
}

void CloudSimState::dropHeld(const void* owner)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (int i = m_held.size() - 1; i >= 0; --i) {
        if (m_held.at(i).owner == owner)
            m_held.removeAt(i);
    }
}

void CloudSimState::dropAllHeld()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_held.clear();
}

QStringList CloudSimState::heldKeys() const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    QStringList keys;
    for (const Held& h : m_held)
        keys.append(h.key);
    return keys;
}
