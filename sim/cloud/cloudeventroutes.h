#pragma once

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QString>

#include <mutex>

#include "cloudsim.h"

class CloudSimAccounts;
class MediaRoutes;

// The cloud recordings of the cloud API: the event list of a camera and day,
// page by page, the deletion of events and the play URL of one event, over
// an event store per uid and day (a scenario's "cloudEvents", or addEvents()).
// Wrong requests are answered 400 and flagged. Every member function is
// thread-safe (one mutex).
class CloudEventRoutes
{
public:
    struct Event
    {
        QString eventId;
        QString date; // "yyyy-MM-dd"
        QString time; // "hh:mm:ss"
        QString bucketName = QStringLiteral("ocl-sim-bucket");
        QString endPoint = QStringLiteral("oss-sim-1");
        QString clip = QStringLiteral("av.mp4"); // "av.mp4", "hls/av", …
        QString secondClip;                      // "video_info"[0]; empty: clip
        QJsonObject extra;                       // merged over the served element; a null value removes the key
    };

    // How one route answers.
    using Answer = CloudSimRouteAnswer;

    struct Switches
    {
        Answer list;
        Answer remove;
        Answer play;
        bool emptyImageInfo = false;    // "image_info": []
        bool imageInfoNotArray = false; // "image_info" is the page's first element alone, an object
        bool partialDelete = false;     // the 2nd, 4th, … entries of a deletion fail and stay
        QString playErrorMsg = QStringLiteral("success");
        bool emptyVideoInfo = false;      // "video_info": []
        QString mediaBase;                // play and thumbnail URLs on this base instead of the request's host
        QHash<QString, int> delayMsOfUid; // added to every answer about that camera
    };

    static const QString kListPath;   // "/v2/cs/get_event_images"
    static const QString kDeletePath; // "/v3/cs/delete_cs_video"
    static const QString kPlayPath;   // "/v2/cs/get_event_video"
    static constexpr int kPageSize = 16;
    static constexpr int kMaxMarkers = 10000; // markers kept; more forget them all

    // accounts decides which tokens and user ids are valid; media signs the URLs and serves the thumbnails.
    // Both must outlive this object.
    CloudEventRoutes(CloudSimAccounts* accounts, MediaRoutes* media);

    // Installs the POST handlers of the three paths on sim (this object must outlive the routes).
    void install(CloudSim& sim);
    // {"cloudEvents": {"<uid>": [{"event_id", "time", "date" | "daysAgo", "bucket_name", "end_point", "clip",
    // "second_clip"}, …]}}: the events are added to the store. No section: nothing changes. False with
    // errorText when it is malformed (nothing is added then).
    bool load(const QJsonObject& scenario, QString* errorText = nullptr);
    // No events, default switches, no markers.
    void reset();
    void setSwitches(const Switches& switches);
    Switches switches() const;

    // Appended to the store, each under uid and its own date; thumbnails are registered. The uid is a known
    // camera from then on, also with no events.
    void addEvents(const QString& uid, const QList<Event>& events);
    void clearEvents();
    QList<Event> events(const QString& uid, const QString& date) const;

    // Called on the simulator's thread.
    CloudSimResponse list(const CloudSimRequest& request);
    CloudSimResponse remove(const CloudSimRequest& request);
    CloudSimResponse play(const CloudSimRequest& request);

private:
    struct Marker
    {
        QString uid;
        QString date;
        int offset = 0;
    };
    // Checks the header; the uid of its device list on success, else the field at fault in *fault.
    QString checkHeader(const QJsonObject& header, QString* fault) const;
    QString base(const CloudSimRequest& request) const; // under m_mutex
    static QString key(const QString& uid, const QString& date);

    CloudSimAccounts* const m_accounts;
    MediaRoutes* const m_media;
    mutable std::mutex m_mutex;
    Switches m_switches;
    QHash<QString, QList<Event>> m_events; // "uid|date" -> events in order
    QSet<QString> m_uids;                  // cameras given to addEvents()
    QHash<QString, Marker> m_markers;      // issued so far
};
