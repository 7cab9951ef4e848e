/*
 * Drives cloud playback: it keeps the list of cloud rows, one player item and a two-stage chain in
 * which the play task feeds the render task. createInit builds these, and until then the other
 * methods do nothing or return zero. Choosing a camera stops the current clip, empties the list
 * and requests new events; playing a row asks the server for a URL, checks it and starts the
 * chain. Waiting for a reply or for a task to stop can let other calls in, so m_playGeneration and
 * m_listGeneration mark older work as outdated.
 */
#include "cloud/cloudobj.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QUrl>

#include "asynrequest.h"
#include "cloud/clouddevicemessage.h"
#include "cloud/cloudstorelist.h"
#include "cloud/cloudstoreplaytask.h"
#include "live/display/rendertask.h"
#include "records/devicemessage.h"
#include "records/devicetreeitem.h"
#include "records/notifymessage.h"
#include "records/videooperatemessage.h"
#include "shell/configuremanager.h"
#include "shell/enumnamespace.h"
#include "shell/requestframe.h"
#include "synrequestblock.h"

namespace {
// How long the request for a play URL may take, in milliseconds.
constexpr int kPlayUrlTimeoutMs = 5000;
// Both texts are UTF-8 bytes and go through QString::fromUtf8 where they are used.
const char* const kPlayFail = "播放云存视频失败";
const char* const kLanTip = "本地设备不支持查看云存视频";

// The URL without its query and fragment: the query signs it.
QString loggable(const QUrl& url)
{
    // User info is dropped as well, so a log line keeps only scheme, host, port and path:
    // /a/clip?sig=1#t is logged as /a/clip.
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}
} // namespace

// The request object gets no parent, so the destructor deletes it. The meta type is registered
// before the connections because queued signals can only carry argument types known to Qt's
// meta-type system.
CloudObj::CloudObj(QObject* parent)
    : AbstractObject(toInt(OclEnum::TaskType::eCloundType), parent), m_request(new AsynRequest)
{
    registerRequestMessageDataMetaType();
    connect(m_request, &BaseRequest::signalResponseRequest, this, &CloudObj::slotsHandleVideoList,
            Qt::QueuedConnection);
    connect(this, &CloudObj::signalStartOneRequest, m_request, &AsynRequest::startRequest, Qt::QueuedConnection);
}

// Everything is deleted here and now: deferred deletes asked while the hub
// goes away would never run.
CloudObj::~CloudObj()
{
    // Set first, so that calls arriving while the tasks stop return early instead of building or
    // starting something again.
    m_destroying = true;
    ++m_playGeneration;
    ++m_listGeneration;
    disconnect(m_request, nullptr, this, nullptr);
    disconnect(this, nullptr, m_request, nullptr);

    // The members are nulled before the tasks are stopped: a nested closeCloudVideo or
    // resetPlayBackVideoItemMsg then finds no item and returns, while the locals still reach the
    // objects to be deleted.
    VideoOperateMessage* item = m_playBackVideoItem;
    CloudStorePlayTask* player = m_playTask;
    RenderTask* render = m_renderTask;
    m_playBackVideoItem = nullptr;
    m_playTask = nullptr;
    m_renderTask = nullptr;
    if (player)
        player->stopTask();
    if (render)
        render->stopTask(nullptr);
    // The item, the player and the renderer point at each other, so these links are cut before the
    // first of them is deleted.
    if (item) {
        item->setControlTask(nullptr);
        item->setTask(nullptr);
    }
    if (player) {
        player->setVideoMessage(0, nullptr);
        player->setRenderTask(0, nullptr);
    }
    delete player;
    delete render;
    delete item;

    m_eventGroups.clear();
    CloudStoreList* list = m_cloudStoreList;
    m_cloudStoreList = nullptr;
    // Disconnected first, so that deleting the list cannot call slotRowsDestroyed on this
    // half-destroyed object.
    if (list)
        disconnect(list, nullptr, this, nullptr);
    delete list;
    delete m_request;
    m_request = nullptr;
}

void CloudObj::createInit()
{
    if (m_destroying)
        return;
    if (!m_cloudStoreList) {
        m_cloudStoreList = new CloudStoreList;
        connect(m_cloudStoreList, &CloudStoreList::allItemsDestroyed, this, &CloudObj::slotRowsDestroyed);
        emit cloudStoreListChanged();
    }
    // The item, the play task and the render task are created and dropped together, and the list
    // exists before them. Other methods therefore test only m_playBackVideoItem before they use
    // any of the four. The signal comes last, when the chain is fully wired.
    if (!m_playBackVideoItem) {
        m_playBackVideoItem = new VideoOperateMessage;
        m_playTask = new CloudStorePlayTask;
        m_renderTask = new RenderTask;
        m_playTask->initTask();
        m_renderTask->initTask();
        m_playTask->setVideoMessage(0, m_playBackVideoItem);
        m_playTask->setRenderTask(0, m_renderTask);
        m_playTask->attachNextTask(m_renderTask);
        m_renderTask->appendPreviousTask(m_playTask);
        m_playBackVideoItem->setTask(m_renderTask);
        m_playBackVideoItem->setControlTask(m_playTask);
        emit playVideoItemChanged();
    }
}

// These three stages need no work: createInit does the setting up and the destructor stops the
// tasks.
void CloudObj::afterPageLoadInit() {}
void CloudObj::bindDispatchObj(DispatchObj*) {}
void CloudObj::appAboutToQuit() {}

void CloudObj::handleNotifyMessage(NotifyMessage* message)
{
    if (!message || m_destroying || !m_playBackVideoItem)
        return;
    switch (message->command) {
    case NotifyCommand::SignIn:
        // With the flag false, playback is stopped and the camera cleared before the rows are
        // destroyed.
        if (!message->flag) {
            resetPlayBackVideoItemMsg();
            if (m_cloudStoreList)
                m_cloudStoreList->destroyAllItem();
        }
        break;
    case NotifyCommand::CameraRenamed: {
        auto* item = message->data.value<DeviceTreeItem*>();
        if (!item)
            break;
        DeviceMessage* shown = m_playBackVideoItem->deviceMsg();
        // The name is written straight into the shown message, so its change signal has to be
        // emitted by hand.
        if (shown->uid == item->deviceMessage()->uid) {
            shown->deviceName = item->deviceName();
            emit shown->deviceNameChanged();
        }
        break;
    }
    case NotifyCommand::LanCameraChanged: {
        const DeviceMessage* shown = m_playBackVideoItem->deviceMsg();
        // The emptiness test must come first, since first() may not be called on an empty list.
        if (!message->deviceUidList.isEmpty() && shown->networkMode == toInt(OclEnum::NetWorkModeType::eOffLineType)
            && shown->getUid() == message->deviceUidList.first())
            resetPlayBackVideoItemMsg();
        break;
    }
    default:
        break;
    }
}

void CloudObj::setUserSelecTimeStr(const QString& day)
{
    // Only a different day makes pending list answers outdated; setting the same day again just
    // repeats the signal.
    if (day != m_userSelecTimeStr)
        advanceListGeneration();
    m_userSelecTimeStr = day;
    emit userSelecTimeStrChanged();
}

void CloudObj::setUpPlayBackVideoItemMsg(DeviceMessage* itemMsg)
{
    if (!itemMsg || !m_playBackVideoItem || m_destroying)
        return;
    const DeviceMessage* shown = m_playBackVideoItem->deviceMsg();
    // The lens counts as well as the camera: going from videoIndex 0 to 1 on the same uid is a
    // switch, while the same pair again leaves the running clip and the list alone.
    if (shown->uid == itemMsg->uid && shown->videoIndex == itemMsg->videoIndex)
        return;
    if (itemMsg->uid.isEmpty()) {
        resetPlayBackVideoItemMsg();
        return;
    }
    // Cloud clips are offered only for cameras of the online type. Any other camera clears the
    // player and leaves a tip on it, and no request is sent.
    if (itemMsg->networkMode != toInt(OclEnum::NetWorkModeType::eOnLineType)) {
        resetPlayBackVideoItemMsg();
        m_playBackVideoItem->setErrorTips(QString::fromUtf8(kLanTip));
        return;
    }
    qInfo().noquote() << QStringLiteral("CloudObj::setUpPlayBackVideoItemMsg uid %1 lens %2")
                             .arg(itemMsg->getUid(), QString::number(itemMsg->videoIndex));
    // Answers about the camera shown so far are stale from here on, and its
    // clip stops before another camera is shown.
    advanceListGeneration();
    closeCloudVideo();
    m_playBackVideoItem->setDeviceMessage(itemMsg);
    m_playTask->setDeviceMessage(itemMsg);
    m_cloudStoreList->destroyAllItem();
    requestColundEventImages(itemMsg, QString(), true);
}

// Goes further than closeCloudVideo: besides stopping the clip it outdates pending list answers
// and replaces the camera in both the item and the play task with a default one, so that the two
// stay in step.
void CloudObj::resetPlayBackVideoItemMsg()
{
    if (!m_playBackVideoItem)
        return;
    ++m_playGeneration;
    advanceListGeneration();
    m_playTask->stopTask();
    m_renderTask->stopTask(nullptr);
    DeviceMessage fresh;
    m_playBackVideoItem->setDeviceMessage(&fresh);
    m_playTask->setDeviceMessage(&fresh);
}

void CloudObj::closeCloudVideo()
{
    if (!m_playBackVideoItem)
        return;
    // A play request still waiting is cancelled by this step: if it noted generation 7, it finds 8
    // when its reply arrives and starts nothing. List requests are not affected.
    ++m_playGeneration;
    m_playTask->stopTask();
    m_renderTask->stopTask(nullptr);
}

int CloudObj::selectAllCloudVideoCount()
{
    return m_cloudStoreList ? m_cloudStoreList->selectedCount() : 0;
}

void CloudObj::failPlay(const QString& text)
{
    if (m_playBackVideoItem)
        m_playBackVideoItem->setErrorTips(text);
    emit messageTips(QStringLiteral("playCloudVideo"), toInt(OclEnum::CloudRequestResult::eRequestFail), text);
}

// Asks for the row's play URL, waits for the answer and hands the checked URL to startPlayer. Bad
// input and bad replies are reported through failPlay; a second call during the wait and a reply
// that has become outdated end with a log line only.
void CloudObj::playOneCloudVideo(CloudDeviceMessage* param)
{
    if (m_destroying || !m_playBackVideoItem)
        return;
    if (m_playRequestWaiting) {
        qInfo() << "CloudObj::playOneCloudVideo"
                << "a play request is waiting already; this one is ignored";
        return;
    }
    const QString fail = QString::fromUtf8(kPlayFail);
    if (!param) {
        failPlay(fail);
        return;
    }
    // The row may go while the request waits: its values are copied now.
    CloudDeviceMessage row;
    row.copyFrom(param);
    // The hour row may be destroyed during the wait, so the copy must not keep a pointer to it.
    row.setParentMessage(nullptr);
    // The request is built from these five keys, so a row lacking one of them fails before
    // anything is sent.
    if (row.eventId.isEmpty() || row.uid.isEmpty() || row.bucketName.isEmpty() || row.endPoint.isEmpty()
        || row.eventDate.isEmpty()) {
        failPlay(fail);
        return;
    }
    const int urlIndex = toInt(OclEnum::ServerQuestUrl::eGetEventVideo);
    if (ConfigureManager::instance()->serverUrl(urlIndex).isEmpty()
        || ConfigureManager::instance()->userId().isEmpty()) {
        failPlay(fail);
        return;
    }
    QJsonObject members;
    members.insert(QStringLiteral("query_type"), 0);
    members.insert(QStringLiteral("event_id"), row.eventId);
    members.insert(QStringLiteral("bucket_name"), row.bucketName);
    members.insert(QStringLiteral("end_point"), row.endPoint);
    members.insert(QStringLiteral("date"), row.eventDate);
    const QByteArray body = RequestFrame::makeBody(
        RequestFrame::makeHeader(RequestFrame::eSignedIn | RequestFrame::eDeviceList, QStringList{row.uid}), members);
    const RequestMessageData request = RequestFrame::makeRequest(urlIndex, body, kPlayUrlTimeoutMs);

    // Noted before the wait and compared after it, which reveals a stop or a camera change in
    // between.
    const quint64 playGeneration = m_playGeneration;
    QPointer<CloudObj> self(this);
    SynRequestBlock block;
    m_playRequestWaiting = true;
    block.startRequest(request);
    // This object may have been deleted during the wait. Only locals may be touched before this
    // test, so even clearing m_playRequestWaiting has to come after it.
    if (!self)
        return;
    m_playRequestWaiting = false;
    if (m_destroying || playGeneration != m_playGeneration) {
        qInfo() << "CloudObj::playOneCloudVideo"
                << "the camera or its playback changed while the play URL was asked for; nothing starts";
        return;
    }

    const RequestFrame::ReplyCheck check = RequestFrame::checkReply(block.responseData());
    if (!check.success) {
        qWarning().noquote() << QStringLiteral("CloudObj::playOneCloudVideo play URL request failed: %1 code %2")
                                    .arg(block.responseData().errorString,
                                         check.errorCode.isEmpty() ? QStringLiteral("(none)") : check.errorCode);
        // With a code such as 1004 the user sees the failure text followed by :[1004], without a
        // code the text alone.
        failPlay(check.errorCode.isEmpty() ? fail : QStringLiteral("%1:[%2]").arg(fail, check.errorCode));
        return;
    }
    if (check.object.value(QStringLiteral("error_msg")).toString() != QLatin1String("success")) {
        failPlay(QStringLiteral("%1:[%2]").arg(fail, check.errorCode));
        return;
    }
    QString url;
    // For a binocular camera, the clip of lens 1 comes from the first entry of video_info. Lens 0
    // and all other device types use index_info.
    if (row.deviceType() == toInt(OclEnum::DeviceType::eBinocularType) && row.videoIndex() == 1) {
        const QJsonArray second = check.object.value(QStringLiteral("video_info")).toArray();
        if (second.isEmpty()) {
            failPlay(fail);
            return;
        }
        url = second.first().toObject().value(QStringLiteral("play_url")).toString();
    } else {
        url = check.object.value(QStringLiteral("index_info")).toObject().value(QStringLiteral("play_url")).toString();
    }
    const QUrl parsed(url, QUrl::StrictMode);
    // Strict parsing refuses malformed text instead of repairing it, and only https with a host is
    // accepted; an http URL ends in failPlay.
    if (url.isEmpty() || !parsed.isValid() || parsed.scheme() != QLatin1String("https") || parsed.host().isEmpty()) {
        qWarning().noquote()
            << QStringLiteral("CloudObj::playOneCloudVideo unusable play URL %1").arg(loggable(parsed));
        failPlay(fail);
        return;
    }
    row.setPlayUrl(url);
    startPlayer(&row, playGeneration);
}

// The copy lives on the stack of playOneCloudVideo, so the pointer is valid only until this call
// returns.
void CloudObj::startPlayer(CloudDeviceMessage* copy, quint64 playGeneration)
{
    QPointer<CloudObj> self(this);
    m_playTask->stopTask();
    // The stop waits for the jobs; a stop or another camera may come in meanwhile.
    if (!self || m_destroying || playGeneration != m_playGeneration) {
        qInfo() << "CloudObj::playOneCloudVideo"
                << "stopped while the previous clip ended; nothing starts";
        return;
    }
    qInfo().noquote() << QStringLiteral("CloudObj::playOneCloudVideo event %1 of %2 from %3")
                             .arg(copy->eventId, copy->uid, loggable(QUrl(copy->playUrl())));
    // The renderer was stopped along with the last clip, so it is resumed before the play task
    // gets the row and starts feeding it.
    m_renderTask->continueTask(nullptr);
    m_playTask->firstInit(copy);
    m_playTask->doTask();
}
