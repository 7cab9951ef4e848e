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

// The alarm messages of the cloud API: the paged list of one camera and day
// ("/v2/event/list_warn_msg") over a store per uid and day, newest first, and
// the alarm pictures of a folder ("/alarm/pic/<name>"). Wrong requests are
// answered 400 and flagged. A gate holds the answers of matching queries
// until the test releases them (CloudSim::release). Every member function is
// thread-safe (one mutex).
class AlarmRoutes
{
public:
    struct Message
    {
        int eventType = 0;
        QString time;      // "hh:mm:ss"
        QString picture;   // a file of the picture folder: "event_file_url" is <base>/alarm/pic/<picture>
        QJsonObject extra; // merged over the served element; a null value removes the key
        QJsonValue element = QJsonValue(QJsonValue::Undefined); // when set: served as is instead (a text, null, …)
    };

    // How a query is answered: the core's route answer (error code, fault,
    // delay), or a success whose "body_info" is left out or whose
    // "warn_msg_list" is not an array.
    struct Answer
    {
        CloudSimRouteAnswer route;
        bool noBodyInfo = false;
        bool listNotArray = false; // "warn_msg_list": {} (an object)
    };

    static const QString kListPath;    // "/v2/event/list_warn_msg"
    static const QString kPicturePath; // "/alarm/pic/" (the picture's name follows)
    static constexpr int kPageSize = 15;
    // The event types a counted day cycles through: the client's table, then 6.
    static const QList<int> kCycledTypes;

    // accounts decides which tokens, user ids and cameras are valid; it must outlive this object.
    explicit AlarmRoutes(CloudSimAccounts* accounts);

    // Installs the list route and the picture routes on sim (this object must outlive the routes).
    void install(CloudSim& sim);
    // Installs only the picture routes (a peer simulator serving the same pictures).
    void installPictures(CloudSim& sim);
    // Reads the pictures of dir (files named with [A-Za-z0-9._-] only; others are skipped) for
    // installPictures(); false when dir cannot be read.
    bool loadPictures(const QString& dir);

    // {"alarms": {"<uid>": {"<day>": <count> | [{"event_type", "time", "picture"}, …]}}}: the days' messages
    // are appended to the store. A count makes that many messages, newest first, one minute apart from
    // 23:59:00 back, types cycling through kCycledTypes, pictures "1.png", "2.png", …. No section: nothing
    // changes. False with errorText when it is malformed (nothing is added then).
    bool load(const QJsonObject& scenario, QString* errorText = nullptr);

    // "today", "today-N" or "yyyyMMdd" as "yyyyMMdd" (local day); "" when malformed.
    static QString dayOf(const QString& text);
    // count messages as load() makes them.
    static QList<Message> countedMessages(int count);

    // Appended (newest first) to uid's messages of day ("today", "today-N", "yyyyMMdd").
    void addMessages(const QString& uid, const QString& day, const QList<Message>& messages);
    QList<Message> messages(const QString& uid, const QString& day) const;
    void clearMessages();

    // The answer of every query, and of the queries of (uid, day, page) (page 0: every page). reset() restores.
    void setAnswer(const Answer& answer);
    void setAnswer(const QString& uid, const QString& day, int page, const Answer& answer);
    void clearAnswers();
    // Picture URLs on base ("https://127.0.0.1:port") instead of the request's host; "" restores.
    void setPictureBase(const QString& base);

    // Holds the answers of matching queries ("" and 0 match any) until CloudSim::release(gateKey(...)); the
    // request is recorded at once. A second held query of the same key gets gateKey(...) + "#2", and so on.
    void setGate(const QString& uid = QString(), const QString& day = QString(), int page = 0);
    void clearGate();
    static QString gateKey(const QString& uid, const QString& day, int page);

    // No messages, answers, gate or picture base; the pictures stay.
    void reset();

    // Called on the simulator's thread.
    CloudSimResponse list(const CloudSimRequest& request);

private:
    struct Gate
    {
        bool on = false;
        QString uid;
        QString day;
        int page = 0;
    };
    static QString key(const QString& uid, const QString& day, int page = 0);

    CloudSimAccounts* const m_accounts;
    mutable std::mutex m_mutex;
    QHash<QString, QList<Message>> m_messages; // "uid|yyyyMMdd" -> messages, newest first
    Answer m_answer;
    QHash<QString, Answer> m_answers; // "uid|yyyyMMdd|page" -> answer
    QString m_pictureBase;
    Gate m_gate;
    QHash<QString, int> m_held;            // gate key -> queries held under it so far
    QHash<QString, QByteArray> m_pictures; // name -> bytes
};
