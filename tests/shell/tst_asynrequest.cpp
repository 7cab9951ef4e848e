#include <QPointer>
#include <QSignalSpy>
#include <QThread>
#include <atomic>
#include <thread>

#include "asynrequest.h"
#include "cloudfixture.h"
#include "logcapture.h"
#include "ocltestmain.h"
#include "shell/requestframe.h"

namespace {

// The body carries just a header with a sequence number, which the simulator demands of JSON
// posts. The tag is what the tests use to recognise the answer.
RequestMessageData request(const QString& url, const QVariant& tag, int timeout = 5000)
{
    RequestMessageData d;
    d.reset();
    d.type = RequestMessageData::eJsonRequest;
    d.timeout = timeout;
    d.request = RequestFrame::makeNetworkRequest(QUrl(url));
    d.body = RequestFrame::makeBody(RequestFrame::makeHeader(RequestFrame::eSeqnoOnly));
    d.tag = tag;
    return d;
}

// The name in the body tells which route answered, independently of the tag. For "a" the body is
// {"error_code":"0","name":"a"}.
CloudSimResponse named(const char* name, int delayMs)
{
    CloudSimResponse r = CloudSimResponse::json(QByteArray("{\"error_code\":\"0\",\"name\":\"") + name + "\"}");
    r.delayMs = delayMs;
    return r;
}

} // namespace

class TestAsynRequest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void answersInAnyOrderKeepTheirTags();
    void quitMidFlightGivesNoSignal_data();
    void quitMidFlightGivesNoSignal();
    void startFromWorkerThread();
    void workerCallsOverTheCapFail();
    void immediateFailureComesAfterReturn();

private:
    QString url(const char* path) const { return m_fixture.sim().baseUrl() + QLatin1String(path); }
    CloudFixture m_fixture;
};

void TestAsynRequest::initTestCase()
{
    QVERIFY(m_fixture.start());
    // The delays fall in the order the requests are sent, 900, 450 and 0 ms, so the answers come
    // back reversed.
    m_fixture.sim().setResponse("POST", "/a", named("a", 900));
    m_fixture.sim().setResponse("POST", "/b", named("b", 450));
    m_fixture.sim().setResponse("POST", "/c", named("c", 0));
    m_fixture.sim().setResponse("POST", "/slow", named("slow", 800));
    m_fixture.sim().setResponse("POST", "/ok", named("ok", 0));
}

void TestAsynRequest::answersInAnyOrderKeepTheirTags()
{
    AsynRequest req;
    QList<RequestMessageData> answers;
    connect(&req, &BaseRequest::signalResponseRequest, this,
            [&](const RequestMessageData& d) { answers << d; });
    req.startRequest(request(url("/a"), QStringLiteral("A")));
    req.startRequest(request(url("/b"), QStringLiteral("B")));
    req.startRequest(request(url("/c"), QStringLiteral("C")));
    // No event loop has run since the first start, so no answer can have been handled yet.
    QCOMPARE(req.pendingCount(), 3);
    QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 3, 10000);
    QStringList order;
    for (const RequestMessageData& d : answers) {
        QCOMPARE(d.result, 1);
        const QString name = RequestFrame::checkReply(d).object.value(QStringLiteral("name")).toString();
        // Route "a" was asked with tag "A", so the upper-cased name must equal the tag; a mix-up
        // between answers would show here.
        QCOMPARE(d.tag.toString(), name.toUpper());
        order << d.tag.toString();
    }
    QCOMPARE(order, (QStringList{"C", "B", "A"}));
    QCOMPARE(req.pendingCount(), 0);
}

void TestAsynRequest::quitMidFlightGivesNoSignal_data()
{
    QTest::addColumn<bool>("destroy");
    QTest::newRow("quitRequest") << false;
    QTest::newRow("destroyed") << true;
}

void TestAsynRequest::quitMidFlightGivesNoSignal()
{
    QFETCH(bool, destroy);
    // Forgets the requests recorded by earlier tests, so that the wait for two and the look at the
    // first one below concern this test. The routes stay.
    m_fixture.sim().clear();
    auto* req = new AsynRequest;
    int signals_ = 0;
    connect(req, &BaseRequest::signalResponseRequest, this, [&](const RequestMessageData&) { ++signals_; });
    req->startRequest(request(url("/slow"), QStringLiteral("S1")));
    req->startRequest(request(url("/slow"), QStringLiteral("S2")));
    // Both requests must have reached the server before the stop; otherwise the test would only
    // cover requests not yet sent.
    QVERIFY(m_fixture.sim().waitForRequests(2, 5000));
    req->startRequest(request(QString(), QStringLiteral("bad"))); // its failure is already posted
    if (destroy) {
        delete req;
        req = nullptr;
    } else {
        req->quitRequest();
        QCOMPARE(req->pendingCount(), 0);
    }
    // Longer than the 800 ms delay of the slow route, with the event loop running, so a late
    // answer or the posted failure would be counted.
    QTest::qWait(1200); // the answers would have come by now
    QCOMPARE(signals_, 0);
    // The server must see the connection closed before it answered: the request is really aborted,
    // not just ignored on arrival.
    QTRY_VERIFY(m_fixture.sim().requests().value(0).clientClosedEarly);

    if (req) {
        // Still usable.
        QSignalSpy spy(req, &BaseRequest::signalResponseRequest);
        req->startRequest(request(url("/ok"), QStringLiteral("after")));
        QVERIFY(spy.wait(5000));
        QCOMPARE(spy.first().first().value<RequestMessageData>().result, 1);
        QCOMPARE(spy.first().first().value<RequestMessageData>().tag.toString(), QStringLiteral("after"));
        delete req;
    }
}

// The request object lives in the test's thread while startRequest is called from another. The
// direct connection runs the lambda in whichever thread emits, so answeredOn shows the emitting
// thread; a queued connection would hide it.
void TestAsynRequest::startFromWorkerThread()
{
    AsynRequest req;
    QThread* answeredOn = nullptr;
    RequestMessageData answer;
    connect(&req, &BaseRequest::signalResponseRequest, &req, [&](const RequestMessageData& d) {
        answeredOn = QThread::currentThread();
        answer = d;
    }, Qt::DirectConnection);
    const RequestMessageData d = request(url("/ok"), QStringLiteral("worker"));
    std::thread worker([&] { req.startRequest(d); });
    // Joined before anything is checked, because the worker uses req and d by reference.
    worker.join();
    QTRY_VERIFY_WITH_TIMEOUT(answeredOn != nullptr, 10000);
    QCOMPARE(answeredOn, QThread::currentThread());
    QCOMPARE(answer.result, 1);
    QCOMPARE(answer.tag.toString(), QStringLiteral("worker"));
}

void TestAsynRequest::workerCallsOverTheCapFail()
{
    const int cap = AsynRequest::kMaxQueuedFromOtherThreads;
    const int over = 20;
    m_fixture.sim().clear();
    AsynRequest req;
    QMap<int, RequestMessageData> answers;
    connect(&req, &BaseRequest::signalResponseRequest, this,
            [&](const RequestMessageData& d) { answers.insert(d.tag.toInt(), d); });
    ocltest::LogCapture::install(QtWarningMsg);
    // The caller's thread serves no event while the worker posts.
    std::thread worker([&] {
        for (int i = 0; i < cap + over; ++i)
            req.startRequest(request(url("/ok"), i));
    });
    worker.join();
    QTRY_COMPARE_WITH_TIMEOUT(answers.size(), cap + over, 60000);
    const QStringList warnings = ocltest::LogCapture::takeTexts(QtWarningMsg);
    ocltest::LogCapture::uninstall();
    for (int i = 0; i < cap + over; ++i) {
        QCOMPARE(answers.value(i).result, i < cap ? 1 : 2);
        QCOMPARE(answers.value(i).replyData.isEmpty(), i >= cap);
    }
    QCOMPARE(m_fixture.sim().requests().size(), cap);
    QVERIFY2(!warnings.filter(QStringLiteral("refused")).isEmpty(), qPrintable(warnings.join('\n')));

    // Room again once the queue is drained.
    QSignalSpy spy(&req, &BaseRequest::signalResponseRequest);
    std::thread again([&] { req.startRequest(request(url("/ok"), cap + over)); });
    again.join();
    QVERIFY(spy.wait(5000));
    QCOMPARE(spy.first().first().value<RequestMessageData>().result, 1);
}

// A timeout of 0 fails at once, yet the signal must not come from inside startRequest, so a caller
// can finish its own bookkeeping first. The count is therefore 0 right after the call and the
// failure arrives once the event loop runs.
void TestAsynRequest::immediateFailureComesAfterReturn()
{
    AsynRequest req;
    QSignalSpy spy(&req, &BaseRequest::signalResponseRequest);
    req.startRequest(request(url("/ok"), QStringLiteral("zero"), 0));
    QCOMPARE(spy.count(), 0);
    QVERIFY(spy.wait(2000));
    const RequestMessageData d = spy.first().first().value<RequestMessageData>();
    QCOMPARE(d.result, 2);
    QCOMPARE(d.tag.toString(), QStringLiteral("zero"));
}

OCL_TEST_CORE_MAIN(TestAsynRequest)
#include "tst_asynrequest.moc"
