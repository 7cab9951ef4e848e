#include "accountcloud.h"

#include <QJsonDocument>
#include <QMutexLocker>

#include "shell/configuremanager.h"

namespace devicetest {

QJsonObject cameraEntry(const QString& uid, const QString& name, const QString& pwd, int lenses)
{
    QJsonObject properties{{"device_mac", "00:11:22:33:44:55"},
                           {"device_version", 0x01020304},
                           {"device_ip", "192.168.1.20"},
                           {"current_ssid", "home"},
                           {"sdcard_total", 32000},
                           {"msgpush_enable", 1},
                           {"device_pwd", pwd}};
    QJsonObject morvik{{"device_model", "C1"},     {"is_online", "Y"},
                       {"relation_type", "1"},     {"nick_name", name},
                       {"properties", properties}, {"function_list", QJsonObject{{"reboot", 1}}}};
    QJsonObject features{{"payment_cloud_storage", "N"}, {"clarity", "third_order"}};
    if (lenses == 2)
        features.insert("binocular_lens_type", 1);
    return QJsonObject{{"uid", uid},
                       {"morvik_info", morvik},
                       {"deviceFeatures", features},
                       {"cs_info", QJsonObject{{"cs_status", 0}}}};
}

QJsonObject patched(QJsonObject base, const QJsonObject& patch)
{
    for (auto it = patch.begin(); it != patch.end(); ++it) {
        const QJsonValue v = it.value();
        if (v.isNull())
            base.remove(it.key());
        else if (v.isObject() && !v.toObject().isEmpty() && base.value(it.key()).isObject())
            base.insert(it.key(), patched(base.value(it.key()).toObject(), v.toObject()));
        else
            base.insert(it.key(), v);
    }
    return base;
}

bool AccountCloud::start(const CloudFixture::Settings& settings)
{
    sim().setHandler("POST", kListPath, [this](const CloudSimRequest& r) { return answer(r); });
    sim().setResponse("POST", kRenamePath, CloudSimResponse::json(R"({"error_code":"0"})"));
    if (!m_fixture.start(CloudSim::Options(), settings))
        return false;
    ConfigureManager::instance()->setLoginToken(kToken);
    ConfigureManager::instance()->setUserId(kUserId);
    return true;
}

void AccountCloud::setCameras(const QJsonArray& own, const QJsonArray& shared)
{
    QMutexLocker lock(&m_mutex);
    m_own = own;
    m_shared = shared;
}

void AccountCloud::setSwitches(const Switches& switches)
{
    QMutexLocker lock(&m_mutex);
    m_switches = switches;
}

QList<QJsonObject> AccountCloud::listBodies() const
{
    QList<QJsonObject> bodies;
    for (const CloudSimRequest& r : static_cast<const CloudFixture&>(m_fixture).sim().requests())
        if (r.path == kListPath)
            bodies.append(r.json.object());
    return bodies;
}

QList<qint64> AccountCloud::listTimes() const
{
    QList<qint64> times;
    for (const CloudSimRequest& r : static_cast<const CloudFixture&>(m_fixture).sim().requests())
        if (r.path == kListPath)
            times.append(r.timeMs);
    return times;
}

CloudSimResponse AccountCloud::answer(const CloudSimRequest& request)
{
    QMutexLocker lock(&m_mutex);
    const QJsonObject body = request.json.object();
    if (body.value("header").toObject().value("token").toString() != kToken)
        return CloudSimResponse::json(R"({"error_code":"E_000_002"})");
    const QJsonObject page = body.value("page").toObject();
    const int size = page.value("size").toInt();
    const int from = m_switches.ignoreFrom ? 0 : page.value("from").toInt();
    const int number = size > 0 ? from / size + 1 : 1;
    CloudSimResponse response;
    if (m_switches.failAtPage == number) {
        response = m_switches.fault;
    } else {
        QJsonArray all = m_own;
        for (const QJsonValue& v : qAsConst(m_shared))
            all.append(v);
        QJsonArray list;
        for (int i = from; i < from + size && i < all.size(); ++i)
            list.append(all.at(i));
        const int served = qMax(0, qMin(from + size, all.size()) - m_own.size());
        QJsonObject reply{{"error_code", "0"}, {"share_page_from", served}};
        if (m_switches.notArrayAtPage == number)
            reply.insert("device_info_list", QJsonObject{{"0", list.isEmpty() ? QJsonValue() : list.at(0)}});
        else
            reply.insert("device_info_list", list);
        response = CloudSimResponse::json(QJsonDocument(reply).toJson(QJsonDocument::Compact));
    }
    response.delayMs += m_switches.pageDelayMs;
    return response;
}

} // namespace devicetest
