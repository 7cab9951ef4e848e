#pragma once
// Configuration of the simulated cameras, read from JSON. Unknown keys and
// bad values are refused by name.

#include "cardconfig.h"

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QSize>
#include <QString>
#include <QVector>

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
    CardFaults card;                // the memory card's playback
};

// What one of the LAN camera's HTTP routes does instead of a plain answer.
struct LanRouteFault
{
    enum Kind {
        None,
        Http500,         // 500 with an HTML page
        Stall,           // never answers
        Close,           // announces the body, sends half and closes
        NotJson,         // 200 with text that is no JSON
        Empty,           // 200 without a body
        Redirect,        // 302 to /goform/redirected on the same server
        Huge,            // 200 with a 2 MiB body (a valid answer, padded)
        WrongResult,     // "result": "failed"
        EmptyFeatures,   // "deviceFeatures": {}
        EmptyProperties, // "properties": {}
        EmptyAuthKey,    // "AuthKey": ""
        Unwrapped,       // the JSON without its HTML tags
    };
    Kind kind = None;
    int delayMs = 0; // the answer (or fault) comes this late
};

struct LanFaults
{
    bool searchSilent = false; // the camera does not answer the search
    int recordSize = 576;      // the answer is cut (300) or padded (800) to this size
    QString secondUid;         // a second answer from the same address with this UID
    bool badNameBytes = false; // the name carries a control byte
    LanRouteFault infoList;    // /goform/getAPLanP2PSupport
    LanRouteFault features;    // /get?singleCMD=get_deviceFeatures
    LanRouteFault jsonConf;    // /goform/getOtherSetttings?singleCMD=GetJsonConf
};

// The camera's LAN side (search answer and local HTTP routes); off unless
// the camera's configuration has a "lan" object.
struct LanCameraConfig
{
    bool enabled = false;
    QString address;                                   // in 127.0.0.0/8, one per camera
    QString name = QStringLiteral("JA-C5");            // device name of the search answer (ASCII, at most 63 bytes)
    QString mac = QStringLiteral("00:11:22:33:44:55"); // ASCII, at most 47 bytes
    QString isquery = QStringLiteral("Y");
    QJsonObject features;   // keys added to "deviceFeatures" ("10074" comes with two lenses)
    QJsonObject properties; // replaces the default "properties" when not empty
    bool wrapHtml = true;
    LanFaults faults;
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
    LanCameraConfig lan;
    CardConfig card;
};

// Ports and user key of the cameras' LAN side; a port of 0 takes a free one.
struct LanSettings
{
    int searchPort = 0;
    int httpPort = 80;
    int featuresPort = 9898;
    QString userKey = QStringLiteral("0123456789abcdef0123456789abcdef");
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
    LanSettings lan;
};

// Parses {"listen": "...", "cameras": [...], "mqtt": {...}, "lan": {...}}; false with a message naming the key.
bool parseSimulatorConfig(const QByteArray& json, SimulatorConfig* out, QString* error);
// "host:port" of a loopback broker ("localhost" or 127.0.0.0/8, port 1-65535) into out's host and port.
bool parseMqttBroker(const QString& text, MqttSettings* out, QString* error);
bool parseCameraFaults(const QJsonObject& object, CameraFaults* out, QString* error);
// A camera's "lan" object; lenses decide nothing here.
bool parseLanCamera(const QJsonObject& object, LanCameraConfig* out, QString* error);
bool parseLanFaults(const QJsonObject& object, LanFaults* out, QString* error);
