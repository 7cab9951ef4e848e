#include "synrequestblock.h"

#include <QEventLoop>
#include <QNetworkAccessManager>

SynRequestBlock::SynRequestBlock(QObject* parent) : BaseRequest(parent) {}

SynRequestBlock::~SynRequestBlock() = default;

int SynRequestBlock::startRequest(const RequestMessageData& data)
{
    RequestMessageData request = data;
    if (m_waiting) {
        request.result = RequestMessageData::eFailed;
        request.errorString = QStringLiteral("another request is still waiting");
        request.replyData.clear();
        return request.result; // the waiting request keeps its record
    }
    if (!accept(request)) {
        m_response = request;
        emit signalResponseRequest(m_response);
        return m_response.result;
    }

    m_waiting = true;
    // Made on the waiting thread, so the block may wait on any thread.
    QNetworkAccessManager network;
    QEventLoop loop;
    bool answered = false;
    Pending* pending = send(&network, request, [&](Pending*, const RequestMessageData& answer) {
        request = answer;
        answered = true;
        loop.quit();
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (answered) {
        dispose(pending);
    } else {
        // The loop ended early: the thread or the application is exiting.
        drop(pending);
        request.result = RequestMessageData::eFailed;
        request.errorString = QStringLiteral("request interrupted: the waiting thread is exiting");
        request.replyData.clear();
    }
    m_waiting = false;
    m_response = request;
    emit signalResponseRequest(m_response);
    return m_response.result;
}
