#pragma once

#include <QJsonObject>
#include <QObject>
#include <QStringList>

#include "requestmessagedata.h"

class AsynRequest;

// Sends the alarm message query of one camera, day and page to the cloud and
// hands back the reply's "body_info". Keeps no query of its own: every request
// carries its labels (uid, date, page, generation) in its tag, and the result
// is labelled with them. GUI thread only.
class getDeviceWranMessageFromServer : public QObject
{
    Q_OBJECT
public:
    static constexpr int kQueryTimeoutMs = 10000;

    explicit getDeviceWranMessageFromServer(QObject* parent = nullptr);
    // Disconnects and drops the requests in flight; no result follows.
    ~getDeviceWranMessageFromServer() override;

    // Time-out of the requests made from now on (tests only).
    void setQueryTimeoutForTest(int ms) { m_timeoutMs = ms; }

signals:
    // An answered query that passed the success check.
    void signal_QueryMsgInfoResult(int m_pageIndex, QString sUid, QJsonObject msgInfoList, int generation);

public slots:
    // Nothing when sDeviceId is empty, sDate is empty or no token is held.
    void slot_QueryMsgInfo(QStringList sDeviceId, QString sDate, QString sType, int pageMode, int pageFrom,
                           int pageSize, int pageIndex, int generation);
    void slot_HttpResponse(RequestMessageData data);

private:
    AsynRequest* m_request = nullptr;
    int m_timeoutMs = kQueryTimeoutMs;
};
