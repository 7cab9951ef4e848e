/*
 * Runs two small HTTP servers for each LAN camera, bound to the camera's own address, and builds
 * their JSON answers. Both servers pass requests to the static respond(), which reads the camera
 * afresh from LanCameras, picks the route's fault and shapes the answer by it. start() brings up
 * the HTTP servers first and then the features servers, and undoes both when either group fails.
 */
#include "lanroutes.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include <algorithm>

#include "cloudsim.h"
#include "lancameras.h"

namespace {

const QString kInfoPath = QStringLiteral("/goform/getAPLanP2PSupport");
const QString kConfPath = QStringLiteral("/goform/getOtherSetttings");
const QString kFeaturesPath = QStringLiteral("/get");
constexpr int kHugeBytes = 2 * 1024 * 1024;
constexpr int kPortTries = 20;

QByteArray wrap(const QByteArray& json)
{
    return "<html><h2>" + json + "</h2></br></html>";
}

} // namespace

LanRoutes::LanRoutes(std::shared_ptr<LanCameras> cameras) : m_cameras(std::move(cameras)) {}

LanRoutes::~LanRoutes()
{
    stop();
}

// Works in two stages: the route chooses its fault and fills the JSON object, then the shared tail
// wraps, flags and delays the answer and applies the transport faults. It touches no LanRoutes
// member, so the server threads can call it without a lock of this class.
CloudSimResponse LanRoutes::respond(const LanCameras& cameras, const QString& uid, const QString& userKey,
                                    const CloudSimRequest& request)
{
    LanCameras::Camera c;
    if (!cameras.camera(uid, &c))
        return CloudSimResponse::json("{}", 404);
    const QUrlQuery query(request.query);
    // The request holds the raw query, so values must be percent-decoded before they are compared
    // or parsed as JSON.
    const auto value = [&query](const char* key) {
        return query.queryItemValue(QLatin1String(key), QUrl::FullyDecoded);
    };
    const LanFaults& faults = c.lan.faults;
    LanRouteFault fault;
    QJsonObject answer;
    bool flagged = false;
    if (request.path == kInfoPath) {
        fault = faults.infoList;
        answer.insert(QStringLiteral("isquery"), c.lan.isquery);
    } else if (request.path == kFeaturesPath && value("singleCMD") == QLatin1String("get_deviceFeatures")) {
        fault = faults.features;
        QJsonObject features{{QStringLiteral("10001"), QStringLiteral("1")}};
        if (c.lenses == 2)
            features.insert(QStringLiteral("10074"), QStringLiteral("1"));
        // Inserted after the defaults, so a configured feature with the same key replaces the
        // default value.
        for (auto it = c.lan.features.begin(); it != c.lan.features.end(); ++it)
            features.insert(it.key(), it.value());
        QJsonObject properties = c.lan.properties;
        if (properties.isEmpty())
            properties = QJsonObject{{QStringLiteral("model"), c.lan.name},
                                     {QStringLiteral("mac"), c.lan.mac},
                                     {QStringLiteral("firmware"), QStringLiteral("V1.0.0")}};
        // These faults change just one part each; the other parts of the answer stay as they would
        // be.
        answer.insert(QStringLiteral("result"), fault.kind == LanRouteFault::WrongResult
                                                    ? QStringLiteral("failed")
                                                    : QStringLiteral("successful"));
        answer.insert(QStringLiteral("deviceFeatures"),
                      fault.kind == LanRouteFault::EmptyFeatures ? QJsonObject() : features);
        answer.insert(QStringLiteral("properties"),
                      fault.kind == LanRouteFault::EmptyProperties ? QJsonObject() : properties);
    } else if (request.path == kConfPath && value("singleCMD") == QLatin1String("GetJsonConf")) {
        fault = faults.jsonConf;
        const QJsonDocument asked = QJsonDocument::fromJson(value("json_string").toUtf8());
        const QJsonObject wanted{{QStringLiteral("UIDInfo"), QJsonObject{{QStringLiteral("AuthKey"), QString()}}}};
        // The JSON must equal the expected object exactly: an extra member or a non-empty AuthKey
        // counts as a mismatch. Such a request still gets a normal 200 answer, but with an empty
        // AuthKey and the response flagged.
        flagged = value("userid") != QLatin1String("admin") || value("userkey") != userKey || !asked.isObject()
                  || asked.object() != wanted;
        const QString key = flagged || fault.kind == LanRouteFault::EmptyAuthKey ? QString() : c.password;
        answer.insert(QStringLiteral("UIDInfo"), QJsonObject{{QStringLiteral("AuthKey"), key}});
    } else {
        return CloudSimResponse::json("{}", 404);
    }

    // Added before the JSON is written, so the oversized answer of more than 2 MiB still parses.
    if (fault.kind == LanRouteFault::Huge)
        answer.insert(QStringLiteral("padding"), QString(kHugeBytes, QLatin1Char('p')));
    const QByteArray json = QJsonDocument(answer).toJson(QJsonDocument::Compact);
    const bool wrapped = c.lan.wrapHtml && fault.kind != LanRouteFault::Unwrapped;
    CloudSimResponse r = CloudSimResponse::json(wrapped ? wrap(json) : json);
    if (wrapped)
        r.contentType = QByteArrayLiteral("text/html");
    r.flag = flagged;
    r.delayMs = fault.delayMs;
    using F = CloudSimResponse::Fault;
    // The fault kinds not listed here have already shaped the JSON or the wrapping above, and go
    // out as ordinary answers.
    switch (fault.kind) {
    case LanRouteFault::Http500:
        r.fault = F::Html500;
        break;
    case LanRouteFault::Stall:
        r.fault = F::Stall;
        break;
    case LanRouteFault::Close:
        r.fault = F::CloseMidBody;
        break;
    case LanRouteFault::NotJson:
        r.fault = F::NotJson;
        r.contentType = QByteArrayLiteral("text/html");
        break;
    case LanRouteFault::Empty:
        r.fault = F::EmptyBody;
        break;
    case LanRouteFault::Redirect:
        r.status = 302;
        r.body.clear();
        // The target repeats the request's Host header, so a client that follows it comes back to
        // the same address and port, on a path that has no handler here.
        r.headers.append(
            qMakePair(QByteArrayLiteral("Location"), "http://" + request.header("Host") + "/goform/redirected"));
        break;
    default:
        break;
    }
    return r;
}

// Starts one server per camera, all on one port number but different addresses. With port 0 the
// first camera gets a free port, say 40001, and the others must then bind 40001 too. If one
// cannot, the whole group is dropped and a new round begins from 0, up to 20 times. A given port
// is tried once, as another round would ask for the same number.
bool LanRoutes::startAll(bool http, quint16 port, QString* error)
{
    const QStringList uids = m_cameras->uids();
    const int tries = port == 0 ? kPortTries : 1;
    for (int attempt = 0; attempt < tries; ++attempt) {
        quint16 taken = port;
        bool ok = true;
        for (const QString& uid : uids) {
            LanCameras::Camera c;
            m_cameras->camera(uid, &c);
            std::unique_ptr<CloudSim>& sim = http ? m_servers[uid].http : m_servers[uid].features;
            sim.reset(new CloudSim);
            // The handler owns copies of the camera table's pointer, the uid and the key, so it
            // does not depend on this object's members while a server thread runs it.
            const std::shared_ptr<LanCameras> cameras = m_cameras;
            const QString key = m_userKey;
            const CloudSimHandler handler = [cameras, uid, key](const CloudSimRequest& request) {
                return respond(*cameras, uid, key, request);
            };
            if (http) {
                sim->setHandler("GET", kInfoPath, handler);
                sim->setHandler("GET", kConfPath, handler);
            } else {
                sim->setHandler("GET", kFeaturesPath, handler);
            }
            CloudSim::Options options;
            options.plainHttp = true;
            options.port = taken;
            options.address = QHostAddress(c.lan.address);
            if (!sim->start(options)) {
                ok = false;
                break;
            }
            // Passes the port actually bound on to the next camera.
            taken = sim->port();
        }
        if (ok) {
            (http ? m_httpPort : m_featuresPort) = uids.isEmpty() ? port : taken;
            return true;
        }
        // Frees the ports of this group only; the servers of the other kind keep running.
        for (auto& s : m_servers)
            (http ? s.second.http : s.second.features).reset();
    }
    *error = QStringLiteral("cannot listen with the LAN cameras' %1 port %2")
                 .arg(http ? QStringLiteral("HTTP") : QStringLiteral("features"))
                 .arg(port);
    return false;
}

bool LanRoutes::start(quint16 httpPort, quint16 featuresPort, const QString& userKey, QString* error)
{
    // Clears servers of an earlier start, whose handlers hold the earlier key.
    stop();
    m_userKey = userKey;
    if (!startAll(true, httpPort, error) || !startAll(false, featuresPort, error)) {
        stop();
        return false;
    }
    return true;
}

void LanRoutes::stop()
{
    // Destroying the servers also discards their recorded requests, so requests() is empty
    // afterwards.
    m_servers.clear();
    m_httpPort = 0;
    m_featuresPort = 0;
}

QList<CloudSimRequest> LanRoutes::requests(const QString& uid) const
{
    QList<CloudSimRequest> out;
    const auto it = m_servers.find(uid);
    if (it == m_servers.end())
        return out;
    if (it->second.http)
        out += it->second.http->requests();
    if (it->second.features)
        out += it->second.features->requests();
    // Each server's list is appended whole, so the two must be merged by order number to give one
    // sequence across both ports.
    std::stable_sort(out.begin(), out.end(),
                     [](const CloudSimRequest& a, const CloudSimRequest& b) { return a.order < b.order; });
    return out;
}

void LanRoutes::clearRequests()
{
    for (auto& s : m_servers) {
        if (s.second.http)
            s.second.http->clear();
        if (s.second.features)
            s.second.features->clear();
    }
}
