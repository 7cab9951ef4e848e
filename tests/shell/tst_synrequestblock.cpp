/*
 * Exercises the blocking request against a simulated server: what still runs in the waiting
 * thread, what ends the wait, and how large a reply is accepted. The paths set up in
 * initTestCase() give the timing, with one answer delayed by a second, one that stalls and one
 * immediate. In these tests startRequest() returns 1 for success and 2 for failure, and the block
 * then holds the reply or the error text.
 */
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <atomic>

#include "cloudfixture.h"
#include "ocltestmain.h"
#include "shell/requestframe.h"
#include "synrequestblock.h"

namespace {

RequestMessageData request(const QString& url, int timeout)
{
    RequestMessageData d;
    d.reset();
    d.type = RequestMessageData::eJsonRequest;
    d.timeout = timeout;
    d.request = RequestFrame::makeNetworkRequest(QUrl(url));
    d.body = RequestFrame::makeBody(RequestFrame::makeHeader(RequestFrame::eSeqnoOnly));
    d.tag = QStringLiteral("Block");
    return d;
}

} // namespace

class TestSynRequestBlock : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void timersRunWhileWaiting();
    void secondStartWhileWaitingFails();
    void threadExitEndsTheWait();
    void replyCapPerObject_data();
    void replyCapPerObject();

private:
    QString url(const char* path) const { return m_fixture.sim().baseUrl() + QLatin1String(path); }
    CloudFixture m_fixture;
};

void TestSynRequestBlock::initTestCase()
{
    QVERIFY(m_fixture.start());
    CloudSimResponse late = CloudSimResponse::json("{\"error_code\":\"0\"}");
    // The delay leaves room for timers and a nested start to run inside the wait.
    late.delayMs = 1000;
    m_fixture.sim().setResponse("POST", "/late", late);
    m_fixture.sim().setResponse("POST", "/stall", CloudSimResponse::faulty(CloudSimResponse::Fault::Stall));
    m_fixture.sim().setResponse("POST", "/ok", CloudSimResponse::json("{\"error_code\":\"0\"}"));
}

void TestSynRequestBlock::timersRunWhileWaiting()
{
    int ticks = 0;
    QTimer timer;
    // At one tick per 16 ms, a wait of 1000 ms has room for about 62 ticks. The check below asks
    // for a third of that, 1000 / 16 / 3 = 20 in whole numbers, so a busy machine does not fail
    // it.
    timer.setInterval(16);
    connect(&timer, &QTimer::timeout, this, [&] { ++ticks; });
    timer.start();
    SynRequestBlock block;
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(block.startRequest(request(url("/late"), 5000)), 1);
    const qint64 waited = clock.elapsed();
    timer.stop();
    // Shows that startRequest() did not return before the delayed reply was due.
    QVERIFY(waited >= 1000);
    // The waiting thread kept serving its timers throughout the wait.
    QVERIFY2(ticks >= waited / 16 / 3, qPrintable(QStringLiteral("%1 ticks in %2 ms").arg(ticks).arg(waited)));
    QCOMPARE(block.responseData().tag.toString(), QStringLiteral("Block"));
    QCOMPARE(block.replyData(), QByteArray("{\"error_code\":\"0\"}"));
}

void TestSynRequestBlock::secondStartWhileWaitingFails()
{
    SynRequestBlock block;
    // Starts at -1, which neither outcome uses, so a timer that did not fire shows up as a
    // mismatch.
    int nested = -1;
    // No event loop runs in this method except the one inside the wait, so the nested start
    // happens at about 100 ms, well before the reply at 1000 ms. It has to be refused with 2
    // without disturbing the outer request.
    QTimer::singleShot(100, this, [&] { nested = block.startRequest(request(url("/ok"), 5000)); });
    QCOMPARE(block.startRequest(request(url("/late"), 5000)), 1);
    QCOMPARE(nested, 2);
    QCOMPARE(block.responseData().result, 1);
    QCOMPARE(block.startRequest(request(url("/ok"), 5000)), 1); // usable again
}

void TestSynRequestBlock::threadExitEndsTheWait()
{
    // The checks below take the first recorded request to be the worker's, so requests from
    // earlier tests must not be counted.
    m_fixture.sim().clear();
    QThread worker;
    std::atomic<int> result{0};
    std::atomic<qint64> waited{-1};
    QObject context;
    // The queued call runs in the thread its context object lives in. Moving the context makes the
    // worker create the block and wait in it.
    context.moveToThread(&worker);
    worker.start();
    const RequestMessageData d = request(url("/stall"), 20000);
    QMetaObject::invokeMethod(&context, [&] {
        SynRequestBlock block;
        QElapsedTimer clock;
        clock.start();
        result = block.startRequest(d);
        waited = clock.elapsed();
    }, Qt::QueuedConnection);
    // Exiting only once the server has the request makes sure that the exit meets a block that is
    // already waiting.
    QVERIFY(m_fixture.sim().waitForRequests(1, 10000));
    worker.exit(0);
    QVERIFY(worker.wait(5000));
    QCOMPARE(result.load(), 2);
    // A wait shorter than the 20 s request timeout shows that the thread's exit ended it. The -1
    // set at the start would mean the call did not return.
    QVERIFY(waited.load() >= 0 && waited.load() < 20000);
    // Polled, because the server may notice the closed connection a little after the worker has
    // finished.
    QTRY_VERIFY(m_fixture.sim().requests().value(0).clientClosedEarly);
}

void TestSynRequestBlock::replyCapPerObject_data()
{
    QTest::addColumn<int>("bodySize");
    QTest::addColumn<qint64>("cap"); // 0: not set
    QTest::addColumn<int>("result");
    QTest::newRow("default takes 2 MiB") << 2 * 1024 * 1024 << qint64(0) << 1;
    QTest::newRow("1 MiB cap refuses 2 MiB") << 2 * 1024 * 1024 << qint64(1024 * 1024) << 2;
    // The cap is inclusive: with a cap of 1024, a body of 1024 bytes passes and one of 1025 is
    // refused.
    QTest::newRow("at the cap") << 1024 << qint64(1024) << 1;
    QTest::newRow("one byte over") << 1025 << qint64(1024) << 2;
    // Unlike 0, which skips the setter in this test, -1 is really passed to it and must leave the
    // default in force.
    QTest::newRow("cap below 1 is the default") << 4096 << qint64(-1) << 1;
}

void TestSynRequestBlock::replyCapPerObject()
{
    QFETCH(int, bodySize);
    QFETCH(qint64, cap);
    QFETCH(int, result);
    const QByteArray body(bodySize, 'x');
    m_fixture.sim().setResponse("POST", "/sized", CloudSimResponse::json(body));
    SynRequestBlock block;
    QCOMPARE(block.maxReplySize(), BaseRequest::kMaxReplyBytes);
    if (cap != 0)
        block.setMaxReplySize(cap);
    QCOMPARE(block.startRequest(request(url("/sized"), 20000)), result);
    if (result == 1) {
        QCOMPARE(block.replyData(), body);
    } else {
        // A refused reply leaves no partial data behind, and the error names the cap that was
        // exceeded.
        QVERIFY(block.replyData().isEmpty());
        QCOMPARE(block.responseData().errorString, QStringLiteral("reply larger than %1 bytes").arg(cap));
    }
    // Another block keeps the default.
    SynRequestBlock other;
    QCOMPARE(other.startRequest(request(url("/sized"), 20000)), 1);
}

OCL_TEST_CORE_MAIN(TestSynRequestBlock)
#include "tst_synrequestblock.moc"
