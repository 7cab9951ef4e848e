#pragma once

#include "baserequest.h"

// One blocking request: startRequest waits in a local event loop that
// excludes user input (timers and painting go on), bounded by the record's
// time-out, on whichever thread calls it.
class SynRequestBlock : public BaseRequest
{
    Q_OBJECT
public:
    explicit SynRequestBlock(QObject* parent = nullptr);
    ~SynRequestBlock() override;

    // Returns the result (1 answered, 2 failed) once the answer has arrived,
    // the time-out has passed or the waiting thread was told to exit (then
    // the request is aborted). A call while another one waits fails at once.
    int startRequest(const RequestMessageData& data);

    // The last request's record, filled in.
    const RequestMessageData& responseData() const { return m_response; }
    // The last reply body; empty when nothing arrived.
    QByteArray replyData() const { return m_response.replyData; }

private:
    RequestMessageData m_response;
    bool m_waiting = false;
};
