// A session on a computer without a usable sound output: every tile shows
// the tip once, the video goes on and recordings are written without sound.
#include <QDir>
#include <QtTest>

#include "mediasessionfixture.h"
#include "ocltestmain.h"
#include "sessionfixture.h"

using namespace livesession;
using namespace livemedia;

// Runs one two-lens session against the camera simulator and checks, in order, the sound tip on
// both tiles, further video frames and one recording; the session ends before the simulator is
// stopped.
class TestDecodeTaskNoAudio : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase() { joinPoolThreads(); }
    void videoGoesOn();
};

void TestDecodeTaskNoAudio::videoGoesOn()
{
    MediaFolders folders;
    QVERIFY(folders.setUp());
    ocltest::CameraSimFixture fixture;
    CameraConfig config = camera(QStringLiteral("MEDIA-MUTE"), 2, 2);
    QVERIFY(fixture.start({config}));
    {
        // The spies come before the session so that they outlive it, as its task is given pointers
        // to them.
        FrameSpy spies[2];
        Session s(config.uid, 1);
        s.task()->setRenderTask(0, &spies[0].task);
        s.task()->setRenderTask(1, &spies[1].task);
        s.start();
        QVERIFY(s.waitShown());
        QTRY_COMPARE_WITH_TIMEOUT(s.tile(0).errorTips(), QStringLiteral("当前电脑音频设备暂不支持"), 10000);
        QCOMPARE(s.tile(1).errorTips(), QStringLiteral("当前电脑音频设备暂不支持"));
        // Counting from here proves that frames still arrive after the tip.
        const int shown = spies[0].frames.size();
        QVERIFY(spies[0].waitFor(shown + 15));
        QVERIFY(spies[1].waitFor(15));
        QVERIFY(s.task()->isConnected());
        QVERIFY(s.task()->operateMp4File(0, true));
        QTest::qWait(1500);
        QVERIFY(s.task()->operateMp4File(0, false));
        // The writer may still run after the stop call returns, so the folder is counted once it
        // has ended.
        QTRY_VERIFY_WITH_TIMEOUT(!s.task()->isRecordingWriterRunning(0), 10000);
        QCOMPARE(folders.files(folders.videoDir()).size(), 1);
    }
    fixture.stop();
    QVERIFY(ocltest::CameraSimFixture::allClosed());
}

OCL_TEST_MAIN(TestDecodeTaskNoAudio)
#include "tst_decodetasknoaudio.moc"
