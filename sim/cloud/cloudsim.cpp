/*
 * Runs a loopback HTTP or HTTPS server on a worker thread and drives it through a state object
 * shared with that thread. start() checks the address and certificate, makes the thread and blocks
 * until it reports a port; stop() quits the thread's event loop and waits for the server to be
 * gone before deleting the thread. The state is made once per CloudSim, not per run, so routes can
 * be set before start() and survive a restart. loadScenario() turns JSON into canned responses for
 * the same state, and the two waiting functions poll it while the caller's events keep running.
 */
#include "cloudsim.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "cloudsimserver.h"
#include "cloudsimstate.h"

namespace {

// A file that cannot be opened reads as empty, with no error of its own. The callers notice it
// later: start() by the missing certificate or null key, loadScenarioFile() by the JSON parser's
// complaint.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// Fills *r from one response object. Absent fields take defaults (status 200, no delay, fault
// "none"), and an unknown fault name is the one thing refused. The fields are written as they are
// read, so *r is partly filled when this returns false.
bool parseResponse(const QJsonObject& o, CloudSimResponse* r, QString* error)
{
    r->status = o.value(QStringLiteral("status")).toInt(200);
    if (o.contains(QStringLiteral("contentType")))
        r->contentType = o.value(QStringLiteral("contentType")).toString().toUtf8();
    const QJsonObject headers = o.value(QStringLiteral("headers")).toObject();
    for (auto it = headers.begin(); it != headers.end(); ++it)
        r->headers.append(qMakePair(it.key().toUtf8(), it.value().toString().toUtf8()));
    // The first usable source wins: an object or array in "body", then "bodyText", then
    // "bodyBase64". A "body" that is a plain string or number is passed over, so {"body": "x",
    // "bodyText": "y"} answers y.
    const QJsonValue body = o.value(QStringLiteral("body"));
    if (body.isObject())
        r->body = QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
    else if (body.isArray())
        r->body = QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact);
    else if (o.contains(QStringLiteral("bodyText")))
        r->body = o.value(QStringLiteral("bodyText")).toString().toUtf8();
    else if (o.contains(QStringLiteral("bodyBase64")))
        r->body = QByteArray::fromBase64(o.value(QStringLiteral("bodyBase64")).toString().toLatin1());
    r->delayMs = o.value(QStringLiteral("delayMs")).toInt(0);
    const QString fault = o.value(QStringLiteral("fault")).toString(QStringLiteral("none"));
    if (!CloudSimResponse::faultFromName(fault, &r->fault)) {
        if (error)
            *error = QStringLiteral("unknown fault \"%1\"").arg(fault);
        return false;
    }
    // Read as a double because toInt() would fall back to its default beyond 32 bits; 5000000000
    // comes through intact.
    r->faultArg = static_cast<qint64>(o.value(QStringLiteral("faultArg")).toDouble(0));
    return true;
}

} // namespace

// The simulator's thread. Its server is made, listens, serves and is
// deleted on it; the port it listens on and the end of its work reach the
// starting thread under a standard mutex, so thread checkers see them.
class CloudSimThread : public QThread
{
public:
    CloudSimThread(const CloudSimServer::Tls& tls, std::shared_ptr<CloudSimState> state, const QHostAddress& address,
                   quint16 port)
        : m_tls(tls), m_state(std::move(state)), m_address(address), m_wanted(port)
    {
    }

    // Called from the starting thread: the port listened on, 0 when listening failed.
    quint16 waitListening()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The flag, not the notification, is what counts: the thread may have reported before this
        // wait begins, and a condition variable may wake without cause. run() sets the flag
        // whether or not listening worked, so the wait needs no timeout.
        m_changed.wait(lock, [this] { return m_listened; });
        return m_port;
    }

    // Called from the starting thread, after quit(): true once the server is closed and deleted.
    bool waitClosed(int ms)
    {
        // False means the time ran out with the server still closing. A true result does not mean
        // the thread has ended, as run() still has to return.
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_closed; });
    }

protected:
    void run() override
    {
        // Made here and not in the constructor, which runs on the starting thread: Qt ties an
        // object and its events to the thread that creates it.
        auto* server = new CloudSimServer(m_tls, m_state);
        const bool ok = server->listen(m_address, m_wanted);
        if (!ok)
            qWarning("cloudsim: cannot listen on %s:%u: %s", qPrintable(m_address.toString()), m_wanted,
                     qPrintable(server->errorString()));
        {
            // Notified under the lock: the waiter may delete this thread object as soon as it sees the change.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_listened = true;
            // With a wanted port of 0 the system picks one, so the real number has to be asked of
            // the server. That leaves 0 free to mean failure.
            m_port = ok ? server->serverPort() : 0;
            m_changed.notify_all();
        }
        // After a failed listen the event loop is skipped, but the cleanup below still runs and
        // sets m_closed, so stop() can wait the same way in both cases.
        if (ok)
            exec();
        server->shutdown();
        delete server;
        // Connections closed just now may wait for their deferred delete.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_closed = true;
            m_changed.notify_all();
        }
    }

private:
    // Set before the thread starts, read on it.
    const CloudSimServer::Tls m_tls;
    // Shared ownership keeps the state alive for a thread that stop() had to leave running, even
    // after the CloudSim itself is gone.
    const std::shared_ptr<CloudSimState> m_state;
    const QHostAddress m_address;
    const quint16 m_wanted;

    // Any thread, under m_mutex.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // This flag and m_closed go from false to true once and are not reset; each start() makes a
    // new thread object.
    bool m_listened = false;
    quint16 m_port = 0;
    bool m_closed = false;
};

CloudSim::CloudSim(QObject* parent) : QObject(parent), m_state(std::make_shared<CloudSimState>()) {}

CloudSim::~CloudSim()
{
    stop();
}

// Starting while running is a restart: the old server is closed first. Port, scheme and address
// are stored on success alone, so every false return leaves the simulator stopped.
bool CloudSim::start(const Options& options)
{
    stop();
    m_state->clear(); // a new run starts with no recordings; routes stay
    const QHostAddress address = options.address;
    if (address.protocol() != QAbstractSocket::IPv4Protocol || (address.toIPv4Address() >> 24) != 127) {
        qWarning("cloudsim: %s is not in 127.0.0.0/8", qPrintable(address.toString()));
        return false;
    }
    CloudSimServer::Tls tls;
    tls.enabled = !options.plainHttp;
    tls.protocol = options.protocol;
    // Plain HTTP skips this block, so certDir may then be empty.
    if (tls.enabled) {
        const QDir dir(options.certDir);
        QString cert, key, chain;
        switch (options.certificate) {
        case Certificate::Good:
            cert = QStringLiteral("server.crt"); key = QStringLiteral("server.key"); chain = QStringLiteral("ca.crt");
            break;
        case Certificate::WrongHost:
            cert = QStringLiteral("wronghost.crt"); key = QStringLiteral("wronghost.key"); chain = QStringLiteral("ca.crt");
            break;
        case Certificate::UntrustedCa:
            cert = QStringLiteral("untrusted.crt"); key = QStringLiteral("untrusted.key");
            chain = QStringLiteral("untrusted-ca.crt");
            break;
        case Certificate::Expired:
            cert = QStringLiteral("expired.crt"); key = QStringLiteral("expired.key"); chain = QStringLiteral("ca.crt");
            break;
        // No chain name is set here, and the empty name is what skips loading a chain below.
        case Certificate::SelfSigned:
            cert = QStringLiteral("selfsigned.crt"); key = QStringLiteral("selfsigned.key");
            break;
        }
        const QList<QSslCertificate> certs = QSslCertificate::fromData(readAll(dir.filePath(cert)));
        // The key has to be RSA; anything else gives a null key and ends in the warning below.
        tls.key = QSslKey(readAll(dir.filePath(key)), QSsl::Rsa);
        if (!chain.isEmpty())
            tls.chain = QSslCertificate::fromData(readAll(dir.filePath(chain)));
        if (certs.isEmpty() || tls.key.isNull()) {
            qWarning("cloudsim: no usable certificate or key in %s", qPrintable(options.certDir));
            return false;
        }
        tls.certificate = certs.first();
    }

    m_thread = new CloudSimThread(tls, m_state, address, options.port);
    m_thread->setObjectName(QStringLiteral("cloudsim"));
    m_thread->start();
    const quint16 port = m_thread->waitListening();
    // The thread exists even though listening failed, so stop() is needed to join and delete it.
    if (port == 0) {
        stop();
        return false;
    }
    m_port = port;
    m_plain = options.plainHttp;
    m_address = address;
    return true;
}

void CloudSim::stop()
{
    if (!m_thread)
        return;
    // The server closes and goes on its own thread as its event loop ends.
    m_thread->quit();
    if (!m_thread->waitClosed(5000))
        qWarning("cloudsim: the server did not close within 5 s");
    // m_closed is set shortly before run() returns, so the thread itself needs this second wait
    // before it may be deleted.
    if (m_thread->wait(2000)) {
        delete m_thread;
    } else {
        // Deleting a running thread would abort the process: leave it be.
        qWarning("cloudsim: the server thread did not stop within 2 s; left running");
    }
    // Cleared also when the thread was left running, so isRunning() turns false and a later
    // start() makes a new thread.
    m_thread = nullptr;
    m_port = 0;
    m_state->dropAllHeld();
}

bool CloudSim::release(const QString& key)
{
    return m_state->release(key);
}

QStringList CloudSim::heldKeys() const
{
    return m_state->heldKeys();
}

// Looks for the key before it looks at the clock, so an answer already held counts even with ms at
// 0. Processing events lets a client living on the calling thread send the very request awaited;
// it also means that the caller's slots can run during the wait.
bool CloudSim::waitForHeld(const QString& key, int ms) const
{
    QDeadlineTimer deadline(ms);
    while (!m_state->heldKeys().contains(key)) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}

bool CloudSim::isRunning() const
{
    return m_thread != nullptr;
}

// Describes the last successful start(). After stop() the scheme and address stay but the port is
// 0, so the URL should be read while the simulator runs.
QString CloudSim::baseUrl() const
{
    return QStringLiteral("%1://%2:%3")
        .arg(m_plain ? QStringLiteral("http") : QStringLiteral("https"), m_address.toString())
        .arg(m_port);
}

void CloudSim::setResponses(const QByteArray& method, const QString& path, const QList<CloudSimResponse>& responses)
{
    m_state->setResponses(method, path, responses);
}

void CloudSim::setResponse(const QByteArray& method, const QString& path, const CloudSimResponse& response)
{
    m_state->setResponses(method, path, QList<CloudSimResponse>() << response);
}

void CloudSim::setHandler(const QByteArray& method, const QString& path, const CloudSimHandler& handler)
{
    m_state->setHandler(method, path, handler);
}

void CloudSim::removeRoute(const QByteArray& method, const QString& path)
{
    m_state->removeRoute(method, path);
}

void CloudSim::clearRoutes()
{
    m_state->clearRoutes();
}

// Routes are set one by one as they are parsed, so those ahead of a malformed one stay in place
// when this returns false. A scenario without "routes" changes nothing and succeeds.
bool CloudSim::loadScenario(const QJsonObject& scenario, QString* errorText)
{
    const QJsonArray routes = scenario.value(QStringLiteral("routes")).toArray();
    for (const QJsonValue& v : routes) {
        const QJsonObject route = v.toObject();
        const QByteArray method = route.value(QStringLiteral("method")).toString(QStringLiteral("POST")).toUtf8();
        const QString path = route.value(QStringLiteral("path")).toString();
        if (!path.startsWith(QLatin1Char('/'))) {
            if (errorText)
                *errorText = QStringLiteral("route without a path");
            return false;
        }
        QList<CloudSimResponse> responses;
        for (const QJsonValue& r : route.value(QStringLiteral("responses")).toArray()) {
            CloudSimResponse response;
            if (!parseResponse(r.toObject(), &response, errorText))
                return false;
            responses.append(response);
        }
        // Goes behind the entries of "responses" when a route has both, which makes it the answer
        // that repeats: responses A and B with response C serve A, B, C, C and so on.
        if (route.contains(QStringLiteral("response"))) {
            CloudSimResponse response;
            if (!parseResponse(route.value(QStringLiteral("response")).toObject(), &response, errorText))
                return false;
            responses.append(response);
        }
        m_state->setResponses(method, path, responses);
    }
    return true;
}

bool CloudSim::loadScenarioFile(const QString& path, QString* errorText)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(readAll(path), &error);
    // Valid JSON with an array at the top fails here as well, not just a parse error or a file
    // that could not be read.
    if (!doc.isObject()) {
        if (errorText)
            *errorText = QStringLiteral("%1: not a JSON object (%2)").arg(path, error.errorString());
        return false;
    }
    return loadScenario(doc.object(), errorText);
}

void CloudSim::setObserver(const std::function<void(const CloudSimRequest&)>& observer)
{
    m_state->setObserver(observer);
}

QList<CloudSimRequest> CloudSim::requests() const
{
    return m_state->requests();
}

bool CloudSim::waitForRequests(int n, int ms) const
{
    QDeadlineTimer deadline(ms);
    while (true) {
        // The count is checked ahead of the deadline, so enough requests recorded beforehand
        // succeed at once, whatever ms is.
        if (m_state->waitForCount(n, 5))
            return true;
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

void CloudSim::clear()
{
    m_state->clear();
}
