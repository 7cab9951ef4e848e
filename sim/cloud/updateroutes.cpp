#include "updateroutes.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStringList>

#include "cloudsimaccounts.h"

const QString UpdateRoutes::kQueryPath = QStringLiteral("/v3/am/queryClientUpgradationPackage");
const QString UpdateRoutes::kDownloadPath = QStringLiteral("/download/");

namespace {

bool isWholeNumber(const QJsonValue& v)
{
    return v.isDouble() && v.toDouble() == static_cast<double>(static_cast<qint64>(v.toDouble()));
}

QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

UpdateRoutes::UpdateRoutes(CloudSimAccounts* accounts) : m_accounts(accounts) {}

void UpdateRoutes::install(CloudSim& sim)
{
    sim.setHandler("POST", kQueryPath, [this](const CloudSimRequest& r) { return query(r); });
    installDownloads(sim);
}

void UpdateRoutes::installDownloads(CloudSim& sim)
{
    QStringList names;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        names = m_files.keys();
    }
    for (const QString& name : qAsConst(names))
        sim.setHandler("GET", downloadPath(name), [this, name](const CloudSimRequest& r) { return download(name, r); });
}

void UpdateRoutes::setOffer(const Offer& offer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_offer = offer;
    m_hasOffer = true;
}

void UpdateRoutes::clearOffer()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_offer = Offer();
    m_hasOffer = false;
}

bool UpdateRoutes::hasOffer() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_hasOffer;
}

bool UpdateRoutes::addFile(const QString& name, const QByteArray& bytes)
{
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9._-]+$"));
    if (!allowed.match(name).hasMatch())
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_files.insert(name, bytes);
    m_faults.remove(name);
    return true;
}

void UpdateRoutes::setFileFault(const QString& name, const FileFault& fault)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults.insert(name, fault);
}

void UpdateRoutes::clearFileFaults()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults.clear();
}

QString UpdateRoutes::md5Of(const QString& name) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_files.contains(name))
        return QString();
    return QString::fromLatin1(QCryptographicHash::hash(m_files.value(name), QCryptographicHash::Md5).toHex());
}

QByteArray UpdateRoutes::demoFile(const QString& version)
{
    // A few KiB that name the version, repeated: small, and the same for the same version.
    QByteArray bytes = QStringLiteral("CorvaneOCLTools installer stand-in, version %1\n").arg(version).toUtf8();
    while (bytes.size() < 4096)
        bytes += bytes;
    return bytes.left(4096);
}

void UpdateRoutes::reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_offer = Offer();
    m_hasOffer = false;
    m_files.clear();
    m_faults.clear();
}

CloudSimResponse UpdateRoutes::query(const CloudSimRequest& request)
{
    auto refused = [](const QString& field) { return CloudSimResponse::refused(QStringLiteral("check"), field); };
    if (!request.json.isObject())
        return refused(QStringLiteral("body"));
    const QJsonObject body = request.json.object();
    for (auto it = body.begin(); it != body.end(); ++it) {
        if (it.key() != QLatin1String("header"))
            return refused(it.key());
    }
    const QJsonObject header = body.value(QStringLiteral("header")).toObject();
    static const QStringList keys = {QStringLiteral("client_version"), QStringLiteral("seqno"), QStringLiteral("token"),
                                     QStringLiteral("user_id")};
    for (auto it = header.begin(); it != header.end(); ++it) {
        if (!keys.contains(it.key()))
            return refused(QStringLiteral("header.") + it.key());
    }
    if (!isWholeNumber(header.value(QStringLiteral("seqno"))))
        return refused(QStringLiteral("header.seqno"));
    for (const char* text : {"user_id", "token", "client_version"}) {
        if (!header.value(QLatin1String(text)).isString())
            return refused(QStringLiteral("header.") + QLatin1String(text));
    }
    const QString token = header.value(QStringLiteral("token")).toString();
    const QString accountUser = m_accounts ? m_accounts->userIdOfToken(token) : QString();
    auto wrongAccount = [](const char* code) {
        CloudSimResponse r = CloudSimResponse::json(compact({{QStringLiteral("error_code"), QLatin1String(code)}}));
        r.flag = true; // the client sends the query only while signed in
        return r;
    };
    if (accountUser.isEmpty())
        return wrongAccount("E_000_003");
    if (header.value(QStringLiteral("user_id")).toString() != accountUser)
        return wrongAccount("E_000_004");

    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_hasOffer)
        return CloudSimRouteAnswer().respond({{QStringLiteral("error_msg"), QStringLiteral("success")}});
    const Offer& o = m_offer;
    const CloudSimRouteAnswer& route = o.route;
    if (route.fault == CloudSimResponse::Fault::None && !route.errorCode.isUndefined()
        && !CloudSimResponse::isSuccessCode(route.errorCode)) {
        QJsonObject failure{{QStringLiteral("error_code"), route.errorCode}};
        if (!o.errorMsg.isEmpty())
            failure.insert(QStringLiteral("error_msg"), o.errorMsg);
        CloudSimResponse r = CloudSimResponse::json(compact(failure));
        r.delayMs = route.delayMs;
        return r;
    }
    QString url = o.url;
    if (url.isEmpty() && !o.file.isEmpty())
        url = (request.tlsProtocol.isEmpty() ? QStringLiteral("http://") : QStringLiteral("https://"))
              + QString::fromLatin1(request.header("Host")) + downloadPath(o.file);
    QJsonValue md5 = o.md5;
    if (md5.isUndefined()) {
        const QByteArray digest = QCryptographicHash::hash(m_files.value(o.file), QCryptographicHash::Md5).toHex();
        md5 = QString::fromLatin1(o.md5UpperCase ? digest.toUpper() : digest);
    }
    QJsonObject info{{QStringLiteral("url"), url},
                     {QStringLiteral("md5"), md5},
                     {QStringLiteral("version"), o.version},
                     {QStringLiteral("describe"), o.describe},
                     {QStringLiteral("package_name"), o.packageName}};
    if (!o.force.isUndefined())
        info.insert(QStringLiteral("force"), o.force);
    QJsonObject reply{{QStringLiteral("error_msg"), o.errorMsg.isEmpty() ? QStringLiteral("success") : o.errorMsg}};
    if (o.info == Info::Object)
        reply.insert(QStringLiteral("clientUpgradationInfo"), info);
    else if (o.info == Info::Array)
        reply.insert(QStringLiteral("clientUpgradationInfo"), QJsonArray{info});
    return route.respond(reply);
}

CloudSimResponse UpdateRoutes::download(const QString& name, const CloudSimRequest&)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto file = m_files.constFind(name);
    if (file == m_files.cend()) {
        CloudSimResponse r;
        r.status = 404;
        r.contentType = QByteArrayLiteral("text/plain");
        r.body = QByteArrayLiteral("not found");
        return r;
    }
    CloudSimResponse r;
    r.contentType = QByteArrayLiteral("application/octet-stream");
    r.body = file.value();
    const FileFault fault = m_faults.value(name);
    switch (fault.kind) {
    case FileFault::None:
        break;
    case FileFault::Redirect:
        r.status = 302;
        r.contentType = QByteArrayLiteral("text/plain");
        r.body.clear();
        r.headers.append({QByteArrayLiteral("Location"), fault.text.toUtf8()});
        break;
    case FileFault::Status:
        r.status = static_cast<int>(fault.arg);
        r.contentType = QByteArrayLiteral("text/plain");
        r.body = QByteArrayLiteral("refused");
        break;
    case FileFault::CloseMidBody:
        r.fault = CloudSimResponse::Fault::CloseMidBody;
        break;
    case FileFault::StallAfter:
        r.fault = CloudSimResponse::Fault::StallAfter;
        r.faultArg = fault.arg;
        break;
    }
    return r;
}
