#pragma once
// The cameras' answer to the LAN search: one UDP listener on the loopback
// broadcast address 127.255.255.255, and per camera a socket bound to the
// camera's own address, so each answer comes from the camera's IP. Only the
// 8-byte request "OCLS" version 1 from 127.0.0.0/8 is answered; each answer
// is the 576-byte record "OCLR" version 1, MAC at 8, name at 56, UID at 120.
// Runs on a thread of its own; every method may be called from any thread.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

class LanCameras;

class LanResponder
{
public:
    explicit LanResponder(std::shared_ptr<LanCameras> cameras);
    ~LanResponder();
    LanResponder(const LanResponder&) = delete;
    LanResponder& operator=(const LanResponder&) = delete;

    // Listens on 127.255.255.255:port (0: a free port).
    bool start(quint16 port, QString* error);
    void stop();
    quint16 port() const { return m_port; }

    // The answer record of one camera, zero-padded or cut to size bytes.
    static QByteArray record(const QByteArray& mac, const QByteArray& name, const QByteArray& uid, int size = 576);
    // The search request.
    static QByteArray request();

private:
    void run();
    void answer(const struct sockaddr_in& to);

    std::shared_ptr<LanCameras> m_cameras;
    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    std::vector<std::pair<QString, int>> m_senders; // uid, socket on the camera's address
    std::thread m_thread;
    quint16 m_port = 0;
};
