#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include "basedatastruct.h"
#include "records/devicemessage.h"

class Task;

// The values of VideoOperateMessage::videoLoadStatus. The page shows a spinner
// while Loading and a failure overlay with a retry button on Failed.
namespace VideoLoadStatus {
enum Code : int {
    Shown = 0,   // no overlay: frames shown, or an empty tile
    Loading = 1, // the session is connecting
    Failed = 2,  // the connect failed, or the stream stalled
};
} // namespace VideoLoadStatus

// One tile of a video wall, or the single play item of a playback page: the
// camera lens it shows, the session that feeds it (controlTask), its render
// task (task), its place in the wall, its load state and tip texts. The tile
// never deletes the tasks it points to. GUI thread only.
class VideoOperateMessage : public QObject, public BaseDataStruct
{
    Q_OBJECT
    Q_PROPERTY(int logicIndex READ logicIndex NOTIFY logicVideoIndexChanged)
    Q_PROPERTY(int showIndex READ showIndex NOTIFY showVideoIndexChanged)
    Q_PROPERTY(bool visible READ isVisible NOTIFY isVisiableChanged)
    Q_PROPERTY(int isSelect READ isSelect NOTIFY isSelectChanged)
    Q_PROPERTY(Task* task READ task NOTIFY taskChanged)
    Q_PROPERTY(QString errorTips READ errorTips NOTIFY errorTipsChanged)
    Q_PROPERTY(DeviceMessage* deviceMsg READ deviceMsg NOTIFY deviceMessageChanged)
    Q_PROPERTY(Task* controlTask READ controlTask NOTIFY controlTaskChanged)
    Q_PROPERTY(bool isShowPlayTips READ isShowPlayTips NOTIFY isShowPlayTipsChanged)
    Q_PROPERTY(bool isShowLogicIndex READ isShowLogicIndex NOTIFY IsShowLogicIndexChanged)
    Q_PROPERTY(int videoLoadStatus READ videoLoadStatus WRITE setVideoLoadStatus NOTIFY isVideoLoadStatusChanged)
public:
    explicit VideoOperateMessage(QObject* parent = nullptr);
    ~VideoOperateMessage() override;

    int type() const override { return 3; }
    // Back to the construction values (the record included); emits nothing.
    void reset() override;

    // The setters below store and emit the property's signal, also when the
    // value is unchanged.
    int logicIndex() const { return m_logicIndex; }
    void setLogicIndex(int index);
    int showIndex() const { return m_showIndex; }
    void setShowIndex(int index);
    bool isVisible() const { return m_visible; }
    void setVisible(bool visible);
    int isSelect() const { return m_isSelect ? 1 : 0; }
    void setIsSelect(bool select);
    Task* task() const { return m_task; }
    void setTask(Task* task);
    Task* controlTask() const { return m_controlTask; }
    void setControlTask(Task* task);
    QString errorTips() const { return m_errorTips; }
    Q_INVOKABLE void setErrorTips(const QString& msg);
    // The lens the tile shows; valid as long as the tile lives.
    DeviceMessage* deviceMsg() { return &m_deviceMsg; }
    const DeviceMessage* deviceMsg() const { return &m_deviceMsg; }
    // Copies the record (null gives the defaults) and emits deviceMessageChanged.
    void setDeviceMessage(const DeviceMessage* message);
    bool isShowPlayTips() const { return m_isShowPlayTips; }
    // true starts the 2 s play tip, false ends it.
    void setIsShowPlayTips(bool show);
    bool isShowLogicIndex() const { return m_isShowLogicIndex; }
    void setIsShowLogicIndex(bool show);
    // 0 shown or idle, 1 loading, 2 failed.
    int videoLoadStatus() const { return m_videoLoadStatus; }
    void setVideoLoadStatus(int status);

    // The tile's session was stopped or suspended because the tile was hidden.
    bool pausedWhileHidden() const { return m_pausedWhileHidden; }
    void setPausedWhileHidden(bool paused) { m_pausedWhileHidden = paused; }

    // Milliseconds of the play tip (2000).
    int playTipInterval() const { return m_playTipTimer.interval(); }

public slots:
    void slotHandleShowPlayTipOut();

signals:
    void logicVideoIndexChanged();
    void showVideoIndexChanged();
    void isVisiableChanged();
    void isSelectChanged();
    void taskChanged();
    void errorTipsChanged();
    void deviceMessageChanged();
    void controlTaskChanged();
    void isShowPlayTipsChanged();
    void IsShowLogicIndexChanged();
    void isVideoLoadStatusChanged();
    // A snapshot of the tile's lens was saved under this file name.
    void captureImage(const QString& imagePath);

private:
    int m_logicIndex = -1;
    int m_showIndex = -1;
    bool m_visible = true;
    bool m_isSelect = false;
    Task* m_task = nullptr;
    Task* m_controlTask = nullptr;
    QString m_errorTips;
    DeviceMessage m_deviceMsg;
    bool m_isShowPlayTips = false;
    QTimer m_playTipTimer;
    bool m_pausedWhileHidden = false;
    bool m_isShowLogicIndex = true;
    int m_videoLoadStatus = VideoLoadStatus::Shown;
};
