#pragma once
// Simulated cameras on 127.0.0.1: serves sessions by UID through the device
// side of the P2P layer, streams numbered video per lens and a tone, answers
// the live IOCtrls, records what it saw and obeys fault switches.
// Every method may be called from any thread.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVector>

#include <memory>

#include "cameraconfig.h"
#include "cloudsimtypes.h"

class CameraLan;

class CameraSimulator
{
public:
    struct Event
    {
        enum Kind { SessionOpened, SessionClosed, ClientStart, IoCtrl, TalkPacket, ChannelOff, TalkClient, StreamStop };
        Kind kind = IoCtrl;
        QString uid;
        int session = 0;
        int channel = -1;
        QString account;
        bool accepted = false;
        uint32_t type = 0;      // IOCtrl type; for an accepted TalkClient the computer's AV index
        QByteArray payload;
        qint64 timeMs = 0;
        int code = 0;
    };

    // The memory card's playback of the camera's newest session.
    struct CardState
    {
        bool streaming = false;
        bool paused = false;
        int speed = 1;         // 1, 4 or 16
        bool audio = false;
        qint64 second = 0;     // recorded position, seconds since the epoch
        uint32_t epoch = 0;    // raised at each start, seek and speed change
        int index[2] = {-1, -1}; // the computer's AV indexes of the open card streams
        int starts = 0;
        qint64 frames[2] = {0, 0};
        qint64 keyFrames[2] = {0, 0};
    };
    struct CardStream
    {
        int session = 0;
        int lens = 0;
        int index = -1;        // the computer's AV index
        qint64 openedMs = 0;
        qint64 closedMs = 0;   // 0 while open
        bool closedByCamera = false;
    };
    struct CardFrame
    {
        uint32_t number = 0;
        qint64 second = 0;     // recorded second
        uint32_t epoch = 0;
        bool key = false;
        int size = 0;
        int width = 0;
        int height = 0;
        int speed = 1;
        qint64 sentMs = 0;
    };
    struct CardAnswer
    {
        uint32_t command = 0;  // as named in the answer
        int32_t first = 0;
        int32_t second = 0;
        bool asked = true;     // false: the camera's own end notice
        qint64 timeMs = 0;
    };

    CameraSimulator();
    ~CameraSimulator();
    CameraSimulator(const CameraSimulator&) = delete;
    CameraSimulator& operator=(const CameraSimulator&) = delete;

    bool setConfig(const SimulatorConfig& config);
    bool loadConfig(const QString& path, QString* error);
    // Listens on the configured address (port 0 unless given) and adds the
    // cameras' lines to the directory file.
    bool start(const QString& directoryFile, QString* error, int port = 0);
    // Ends every session, joins every thread and removes our lines.
    void stop();
    int port() const;
    QStringList uids() const;

    void setFaults(const QString& uid, const CameraFaults& faults);
    CameraFaults faults(const QString& uid) const;
    // Sessions of the camera that are open now.
    int openSessions(const QString& uid) const;

    // Run-time actions on every open session of the camera.
    int sendUnsolicited(const QString& uid, uint32_t type, const QByteArray& payload);
    void closeSessions(const QString& uid);   // closed by the camera
    void dropLinks(const QString& uid);       // link dropped
    void sendGarbage(const QString& uid);     // bytes that are no message on the link
    void setQuality(const QString& uid, int lens, int quality); // resolution change with a key frame
    int quality(const QString& uid, int lens) const;             // of the newest session
    // Keeps the camera's sent video frames (the newest 600 per lens) from now on.
    void keepSentVideo(const QString& uid);
    // The kept frames of the lens, oldest first, as they went out.
    QVector<QByteArray> sentVideo(const QString& uid, int lens) const;
    int microphone(const QString& uid) const;
    int speaker(const QString& uid) const;

    // Memory card (bounded records, oldest first).
    CardState cardState(const QString& uid) const;
    QVector<CardStream> cardStreams(const QString& uid) const;       // the newest 64
    QVector<CardFrame> cardFrames(const QString& uid, int lens) const; // the newest 2000 of the lens
    QVector<CardAnswer> cardAnswers(const QString& uid) const;       // the newest 256
    void clearCardRecords(const QString& uid);
    // The camera closes its card streams (the computer sees -20015).
    void closeCardStreams(const QString& uid);

    // The recorded events (bounded, oldest first).
    QVector<Event> events() const;
    void clearEvents();
    // Waits for an IOCtrl of the type seen after the last clearEvents.
    bool waitForCommand(const QString& uid, uint32_t type, int ms, Event* out = nullptr) const;
    bool waitForEvent(Event::Kind kind, const QString& uid, int ms, Event* out = nullptr) const;

    // The LAN side of the cameras with a "lan" configuration: search answers
    // on 127.255.255.255 and the local HTTP routes on each camera's address.
    // A port below 0 takes the configuration's "lan" one; 0 a free one.
    bool startLan(QString* error, int searchPort = -1, int httpPort = -1, int featuresPort = -1);
    void stopLan(); // also done by stop()
    quint16 lanSearchPort() const;
    quint16 lanHttpPort() const;
    quint16 lanFeaturesPort() const;
    void setLanFaults(const QString& uid, const LanFaults& faults);
    LanFaults lanFaults(const QString& uid) const;
    // The camera's HTTP requests, oldest first, with the raw query.
    QList<CloudSimRequest> lanRequests(const QString& uid) const;
    // Forgets the HTTP requests and the search counts.
    void clearLan();
    int lanPackets() const;                   // datagrams that reached the search listener
    int lanRequestPackets() const;            // of them, search requests from 127.0.0.0/8
    int lanAnswers(const QString& uid) const; // search answers the camera sent

private:
    class Impl;
    std::unique_ptr<Impl> d;
    std::unique_ptr<CameraLan> m_lan;
};
