#include "device/landeviceadder.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QSet>
#include <QStringList>
#include <QThread>

#include "requestmessagedata.h"
#include "synrequestblock.h"

namespace {

QJsonObject replyObject(const QByteArray& reply)
{
    const QJsonDocument doc = QJsonDocument::fromJson(LanDeviceAdder::unwrapReply(reply));
    return doc.isObject() ? doc.object() : QJsonObject();
}

bool isFilledObject(const QJsonValue& value)
{
    return value.isObject() && !value.toObject().isEmpty();
}

} // namespace

LanDeviceAdder::LanDeviceAdder(const QList<LanAddJob>& jobs, int entries, int timeoutMs, QObject* parent)
    : QObject(parent), m_jobs(jobs), m_entries(entries > 0 ? entries : 1), m_timeoutMs(timeoutMs)
{
}

LanDeviceAdder::~LanDeviceAdder() = default;

QString LanDeviceAdder::cameraName(const QString& mac)
{
    const QStringList groups = mac.split(QLatin1Char(':'));
    const QString tail =
        groups.size() < 2 ? QString(mac).remove(QLatin1Char(':')) : groups.at(groups.size() - 2) + groups.last();
    return QStringLiteral("摄像头") + tail;
}

QByteArray LanDeviceAdder::unwrapReply(QByteArray reply)
{
    for (const char* tag : {"<html>", "</html>", "</br>", "<br>", "<h2>", "</h2>"})
        reply.replace(tag, "");
    return reply;
}

QList<LanAddEvent> LanDeviceAdder::events(int first) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return first <= 0 ? m_events : m_events.mid(first);
}

bool LanDeviceAdder::hasRun() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_ran;
}

void LanDeviceAdder::report(const LanAddEvent& event)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.append(event);
    }
    emit signalChanged();
}

void LanDeviceAdder::run()
{
    // A uid added earlier in this run counts as present too.
    QSet<QByteArray> added;
    for (int k = 0; k < m_jobs.size() && !m_stop.load(); ++k) {
        const LanAddJob& job = m_jobs.at(k);
        LanAddEvent progress;
        progress.fraction = double(k + 1) / m_entries;
        report(progress);
        LanAddOutcome outcome;
        if (job.present || added.contains(job.uid)) {
            outcome.index = job.index;
            outcome.uid = job.uid;
            outcome.ip = job.ip;
            outcome.mac = job.mac;
            outcome.errorTips = QStringLiteral("设备已存在");
        } else {
            outcome = addOne(job);
        }
        if (m_stop.load() && !outcome.added && outcome.errorTips != QStringLiteral("设备已存在")) {
            // Cut short by the stop: not the camera's fault.
            qInfo().noquote()
                << QStringLiteral("LAN add uid %1 ip %2: stopped").arg(QString::fromLatin1(job.uid), job.ip);
            break;
        }
        if (outcome.added)
            added.insert(job.uid);
        qInfo().noquote() << QStringLiteral("LAN add uid %1 ip %2: %3")
                                 .arg(QString::fromLatin1(job.uid), job.ip,
                                      outcome.added ? QStringLiteral("added") : outcome.errorTips);
        LanAddEvent done;
        done.outcome = outcome;
        report(done);
    }
    {
        // The last hand-over: whoever reads the reports afterwards sees
        // everything this thread did with the jobs.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ran = true;
    }
    // Its own thread has nothing else to do.
    QThread::currentThread()->quit();
}

LanAddOutcome LanDeviceAdder::addOne(const LanAddJob& job)
{
    LanAddOutcome out;
    out.index = job.index;
    out.uid = job.uid;
    out.ip = job.ip;
    out.mac = job.mac;
    const QString uid = QString::fromLatin1(job.uid);
    auto fail = [&](int step, const QString& tips) {
        qInfo().noquote() << QStringLiteral("LAN add uid %1 ip %2: step %3 failed").arg(uid, job.ip).arg(step);
        out.errorTips = tips;
        return out;
    };

    // Step 1: may the camera be added?
    if (!job.infoUrl.isValid() || job.infoUrl.isEmpty())
        return fail(1, QStringLiteral("请求数据url为空"));
    QByteArray reply;
    if (!get(job.infoUrl, &reply))
        return fail(1, QStringLiteral("获取设备信息失败"));
    if (replyObject(reply).value(QStringLiteral("isquery")).toString() != QLatin1String("Y"))
        return fail(1, QStringLiteral("设备不支持"));

    // Step 2: its features.
    if (!job.featuresUrl.isValid() || job.featuresUrl.isEmpty())
        return fail(2, QStringLiteral("获取设备特性失败"));
    if (!get(job.featuresUrl, &reply))
        return fail(2, QStringLiteral("获取设备信息失败"));
    const QJsonObject features = replyObject(reply);
    if (features.value(QStringLiteral("result")).toString() != QLatin1String("successful"))
        return fail(2, QStringLiteral("获取设备数据错误"));
    if (!isFilledObject(features.value(QStringLiteral("deviceFeatures"))))
        return fail(2, QStringLiteral("此设备无特性"));
    if (!isFilledObject(features.value(QStringLiteral("properties"))))
        return fail(2, QStringLiteral("此设备无properties特性"));
    const QJsonObject featureKeys = features.value(QStringLiteral("deviceFeatures")).toObject();

    // Step 3: its P2P password.
    if (!job.authUrl.isValid() || job.authUrl.isEmpty())
        return fail(3, QStringLiteral("请求设备地址失败"));
    if (!get(job.authUrl, &reply))
        return fail(3, QStringLiteral("请求到设备数据为空"));
    const QString authKey =
        replyObject(reply).value(QStringLiteral("UIDInfo")).toObject().value(QStringLiteral("AuthKey")).toString();
    if (authKey.isEmpty())
        return fail(3, QStringLiteral("设备认证码为空"));

    out.added = true;
    out.deviceType = featureKeys.contains(QStringLiteral("10074")) ? 1 : 0;
    out.deviceName = cameraName(job.mac);
    out.pwd = authKey.toLatin1();
    out.isSupportScreenshot3MillionPixels = featureKeys.contains(QStringLiteral("10063"));
    out.isSupportScreenshot5MillionPixels = featureKeys.contains(QStringLiteral("10070"));
    return out;
}

bool LanDeviceAdder::get(const QUrl& url, QByteArray* reply)
{
    reply->clear();
    if (m_stop.load())
        return false;
    RequestMessageData data;
    data.timeout = m_timeoutMs;
    data.type = RequestMessageData::eUrlParamRequest;
    data.request = QNetworkRequest(url);
    SynRequestBlock block;
    block.setMaxReplySize(kMaxReplyBytes);
    if (block.startRequest(data) != RequestMessageData::eAnswered)
        return false;
    *reply = block.replyData();
    return !reply->isEmpty();
}
