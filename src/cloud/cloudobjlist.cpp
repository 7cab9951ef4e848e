// The event list and deletion requests of CloudObj and their answers.
#include "cloud/cloudobj.h"

#include <QDate>
#include <QDebug>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QUrl>

#include "cloud/clouddevicemessage.h"
#include "cloud/cloudstorelist.h"
#include "records/devicemessage.h"
#include "records/videooperatemessage.h"
#include "shell/configuremanager.h"
#include "shell/enumnamespace.h"
#include "shell/requestframe.h"

namespace {
constexpr int kRequestTimeoutMs = 5000;
// Both tags open the tag string of their request, and slotsHandleVideoList finds them again with
// contains(), trying the list tag first. Neither may therefore become part of the other, or
// answers would reach the wrong handler.
const QString kListTag = QStringLiteral("questTheNewInfo");
const QString kDeleteTag = QStringLiteral("deleteCloudStore");
const char* const kListFail = "获取云存视频失败";
const char* const kListDone = "获取数据成功";
const char* const kNothingSelected = "没有选择需要删除的视频";
const char* const kDeleteFail = "删除云存视频失败";
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");
// The zeros are literal text, so formatting drops minutes and seconds: an event at 14:37:09 gives
// the same day with 14:00:00. The result still parses with kTimeFormat, which the hour row relies
// on.
const QString kHourFormat = QStringLiteral("yyyy-MM-dd hh:00:00");

int fail()
{
    return toInt(OclEnum::CloudRequestResult::eRequestFail);
}

// Thumbnails come over verified HTTPS only.
QString httpsOnly(const QString& url)
{
    // QUrl lowercases the scheme, so an upper-case HTTPS passes too. Anything refused becomes an
    // empty string, and the event row is still made, only without its picture address.
    const QUrl parsed(url, QUrl::StrictMode);
    return parsed.isValid() && parsed.scheme() == QLatin1String("https") && !parsed.host().isEmpty() ? url : QString();
}
} // namespace

// The groups hold bare pointers to rows of the list, so they have to go whenever the rows do.
// While handleEventList swaps the rows itself, m_replacingRows ends the work there: the generation
// must stay, or requests already asked for the same list would be dropped as stale.
void CloudObj::slotRowsDestroyed()
{
    m_eventGroups.clear();
    if (m_replacingRows)
        return;
    m_pageMarker.clear();
    advanceListGeneration();
}

// The play item may be null, in which case only the tip is lost; the result signal goes out either
// way, so whoever waits for it gets an answer.
void CloudObj::failList(int result, bool isUp, const QString& text)
{
    if (m_playBackVideoItem)
        m_playBackVideoItem->setErrorTips(text);
    emit requestCloudResult(result, isUp, text);
}

// Settles the day, the marker and the generation first and builds the tag last, so the tag carries
// the generation valid after all changes. A request that can't be sent ends in failList at once
// instead of leaving the caller waiting.
void CloudObj::requestColundEventImages(DeviceMessage* deviceMsg, QString dateTime, bool isUp)
{
    if (m_destroying)
        return;
    if (!dateTime.isEmpty()) {
        if (dateTime != m_userSelecTimeStr)
            advanceListGeneration();
        m_userSelecTimeStr = dateTime;
    }
    const QString failText = QString::fromUtf8(kListFail);
    if (!deviceMsg || deviceMsg->uid.isEmpty()) {
        failList(fail(), isUp, failText);
        return;
    }
    if (isUp) {
        // handleEventList takes an empty marker as the order to replace the list. The new
        // generation turns pages still on their way stale, so they can't be appended to the
        // refreshed list. Advancing twice in one call, for a new day and a first page, does no
        // harm because generations are only compared for equality.
        m_pageMarker.clear();
        advanceListGeneration();
    }
    if (m_userSelecTimeStr.isEmpty()) {
        m_userSelecTimeStr = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        emit userSelecTimeStrChanged();
    }
    const int urlIndex = toInt(OclEnum::ServerQuestUrl::eGetEventImageList);
    if (ConfigureManager::instance()->serverUrl(urlIndex).isEmpty()
        || ConfigureManager::instance()->userId().isEmpty()) {
        failList(fail(), isUp, failText);
        return;
    }
    const QString uid = deviceMsg->getUid();
    QJsonObject members;
    members.insert(QStringLiteral("date"), m_userSelecTimeStr);
    members.insert(QStringLiteral("flush"), QStringLiteral("0"));
    members.insert(QStringLiteral("query_mode"), 0);
    // A next-page request with no marker is sent without the member, and its answer then replaces
    // the rows like a first page.
    if (!m_pageMarker.isEmpty() && !isUp)
        members.insert(QStringLiteral("marker"), m_pageMarker);
    members.insert(QStringLiteral("size"), QStringLiteral("16"));
    const QByteArray body = RequestFrame::makeBody(
        RequestFrame::makeHeader(RequestFrame::eSignedIn | RequestFrame::eDeviceList, QStringList{uid}), members);
    if (m_playBackVideoItem)
        m_playBackVideoItem->setErrorTips(QString());
    // A first page for uid ABC, device type 3, lens 0, generation 7 is tagged
    // "questTheNewInfo:1:ABC:3:0:7". handleEventList reads the fields by position, so a new field
    // belongs at the end. The arg() call with several strings fills all places in one pass, so a
    // percent sign in the uid isn't expanded again.
    const QString tag = QStringLiteral("%1:%2:%3:%4:%5:%6")
                            .arg(kListTag, QString::number(isUp ? 1 : 0), uid, QString::number(deviceMsg->deviceType),
                                 QString::number(deviceMsg->videoIndex), QString::number(m_listGeneration));
    qInfo().noquote() << QStringLiteral("CloudObj::requestColundEventImages uid %1 day %2 %3")
                             .arg(uid, m_userSelecTimeStr,
                                  isUp ? QStringLiteral("first page") : QStringLiteral("next page"));
    emit signalStartOneRequest(RequestFrame::makeRequest(urlIndex, body, kRequestTimeoutMs, tag));
}

void CloudObj::slotsHandleVideoList(RequestMessageData data)
{
    if (m_destroying || !m_cloudStoreList)
        return;
    // Any other result value is ignored, so a request counts as finished only when it was answered
    // or has failed.
    if (data.result != RequestMessageData::eAnswered && data.result != RequestMessageData::eFailed)
        return;
    const QString tag = data.tag.toString();
    if (tag.contains(kListTag))
        handleEventList(data);
    else if (tag.contains(kDeleteTag))
        handleDeletion(data);
}

// Takes uid, device type and lens from the tag and not from the current selection, so the new rows
// describe the camera that was asked. All checks come before the first change to the list: a
// stale, failed, refused or empty answer leaves rows and marker as they were.
void CloudObj::handleEventList(const RequestMessageData& data)
{
    const QStringList fields = data.tag.toString().split(QLatin1Char(':'));
    if (fields.size() < 6)
        return;
    const bool isUp = fields.at(1).toInt() != 0;
    const QString uid = fields.at(2);
    const int deviceType = fields.at(3).toInt();
    const int videoIndex = fields.at(4).toInt();
    const QString failText = QString::fromUtf8(kListFail);
    // A page asked for in generation 7 is dropped once a refresh has made it 8. A stale first page
    // goes without a signal; only a next page reports failure.
    if (fields.at(5).toULongLong() != m_listGeneration) {
        qInfo().noquote() << QStringLiteral("CloudObj: answer for %1 of an earlier list dropped").arg(uid);
        // The page's loading strip of a load-more waits for an answer.
        if (!isUp)
            emit requestCloudResult(fail(), false, failText);
        return;
    }
    if (data.result == RequestMessageData::eFailed) {
        qWarning().noquote() << QStringLiteral("CloudObj: event list request failed: %1").arg(data.errorString);
        emit requestCloudResult(fail(), isUp, data.errorString);
        return;
    }
    const RequestFrame::ReplyCheck check = RequestFrame::checkReply(data);
    if (!check.success) {
        qWarning().noquote() << QStringLiteral("CloudObj: event list refused, code %1")
                                    .arg(check.errorCode.isEmpty() ? QStringLiteral("(none)") : check.errorCode);
        // With a code the tip reads like the plain failure text followed by ":[E12]"; without one
        // it is the plain text alone.
        failList(fail(), isUp,
                 check.errorCode.isEmpty() ? failText : QStringLiteral("%1:[%2]").arg(failText, check.errorCode));
        return;
    }
    const QJsonArray images = check.object.value(QStringLiteral("image_info")).toArray();
    if (images.isEmpty()) {
        failList(toInt(OclEnum::CloudRequestResult::eRequestEmpty), isUp, failText);
        return;
    }

    // Has to be read before the marker of this answer is stored below, since it tells whether the
    // request was for a first page.
    const bool replacing = m_pageMarker.isEmpty();
    if (replacing) {
        // destroyAllItem emits allItemsDestroyed before it returns, so the flag must be set around
        // exactly this call. The groups are cleared here as well, so the loop below never compares
        // against freed hour rows.
        m_replacingRows = true;
        m_cloudStoreList->destroyAllItem();
        m_replacingRows = false;
        m_eventGroups.clear();
    }

    QList<CloudDeviceMessage*> newRows;
    int skipped = 0;
    for (const QJsonValue& value : images) {
        const QJsonObject element = value.toObject();
        const QString bucket = element.value(QStringLiteral("bucket_name")).toString();
        const QString endPoint = element.value(QStringLiteral("end_point")).toString();
        const QString eventId = element.value(QStringLiteral("event_id")).toString();
        const QString date = element.value(QStringLiteral("date")).toString();
        const QString time = element.value(QStringLiteral("time")).toString();
        const QString eventText = date + QLatin1Char(' ') + time;
        const QDateTime eventTime = QDateTime::fromString(eventText, kTimeFormat);
        // Time and date are needed for grouping, and bucket, end point, event id and date are sent
        // back in a deletion, so an element lacking one of them gets no row. The skipped count
        // only feeds the log line.
        if (date.isEmpty() || time.isEmpty() || bucket.isEmpty() || endPoint.isEmpty() || eventId.isEmpty()
            || !eventTime.isValid()) {
            ++skipped;
            continue;
        }
        const QString hourKey = eventTime.toString(kHourFormat);
        EventGroup* group = nullptr;
        // The groups outlive a page, so an event at 14:05 on the second page joins the 14:00 row
        // made for the first. Comparing formatted text works because hourTime was itself parsed
        // from such a key.
        for (EventGroup& g : m_eventGroups) {
            if (g.hourRow->hourTime().toString(kTimeFormat) == hourKey) {
                group = &g;
                break;
            }
        }
        if (group) {
            bool duplicate = false;
            // Within an hour, events with the same time to the second count as one and the first
            // to arrive stays; the event ids aren't compared.
            for (const CloudDeviceMessage* row : qAsConst(group->events))
                duplicate = duplicate || row->eventTime() == eventTime;
            if (duplicate) {
                ++skipped;
                continue;
            }
        }
        // The row has no parent until the list takes it in and becomes its owner. Every path from
        // here has to put it in newRows, or nobody would free it.
        auto* row = new CloudDeviceMessage;
        row->uid = uid;
        row->bucketName = bucket;
        row->endPoint = endPoint;
        row->eventId = eventId;
        row->eventDate = date;
        row->setDeviceType(deviceType);
        row->setVideoIndex(videoIndex);
        row->setEventTime(eventTime);
        row->setShowImageUrl(httpsOnly(element.value(QStringLiteral("image_url")).toString()));
        if (group) {
            group->events.append(row);
            // The link is kept both ways: the hour row knows its events, and
            // CloudStoreList::removeItems uses the parent link to take a removed event out of its
            // hour row.
            row->setParentMessage(group->hourRow);
            group->hourRow->appendChild(row);
            newRows.append(row);
            continue;
        }
        // The first event of an hour creates the hour row and lends it its uid, bucket, end point,
        // event id and date. The valid hourTime is what marks it as an hour row for
        // CloudStoreList::setAllIsSelect.
        auto* hour = new CloudDeviceMessage;
        hour->uid = uid;
        hour->bucketName = bucket;
        hour->endPoint = endPoint;
        hour->eventId = eventId;
        hour->eventDate = date;
        hour->setDeviceType(deviceType);
        hour->setVideoIndex(videoIndex);
        hour->setHourTime(QDateTime::fromString(hourKey, kTimeFormat));
        row->setParentMessage(hour);
        hour->appendChild(row);
        m_eventGroups.append(EventGroup{hour, {row}});
        // The event that opens an hour stands before its hour row, later ones behind it. Events at
        // 14:37, 14:10 and 13:55 give the rows 14:37, hour 14, 14:10, 13:55, hour 13.
        newRows.append(row);
        newRows.append(hour);
    }
    // When every element was skipped there is nothing to hand over; a first page has then already
    // emptied the list, and success is still reported below.
    if (!newRows.isEmpty()) {
        if (replacing)
            m_cloudStoreList->setItems(newRows);
        else
            m_cloudStoreList->appendItems(newRows);
    }
    // An answer without a marker stores an empty string, which ends the paging: the log leaves out
    // "more to come" and the next request starts from the first page.
    m_pageMarker = check.object.value(QStringLiteral("marker")).toString();
    qInfo().noquote() << QStringLiteral("CloudObj: %1 rows for %2, %3 elements skipped%4")
                             .arg(QString::number(newRows.size()), uid, QString::number(skipped),
                                  m_pageMarker.isEmpty() ? QString() : QStringLiteral(", more to come"));
    emit requestCloudResult(toInt(OclEnum::CloudRequestResult::eRequestSuccess), isUp, QString::fromUtf8(kListDone));
}

void CloudObj::deleteCloudStore()
{
    if (m_destroying || !m_cloudStoreList)
        return;
    const QString command = kDeleteTag;
    const QList<CloudDeviceMessage*>& rows = m_cloudStoreList->rows();
    QJsonArray events;
    for (const CloudDeviceMessage* row : rows) {
        if (!row->isSelect() || !row->parentShowDataTime().isEmpty())
            continue;
        QJsonObject entry;
        entry.insert(QStringLiteral("event_id"), row->eventId);
        entry.insert(QStringLiteral("date"), row->eventDate);
        entry.insert(QStringLiteral("bucket_name"), row->bucketName);
        entry.insert(QStringLiteral("endpoint"), row->endPoint);
        events.append(entry);
    }
    if (events.isEmpty()) {
        emit messageTips(command, fail(), QString::fromUtf8(kNothingSelected));
        return;
    }
    const int urlIndex = toInt(OclEnum::ServerQuestUrl::eDeleteImageList);
    if (ConfigureManager::instance()->serverUrl(urlIndex).isEmpty()
        || ConfigureManager::instance()->userId().isEmpty()) {
        emit messageTips(command, fail(), QString::fromUtf8(kDeleteFail));
        return;
    }
    // At least one row was selected, so the list isn't empty and first() is valid. The outer date,
    // bucket, end point and the uid come from the first row of the list, selected or not, while
    // each entry of event_list carries its own.
    const CloudDeviceMessage* first = rows.first();
    QJsonObject members;
    members.insert(QStringLiteral("date"), first->eventDate);
    members.insert(QStringLiteral("bucket_name"), first->bucketName);
    members.insert(QStringLiteral("endpoint"), first->endPoint);
    members.insert(QStringLiteral("event_list"), events);
    const QByteArray body = RequestFrame::makeBody(
        RequestFrame::makeHeader(RequestFrame::eSignedIn | RequestFrame::eDeviceList, QStringList{first->uid}),
        members);
    qInfo().noquote()
        << QStringLiteral("CloudObj::deleteCloudStore %1 events of %2").arg(QString::number(events.size()), first->uid);
    // The deletion is tagged with the current generation but doesn't advance it, so list pages
    // still on their way stay valid.
    emit signalStartOneRequest(RequestFrame::makeRequest(
        urlIndex, body, kRequestTimeoutMs, QStringLiteral("%1:%2").arg(kDeleteTag, QString::number(m_listGeneration))));
}

// Rows leave the list only here, after the server has confirmed them one by one; deleteCloudStore
// itself removes nothing.
void CloudObj::handleDeletion(const RequestMessageData& data)
{
    const QString command = kDeleteTag;
    const QStringList fields = data.tag.toString().split(QLatin1Char(':'));
    if (fields.size() < 2 || fields.at(1).toULongLong() != m_listGeneration) {
        qInfo() << "CloudObj: deletion answer of an earlier list dropped";
        return;
    }
    if (data.result == RequestMessageData::eFailed) {
        qWarning().noquote() << QStringLiteral("CloudObj: deletion request failed: %1").arg(data.errorString);
        emit messageTips(command, fail(), data.errorString);
        return;
    }
    const RequestFrame::ReplyCheck check = RequestFrame::checkReply(data);
    if (!check.success) {
        qWarning().noquote() << QStringLiteral("CloudObj: deletion refused, code %1")
                                    .arg(check.errorCode.isEmpty() ? QStringLiteral("(none)") : check.errorCode);
        emit messageTips(command, fail(), QString::fromUtf8(kDeleteFail));
        return;
    }
    // Only events whose own result is "success" are collected, so a partly successful answer
    // removes just that part and leaves the other rows in place.
    QSet<QString> deleted;
    for (const QJsonValue& value : check.object.value(QStringLiteral("eventResultList")).toArray()) {
        const QJsonObject entry = value.toObject();
        if (entry.value(QStringLiteral("result")).toString() == QLatin1String("success"))
            deleted.insert(entry.value(QStringLiteral("event_id")).toString());
    }
    if (deleted.isEmpty())
        return;
    QList<CloudDeviceMessage*> removal;
    // Both loops run backwards, so taking an entry out doesn't shift those still to be visited.
    // With events a, b, c and a and c deleted, c is taken at 2, b stays, a is taken at 0.
    for (int i = m_eventGroups.size() - 1; i >= 0; --i) {
        EventGroup& group = m_eventGroups[i];
        for (int j = group.events.size() - 1; j >= 0; --j) {
            if (deleted.contains(group.events.at(j)->eventId))
                removal.append(group.events.takeAt(j));
        }
        // An hour row goes together with its last event, so no group is ever left empty.
        if (group.events.isEmpty()) {
            removal.append(group.hourRow);
            m_eventGroups.removeAt(i);
        }
    }
    // By now the groups have let go of these rows, so none of them points to a row that is about
    // to be freed.
    m_cloudStoreList->removeItems(removal);
    qInfo().noquote() << QStringLiteral("CloudObj: %1 rows removed after deletion").arg(removal.size());
    emit cloudStoreListChanged();
}
