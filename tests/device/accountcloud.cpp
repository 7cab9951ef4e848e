#include "accountcloud.h"

#include "shell/configuremanager.h"

namespace devicetest {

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
    if (!m_fixture.startWithAccount(settings))
        return false;
    ConfigureManager::instance()->setLoginToken(kToken);
    ConfigureManager::instance()->setUserId(kUserId);
    return true;
}

void AccountCloud::setCameras(const QJsonArray& own, const QJsonArray& shared)
{
    accounts().setCameras(CloudFixture::kTestUserName, own, shared);
}

QList<QJsonObject> AccountCloud::listBodies() const
{
    QList<QJsonObject> bodies;
    for (const CloudSimRequest& r : m_fixture.sim().requests())
        if (r.path == kListPath)
            bodies.append(r.json.object());
    return bodies;
}

QList<qint64> AccountCloud::listTimes() const
{
    QList<qint64> times;
    for (const CloudSimRequest& r : m_fixture.sim().requests())
        if (r.path == kListPath)
            times.append(r.timeMs);
    return times;
}

} // namespace devicetest
