#pragma once
// The LAN tests' client side: a device hub whose broadcaster and camera
// requests reach a LanFixture's cameras (CloudFixture writes the program's
// settings with the fixture's [Platform] keys), and a search run as the
// search page runs it.

#include <QSet>
#include <QSignalSpy>
#include <QStringList>
#include <QtTest>

#include "cloudfixture.h"
#include "device/deviceobject.h"
#include "device/landevicelist.h"
#include "lanfixture.h"
#include "ocltestmain.h"
#include "records/devicemessage.h"
#include "wifibroadcast.h"

namespace lantest {

// A search record as a camera sends it.
inline QByteArray record(const QByteArray& uid, const QByteArray& name = "JA-C5",
                         const QByteArray& mac = "00:11:22:33:44:55")
{
    QByteArray r(576, '\0');
    r.replace(8, mac.size(), mac);
    r.replace(56, name.size(), name);
    r.replace(120, uid.size(), uid);
    return r;
}

// The program's settings pointed at the cameras; deviceWebUserKey as given.
inline CloudFixture::Settings settingsFor(const ocltest::LanFixture& lan,
                                          const QString& userKey = ocltest::LanFixture::defaultUserKey())
{
    CloudFixture::Settings s;
    s.deviceWebUserKey = userKey;
    s.extraKeys = lan.platformKeys();
    return s;
}

// Starts a search on the hub, waits until every address of ips has answered,
// lets the answers reach the hub and stops it. False when one did not answer.
inline bool search(DeviceObject* hub, const QStringList& ips, int ms = 10000)
{
    QSignalSpy answers(hub->wifiBroadcast(), &WifiBroadcast::signalSendOneIp);
    hub->startFindLanDevice();
    const QSet<QString> wanted(ips.begin(), ips.end());
    const bool all = ocltest::waitUntil(
        [&] {
            QSet<QString> seen;
            for (const QList<QVariant>& a : qAsConst(answers))
                seen.insert(a.at(1).toString());
            return seen.contains(wanted);
        },
        ms);
    // The answers reach the hub queued; one more interval lets stragglers in.
    QTest::qWait(150);
    hub->stopFindLanDevice();
    return all;
}

// The result list as "ip uid" texts, in order.
inline QStringList listed(DeviceObject* hub)
{
    QStringList out;
    for (DeviceMessage* entry : hub->lanDeviceList()->devices())
        out << entry->getIp() + QLatin1Char(' ') + entry->getUid();
    return out;
}

} // namespace lantest
