/*
 * Each queued request is checked against its five-part tag and then handed to avSendIOCtrl.
 * Success is silent; a bad request or a non-zero result goes through reportFailure to
 * signalSendResult, but only if the tag has a name.
 */
#include "live/session/tutksendcmdtask.h"

#include <QDebug>
#include <QStringList>

#include "p2papi.h"

TutkSendCmdTask::TutkSendCmdTask(QObject* parent) : Task(parent) {}

// The owning session ends pending sends with avSendIOCtrlExit before it
// stops this task's thread; nothing is left to end here.
TutkSendCmdTask::~TutkSendCmdTask() = default;

void TutkSendCmdTask::slotHandleData(RequestMessageData data)
{
    // Counts the request down when the slot returns, on every path, so the shared counter stays
    // right after early exits too. A null counter is skipped.
    struct CountDown
    {
        std::atomic<int>* counter;
        ~CountDown()
        {
            if (counter)
                counter->fetch_sub(1);
        }
    } countDown{m_queued.get()};
    const QStringList tag = data.tag.toStringList();
    bool sizeOk = false;
    // The announced size must equal the body size: with the tag [cam, 0, 10, 8, 1] only a body of
    // 8 bytes is sent, as type 10 on AV index 1.
    const int size = tag.size() == 5 ? tag.at(3).toInt(&sizeOk) : -1;
    bool indexOk = false;
    const int index = tag.size() == 5 ? tag.at(4).toInt(&indexOk) : -1;
    bool typeOk = false;
    const uint type = tag.size() == 5 ? tag.at(2).toUInt(&typeOk) : 0;
    if (tag.size() != 5 || data.body.isEmpty() || !sizeOk || !indexOk || !typeOk || size != data.body.size()) {
        if (!tag.isEmpty() && !tag.at(0).isEmpty())
            reportFailure(tag, tr("data size format error."));
        return;
    }
    m_avIndex = index;
    qInfo() << "=========send cmd start==" << "type" << type << "size" << size << "avIndex" << index;
    const int result = avSendIOCtrl(index, type, data.body.constData(), size);
    qInfo() << "=========end cmd start==" << "result" << result;
    if (result == 0)
        return;
    if (!tag.at(0).isEmpty())
        reportFailure(tag, tr("send cmd error,error code[%1].").arg(result));
}

void TutkSendCmdTask::reportFailure(const QStringList& tag, const QString& error)
{
    RequestMessageData failure;
    failure.result = RequestMessageData::eFailed;
    failure.errorString = error;
    // value() yields an empty string for a missing part, so a short tag still gives four fields.
    failure.tag = QStringList{tag.value(0), tag.value(1), tag.value(2), QStringLiteral("SendCmd")}.join(QLatin1Char(':'));
    emit signalSendResult(failure);
}
