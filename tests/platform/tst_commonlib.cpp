// Task chains and the request record's trip between threads.
#include "ocltestmain.h"

#include "requestmessagedata.h"
#include "task.h"

namespace {
// Keeps the last record it got and the thread its slot ran on, which proves where delivery took
// place.
class Receiver : public QObject
{
    Q_OBJECT
public:
    RequestMessageData received;
    QThread* thread = nullptr;
public slots:
    void take(RequestMessageData data)
    {
        received = data;
        thread = QThread::currentThread();
    }
};

class Sender : public QObject
{
    Q_OBJECT
signals:
    void send(RequestMessageData data);
};
}

class TestCommonLib : public QObject
{
    Q_OBJECT
private slots:
    void chainLinks()
    {
        Task session, render, other;
        render.appendPreviousTask(&session);
        session.appendNextTask(&render);
        session.appendNextTask(&render); // no duplicate link
        // The test appends at both ends, and each list must still name its partner exactly once.
        QCOMPARE(session.nextTasks(), QList<Task*>({&render}));
        QCOMPARE(render.previousTasks(), QList<Task*>({&session}));
        // The result tells whether a link was really removed: a task never linked, a second
        // removal and null all give false.
        QVERIFY(!session.removeNextTask(&other));
        QVERIFY(session.removeNextTask(&render));
        QVERIFY(!session.removeNextTask(&render));
        QVERIFY(!session.removeNextTask(nullptr));
        {
            Task gone;
            session.appendNextTask(&gone);
        }
        // A deleted task drops out of the chain.
        QVERIFY(session.nextTasks().isEmpty());
    }

    void requestSurvivesQueuedHop()
    {
        // Fields get recognisable values, so one lost on the way between threads shows in the
        // comparisons below.
        RequestMessageData data;
        data.timeout = 5000;
        data.type = RequestMessageData::eJsonRequest;
        data.request.setUrl(QUrl("https://127.0.0.1:1/v3/am/pcLogin"));
        data.request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        data.body = "{\"header\":{\"seqno\":1}}";
        data.result = RequestMessageData::eFailed;
        data.errorString = QStringLiteral("超时");
        data.tag = QStringList({"QueryDeviceMqttCluster", "7"});
        // The explicit length 7 covers the leading zero byte, five letters and 0xff. Without it
        // the text would end at the first zero and be empty.
        data.replyData = QByteArray("\0reply\xff", 7);

        QThread worker;
        Receiver receiver;
        receiver.moveToThread(&worker);
        worker.start();
        Sender sender;
        // A queued connection copies its argument into an event, so the record type must be known
        // to Qt's meta-type system. The slot then runs in the worker's event loop.
        connect(&sender, &Sender::send, &receiver, &Receiver::take, Qt::QueuedConnection);
        emit sender.send(data);
        QTRY_VERIFY(receiver.thread == &worker);
        // The thread must have finished before its QThread object is destroyed, and the fields
        // below are read after it has ended.
        worker.quit();
        QVERIFY(worker.wait(5000));

        const RequestMessageData& r = receiver.received;
        QCOMPARE(r.timeout, data.timeout);
        QCOMPARE(r.type, data.type);
        QCOMPARE(r.request.url(), data.request.url());
        QCOMPARE(r.request.header(QNetworkRequest::ContentTypeHeader), QVariant("application/json"));
        QCOMPARE(r.body, data.body);
        QCOMPARE(r.result, data.result);
        QCOMPARE(r.errorString, data.errorString);
        QCOMPARE(r.tag, data.tag);
        QCOMPARE(r.replyData, data.replyData);

        // Resets a copy, so the received record stays as it was delivered.
        RequestMessageData cleared = r;
        cleared.reset();
        QCOMPARE(cleared.timeout, 0);
        QVERIFY(cleared.body.isEmpty() && !cleared.tag.isValid() && cleared.request.url().isEmpty());
    }
};

OCL_TEST_CORE_MAIN(TestCommonLib)
#include "tst_commonlib.moc"
