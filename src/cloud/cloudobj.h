#pragma once

#include <QList>
#include <QString>

#include "requestmessagedata.h"
#include "shell/abstractobject.h"

class AsynRequest;
class CloudDeviceMessage;
class CloudStoreList;
class CloudStorePlayTask;
class DeviceMessage;
class RenderTask;
class VideoOperateMessage;

// The hub's cloud object: for one account camera lens and one day it lists
// the cloud events grouped by clock hour, page by page, deletes the selected
// ones, asks for an event's play URL and starts the cloud player on it. Owns
// the list, the play item with its player and render task, and the
// asynchronous request object. GUI thread only.
//
// Every answer is tagged with the list generation it was asked in; the
// generation advances when the camera or the day changes, on a refresh and
// when the rows are freed, and an answer of an older one changes nothing.
// The blocking play-URL request likewise checks a play generation, advanced
// by a camera change, a reset, a close and a sign-out, before it starts.
class CloudObj : public AbstractObject
{
    Q_OBJECT
    Q_PROPERTY(VideoOperateMessage* playBackVideoItem READ playBackVideoItem NOTIFY playVideoItemChanged)
    Q_PROPERTY(CloudStoreList* cloudStoreList READ cloudStoreList NOTIFY cloudStoreListChanged)
    Q_PROPERTY(QString userSelecTimeStr READ userSelecTimeStr WRITE setUserSelecTimeStr NOTIFY userSelecTimeStrChanged)
public:
    explicit CloudObj(QObject* parent = nullptr);
    ~CloudObj() override;

    void createInit() override;
    void afterPageLoadInit() override;
    void bindDispatchObj(DispatchObj* hub) override;
    void handleNotifyMessage(NotifyMessage* message) override;
    void appAboutToQuit() override;

    VideoOperateMessage* playBackVideoItem() const { return m_playBackVideoItem; }
    CloudStoreList* cloudStoreList() const { return m_cloudStoreList; }
    CloudStorePlayTask* playTask() const { return m_playTask; }
    RenderTask* renderTask() const { return m_renderTask; }
    QString userSelecTimeStr() const { return m_userSelecTimeStr; }
    // Stores and always emits; another day makes pending answers stale.
    void setUserSelecTimeStr(const QString& day);
    // The marker the next load-more sends; empty: the next answer replaces the list.
    QString pageMarker() const { return m_pageMarker; }

    // One hour row with its event rows, in arrival order; the rows belong to
    // the list.
    struct EventGroup
    {
        CloudDeviceMessage* hourRow = nullptr;
        QList<CloudDeviceMessage*> events;
    };
    const QList<EventGroup>& eventGroups() const { return m_eventGroups; }

    // Selects the camera lens and loads its first page of events; the same
    // lens again changes nothing, a LAN camera is refused with a tip.
    Q_INVOKABLE virtual void setUpPlayBackVideoItemMsg(DeviceMessage* itemMsg);
    // Stops playback and forgets the camera; the list stays.
    Q_INVOKABLE virtual void resetPlayBackVideoItemMsg();
    // One page of events of the camera for the day ("yyyy-MM-dd"; empty keeps
    // the day chosen, or today): isUp true the first page, false the next.
    Q_INVOKABLE void requestColundEventImages(DeviceMessage* deviceMsg, QString dateTime, bool isUp);
    // Asks for the event's play URL (blocking, up to 5 s; the window keeps
    // painting) and starts the player on it.
    Q_INVOKABLE void playOneCloudVideo(CloudDeviceMessage* param);
    Q_INVOKABLE void closeCloudVideo();
    Q_INVOKABLE void deleteCloudStore();
    Q_INVOKABLE int selectAllCloudVideoCount();

public slots:
    // The request object's answers.
    void slotsHandleVideoList(RequestMessageData data);

signals:
    void playVideoItemChanged();
    void cloudStoreListChanged();
    void signalStartOneRequest(RequestMessageData data);
    void requestCloudResult(int result, bool isUp, QString tipsMessage);
    void userSelecTimeStrChanged();
    void messageTips(QString customCmd, int result, QString message);

private:
    void handleEventList(const RequestMessageData& data);
    void handleDeletion(const RequestMessageData& data);
    // A failed list request: the tip on the play item and the result signal.
    void failList(int result, bool isUp, const QString& text);
    void failPlay(const QString& text);
    // The rows were freed: the groups and the marker go, answers turn stale.
    void slotRowsDestroyed();
    void advanceListGeneration() { ++m_listGeneration; }
    // Plays the row copy's URL unless a stop came in meanwhile.
    void startPlayer(CloudDeviceMessage* copy, quint64 playGeneration);

    VideoOperateMessage* m_playBackVideoItem = nullptr;
    CloudStorePlayTask* m_playTask = nullptr;
    RenderTask* m_renderTask = nullptr;
    CloudStoreList* m_cloudStoreList = nullptr;
    AsynRequest* m_request = nullptr;
    QString m_pageMarker;
    QString m_userSelecTimeStr;
    QList<EventGroup> m_eventGroups;

    quint64 m_listGeneration = 0;
    quint64 m_playGeneration = 0;
    // The list is being emptied by an answer that replaces it.
    bool m_replacingRows = false;
    // A play-URL request is waiting.
    bool m_playRequestWaiting = false;
    bool m_destroying = false;
};
