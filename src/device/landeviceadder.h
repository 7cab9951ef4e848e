#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <atomic>
#include <mutex>

// One ticked entry of the LAN result list as the adder gets it: plain values
// made on the GUI thread before the worker starts.
struct LanAddJob
{
    int index = 0; // place among the ticked entries, from 0
    QByteArray uid;
    QString ip;
    QString mac;
    // The camera is already under the LAN branch.
    bool present = false;
    // The three local HTTP queries; invalid when the template or address
    // could not be used. authUrl holds the user key: never logged.
    QUrl infoUrl;
    QUrl featuresUrl;
    QUrl authUrl;
};

// What adding one entry gave: either the reason it failed, or the fields of
// the new camera.
struct LanAddOutcome
{
    int index = 0;
    QByteArray uid;
    QString ip;
    QString mac;
    bool added = false;
    QString errorTips;
    // The fields of an added camera.
    int deviceType = 0;
    QString deviceName;
    QByteArray pwd;
    bool isSupportScreenshot3MillionPixels = false;
    bool isSupportScreenshot5MillionPixels = false;
};

// What the adder reports, in order: the progress k/N before camera k, then
// its outcome.
struct LanAddEvent
{
    double fraction = -1; // a progress report when 0 or more
    LanAddOutcome outcome;
    bool isProgress() const { return fraction >= 0; }
};

// Adds LAN cameras on a thread of its own: for each job in order it reports
// the progress k/N, then asks the camera's local HTTP interface whether it
// may be added, for its features and for its P2P password, one blocking
// request at a time, and reports the outcome. Only plain values go in and
// out: the reports wait under a lock (at most two per job) and
// signalChanged, queued to the GUI thread, says that there are new ones.
// Lives on its worker thread.
class LanDeviceAdder : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kMaxReplyBytes = 1024 * 1024;

    // entries is the number of entries in the result list (N of k/N).
    LanDeviceAdder(const QList<LanAddJob>& jobs, int entries, int timeoutMs, QObject* parent = nullptr);
    ~LanDeviceAdder() override;

    // "摄像头" and the last two ":"-separated groups of the MAC text joined,
    // or the whole MAC without ":" when it has fewer than two groups.
    static QString cameraName(const QString& mac);
    // The reply text with the HTML tags a camera wraps it in taken out.
    static QByteArray unwrapReply(QByteArray reply);

    // Makes run() stop before its next request. Called from any thread; the
    // request under way ends when the worker thread is told to exit.
    void requestStop() { m_stop.store(true); }
    // The reports from the first-th on. Called from any thread.
    QList<LanAddEvent> events(int first) const;
    // run() is through. Called from any thread.
    bool hasRun() const;

public slots:
    // Works through the jobs on the calling (worker) thread, then tells
    // that thread to quit.
    void run();

signals:
    // New reports wait (emitted on the worker thread).
    void signalChanged();

private:
    LanAddOutcome addOne(const LanAddJob& job);
    // One GET; true when answered with a body, which goes to reply.
    bool get(const QUrl& url, QByteArray* reply);
    void report(const LanAddEvent& event);

    const QList<LanAddJob> m_jobs;
    const int m_entries;
    const int m_timeoutMs;
    std::atomic<bool> m_stop{false};
    // A std::mutex, so that thread checkers see the hand-over.
    mutable std::mutex m_mutex;
    QList<LanAddEvent> m_events; // guarded by m_mutex
    bool m_ran = false;          // guarded by m_mutex: run() is through
};
