#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVector>

#include <memory>

// One camera of the LAN branch as the cache file holds it: plain values,
// the AuthKey already in its stored (protected) form.
struct LanCacheRecord
{
    QString uid;
    QString pwd;
    int deviceType = 0;
    int videoIndex = 0;
    QString ip;
    QString deviceModel;
    QString deviceVersion;
    QString mac;
    QString deviceName;
    bool isShareDevice = false;
    bool isSupportClarity = false;
    bool isSupportIntercom = false;
    bool isSupportWheelControlPtz = false;
    bool isSupportPlayBack = false;
    bool isSupportMsgPush = false;
    bool isSupportMultipleDetectEvents = false;
    bool isSupportVideoSignRed = false;
    bool isSupportScreenshot3MillionPixels = false;
    bool isSupportScreenshot5MillionPixels = false;
};

// The LAN branch in order, top-level cameras only.
using LanCacheSnapshot = QVector<LanCacheRecord>;

// Writes the LAN cache file on the global thread pool, one job at a time.
// write() hands over the newest snapshot; a running job writes it after its
// current one, so a burst of changes ends with the last tree on file and no
// two writes ever share the file. Each write replaces the whole file
// (QSaveFile, owner-only). A failed write logs one warning until a write
// succeeds again. The jobs keep their own state: the object may go while
// one still runs. Created and called on the GUI thread.
class LanCacheWriter : public QObject
{
    Q_OBJECT
public:
    // "LanDeviceListCache.json" in the device-message folder.
    static QString defaultPath();
    // The file's text: an indented JSON array in snapshot order, "[]" for none.
    static QByteArray toJson(const LanCacheSnapshot& snapshot);

    explicit LanCacheWriter(QObject* parent = nullptr);
    ~LanCacheWriter() override;

    // Writes snapshot into path, now or after the running write.
    void write(const QString& path, const LanCacheSnapshot& snapshot);
    // Waits up to ms for the pending and running writes; true when none is left.
    bool waitForIdle(int ms);
    bool isIdle() const;

    // Files written, writes that failed, and the most writes ever running at once.
    int writeCount() const;
    int failedCount() const;
    int maxWritesAtOnce() const;

    // The next job stops before its first write until released, or, with
    // releaseAfterMs of 0 or more, at most that long.
    void setHoldFirstWriteForTest(bool hold, int releaseAfterMs = -1);
    // Waits up to ms until a job stands at the hold.
    bool waitHeldForTest(int ms);
    void releaseHeldWriteForTest();

private:
    struct State;
    // Runs on a pool thread until nothing is pending.
    static void run(const std::shared_ptr<State>& state);
    static bool writeFile(State& state, const QString& path, const LanCacheSnapshot& snapshot);

    std::shared_ptr<State> m_state;
};
