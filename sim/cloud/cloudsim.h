#pragma once

#include <QHostAddress>
#include <QJsonObject>
#include <QObject>
#include <QSsl>
#include <QString>
#include <QStringList>

#include <memory>

#include "cloudsimtypes.h"

class CloudSimState;
class CloudSimThread;

// A stand-in for the cloud API on 127.0.0.1 (or another loopback address):
// HTTP/1.1 with keep-alive over
// TLS (or plain HTTP) on a thread of its own, canned answers or handlers per
// method and path, faults on cue, and a record of every request.
class CloudSim : public QObject
{
    Q_OBJECT
public:
    enum class Certificate { Good, WrongHost, UntrustedCa, Expired, SelfSigned };

    struct Options
    {
        QString certDir;                 // made by make-test-certs.sh
        Certificate certificate = Certificate::Good;
        QSsl::SslProtocol protocol = QSsl::TlsV1_2OrLater;
        bool plainHttp = false;
        quint16 port = 0;                // 0: an ephemeral port
        QHostAddress address = QHostAddress(QHostAddress::LocalHost); // in 127.0.0.0/8 only
    };

    explicit CloudSim(QObject* parent = nullptr);
    ~CloudSim() override;

    // Listens on the options' address (127.0.0.0/8 only) with no recordings; routes stay. False (with a warning)
    // when the address is not a loopback one, the certificates cannot be read or the port cannot be bound.
    bool start(const Options& options);
    // Closes every connection and joins the thread (within 2 s).
    void stop();
    bool isRunning() const;

    quint16 port() const { return m_port; }
    // "https://<address>:<port>" (or http for plain HTTP).
    QString baseUrl() const;

    // Routes; safe while running. Canned responses are used in turn and the
    // last one repeats. Unknown paths get 404.
    void setResponses(const QByteArray& method, const QString& path, const QList<CloudSimResponse>& responses);
    void setResponse(const QByteArray& method, const QString& path, const CloudSimResponse& response);
    void setHandler(const QByteArray& method, const QString& path, const CloudSimHandler& handler);
    void removeRoute(const QByteArray& method, const QString& path);
    void clearRoutes();
    // {"routes":[{"method","path","responses":[{"status","contentType",
    // "headers":{..},"body" (JSON) | "bodyText" | "bodyBase64","delayMs",
    // "fault","faultArg"}]}]}. False with errorText on a malformed scenario.
    bool loadScenario(const QJsonObject& scenario, QString* errorText = nullptr);
    bool loadScenarioFile(const QString& path, QString* errorText = nullptr);
    // Called on the simulator's thread for every request recorded.
    void setObserver(const std::function<void(const CloudSimRequest&)>& observer);

    // Called from any thread. Sends the answer held under key (see CloudSimResponse::holdKey); false when none is.
    bool release(const QString& key);
    // The keys of the answers held now, in the order they were held.
    QStringList heldKeys() const;
    // Waits (serving the caller's events) until an answer is held under key.
    bool waitForHeld(const QString& key, int ms) const;

    QList<CloudSimRequest> requests() const;
    // Waits (serving the caller's events) until n requests are recorded.
    bool waitForRequests(int n, int ms) const;
    void clear();

private:
    std::shared_ptr<CloudSimState> m_state;
    CloudSimThread* m_thread = nullptr;
    quint16 m_port = 0;
    bool m_plain = false;
    QHostAddress m_address = QHostAddress(QHostAddress::LocalHost);
};
