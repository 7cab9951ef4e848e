#pragma once
// Configuration of the simulated cameras, read from JSON. Unknown keys and
// bad values are refused by name.

#include <QByteArray>
#include <QMap>
#include <QSize>
#include <QString>
#include <QVector>

class QJsonObject;

#include <cstdint>
#include <map>
#include <vector>

struct IoCtrlFault
{
    bool noReply = false;
    int lateMs = 0;
    int cutTo = -1;         // reply cut to this many bytes; -1 keeps it whole
    bool hasResult = false;
    int32_t result = 0;     // result field of the reply
};

struct CameraFaults
{
    int connectDelayMs = 0;
    bool connectHang = false;
    bool connectRefused = false;
    bool wrongPassword = false;     // every password is refused
    bool wrongUid = false;          // the greeting names another UID
    bool badProof = false;          // the camera's own proof is wrong
    bool clientStartHang = false;
    std::vector<int> refusedChannels;
    std::map<uint32_t, IoCtrlFault> ioctrl;
    bool keepAliveStopped = false;
    bool readStalled = false;       // the camera stops reading its links: the computer's sends back up
    bool videoStalled = false;
    int lostEvery = 0;
    int incompleteEvery = 0;
    bool oversizeFrame = false;     // the next video frame is padded above 262144 bytes
    int emptyVideoEvery = 0;        // every n-th video frame goes out without payload
    int emptyAudioEvery = 0;        // every n-th audio frame goes out without payload
    bool talkClientMissing = false; // older talk mode: the camera never opens its client
    bool talkWrongPassword = false; // older talk mode: the camera's client uses a wrong password
    int talkClientDelayMs = 0;      // older talk mode: the camera opens its client this late
};

struct CameraConfig
{
    QString uid;
    QString password;
    int lenses = 1;
    int mode = 2;
    uint32_t version = 0x01020304;
    uint32_t nat = 3;
    bool h265 = false;
    QMap<int, QSize> sizes{{3, QSize(1280, 720)}, {1, QSize(640, 360)}, {2, QSize(320, 180)}};
    int fps = 15;
    int gop = 30;
    bool aac = false;
    double tone = 440.0;
    bool talkNewMode = true;
    uint32_t talkMarker = 0x00000001;
    int maxSessions = 4;
    bool detailedPicture = false; // "picture": "flat" or "detailed"
    int bitrateKbps = 3000;       // the detailed picture's rate at 1920x1080, scaled by area
    CameraFaults faults;
};

// The cameras' MQTT side (MqttCameraResponder); off while port is 0.
struct MqttSettings
{
    QString host; // "localhost" or an address in 127.0.0.0/8
    quint16 port = 0;
    QString caFile; // as written; the simulator reads it relative to the configuration's folder
    QString user = QStringLiteral("camsim");
    QString password = QStringLiteral("camsim");
};

struct SimulatorConfig
{
    QString listen = QStringLiteral("127.0.0.1");
    QVector<CameraConfig> cameras;
    MqttSettings mqtt;
};

// Parses {"listen": "...", "cameras": [...], "mqtt": {...}}; false with a message naming the key.
bool parseSimulatorConfig(const QByteArray& json, SimulatorConfig* out, QString* error);
// "host:port" of a loopback broker ("localhost" or 127.0.0.0/8, port 1-65535) into out's host and port.
bool parseMqttBroker(const QString& text, MqttSettings* out, QString* error);
bool parseCameraFaults(const QJsonObject& object, CameraFaults* out, QString* error);
