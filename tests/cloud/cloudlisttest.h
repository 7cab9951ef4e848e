#pragma once
// What the cloud list tests share: a signed-in cloud simulator with an event
// store, cameras, and a compact picture of the list.

#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QSignalSpy>
#include <QString>
#include <QStringList>

#include "cloud/clouddevicemessage.h"
#include "cloud/cloudobj.h"
#include "cloud/cloudstorelist.h"
#include "cloudeventroutes.h"
#include "cloudfixture.h"
#include "ocltestmain.h"
#include "records/devicemessage.h"
#include "shell/configuremanager.h"
#include "shell/informationnotifier.h"

namespace cloudtest {

inline const QString kCameraA = QStringLiteral("CLOUDCAMA00000000001");
inline const QString kCameraB = QStringLiteral("CLOUDCAMB00000000002");
inline const QString kTwoLens = QStringLiteral("CLOUDCAM2L0000000003");
inline const QString kLan = QStringLiteral("CLOUDLAN000000000004");

// An account camera lens (networkMode 0), or a LAN one.
struct Camera : DeviceMessage
{
    explicit Camera(const QString& id, int lensCount = 0, int lens = 0, int mode = 0)
    {
        uid = id.toLatin1();
        deviceType = lensCount;
        videoIndex = lens;
        networkMode = mode;
        isOnLine = true;
    }
};

inline QString today()
{
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

// Events of uid on day at the given times ("hh:mm:ss"), ids "<prefix><n>".
inline QList<CloudEventRoutes::Event> events(const QStringList& times, const QString& day = today(),
                                             const QString& prefix = QStringLiteral("ev"))
{
    QList<CloudEventRoutes::Event> list;
    for (int i = 0; i < times.size(); ++i) {
        CloudEventRoutes::Event e;
        e.eventId = prefix + QString::number(i + 1);
        e.date = day;
        e.time = times.at(i);
        list.append(e);
    }
    return list;
}

// n events from 10:00:00, one a minute.
inline QStringList minutes(int n, int hour = 10)
{
    QStringList times;
    for (int i = 0; i < n; ++i)
        times << QStringLiteral("%1:%2:00")
                     .arg(hour + i / 60, 2, 10, QLatin1Char('0'))
                     .arg(i % 60, 2, 10, QLatin1Char('0'));
    return times;
}

// The rows in list order: an event row as its "hh:mm:ss" (with "-" when it
// has no thumbnail), an hour row as "[hh]".
inline QString describe(const CloudStoreList* list)
{
    QStringList parts;
    for (const CloudDeviceMessage* row : list->rows()) {
        if (row->hourTime().isValid())
            parts << QStringLiteral("[%1]").arg(row->hourTime().toString(QStringLiteral("hh")));
        else
            parts << row->startDateTime() + (row->showImageUrl().isEmpty() ? QStringLiteral("-") : QString());
    }
    return parts.join(QLatin1Char(' '));
}

// What holds the rows together: every event row's hour row is in the list
// and holds it, hour rows and groups agree in order and content, and the
// numbers are unique. Empty when all holds, else what is wrong.
inline QString shapeFault(const CloudObj& obj)
{
    const QList<CloudDeviceMessage*>& rows = obj.cloudStoreList()->rows();
    QSet<int> numbers;
    QList<const CloudDeviceMessage*> hours;
    for (const CloudDeviceMessage* row : rows) {
        if (numbers.contains(row->itemIndex()) || row->itemIndex() < 0)
            return QStringLiteral("item index %1 twice or unset").arg(row->itemIndex());
        numbers.insert(row->itemIndex());
        if (row->hourTime().isValid()) {
            hours << row;
            continue;
        }
        const CloudDeviceMessage* hour = row->parentMessage();
        if (!hour || !rows.contains(const_cast<CloudDeviceMessage*>(hour))
            || !hour->children().contains(const_cast<CloudDeviceMessage*>(row)))
            return QStringLiteral("event %1 not held by its hour").arg(row->eventId);
        if (hour->hourTime().toString(QStringLiteral("yyyy-MM-dd hh"))
            != row->eventTime().toString(QStringLiteral("yyyy-MM-dd hh")))
            return QStringLiteral("event %1 under another hour").arg(row->eventId);
    }
    const QList<CloudObj::EventGroup>& groups = obj.eventGroups();
    if (groups.size() != hours.size())
        return QStringLiteral("%1 groups for %2 hour rows").arg(groups.size()).arg(hours.size());
    for (int i = 0; i < groups.size(); ++i) {
        if (groups.at(i).hourRow != hours.at(i) || groups.at(i).events != hours.at(i)->children())
            return QStringLiteral("group %1 differs from its hour row").arg(i);
    }
    return QString();
}

// The requests recorded at path.
inline QList<CloudSimRequest> requestsAt(const CloudFixture& cloud, const QString& path)
{
    QList<CloudSimRequest> out;
    for (const CloudSimRequest& r : cloud.sim().requests())
        if (r.path == path)
            out << r;
    return out;
}

inline bool anyFlagged(const CloudFixture& cloud)
{
    for (const CloudSimRequest& r : cloud.sim().requests())
        if (r.flagged)
            return true;
    return false;
}

// Signs in with the fixture's test account.
inline void signIn()
{
    ConfigureManager::instance()->setLoginToken(CloudFixture::kTestToken);
    ConfigureManager::instance()->setUserId(CloudFixture::kTestUserId);
}

inline void signOutValues()
{
    ConfigureManager::instance()->setLoginToken(QString());
    ConfigureManager::instance()->setUserId(QString());
}

// One requestCloudResult: result, isUp, text.
struct Result
{
    int result = -1;
    bool isUp = false;
    QString text;
};

inline Result resultAt(const QSignalSpy& spy, int i)
{
    Result r;
    if (i < 0 || i >= spy.size())
        return r;
    r.result = spy.at(i).at(0).toInt();
    r.isUp = spy.at(i).at(1).toBool();
    r.text = spy.at(i).at(2).toString();
    return r;
}

} // namespace cloudtest
