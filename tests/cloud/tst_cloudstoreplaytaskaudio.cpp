// The cloud player's sound: the clip's tone at the sound server's monitor,
// silence soon after a pause, and an audio job that sleeps while it waits.
#include "cloudplayerfixture.h"

using namespace cloudplayer;
using livemedia::recordMonitor;
using livemedia::rms;
using livemedia::tonePower;

// Plays a clip and records what the sound server puts out, then judges the recording by its level
// and by its power at chosen pitches. A single test, run for a file and for a playlist, takes one
// player through play, pause, resume and stop in that order. The job's load is read only after the
// stop.
class TestCloudStorePlayTaskAudio : public QObject
{
    Q_OBJECT
    CloudFixture m_cloud;

private slots:
    void initTestCase()
    {
        // A failure and not a skip, so a run without the sound server cannot pass unnoticed.
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            QFAIL("the sound test needs the PulseAudio server of scripts/test (PULSE_SERVER)");
        QVERIFY(startCloud(m_cloud));
    }

    void toneAndPause_data()
    {
        QTest::addColumn<QString>("clip");
        QTest::newRow("mp4") << "av.mp4";
        QTest::newRow("hls") << "hls/av";
    }
    void toneAndPause()
    {
        QFETCH(QString, clip);
        PlayerRig rig;
        rig.play(m_cloud.mediaUrl(clip));
        // The volume is set only once the player is connected.
        QVERIFY(ocltest::waitUntil([&] { return rig.player->isConnected(); }, 5000));
        QVERIFY(rig.player->setVolume(100));
        QVERIFY(rig.waitForStamps(5));
        QElapsedTimer waited;
        waited.start();
        // Sound reaches the monitor some time after the pictures start, so short recordings are
        // repeated until one is loud enough. Events are handled in between to keep the player's
        // signals coming. A time-out is caught by the tone check below.
        while (rms(recordMonitor(300)) < 0.01 && waited.elapsed() < 5000)
            QCoreApplication::processEvents();
        const std::vector<float> heard = recordMonitor(1500);
        QVERIFY2(tonePower(heard, 440.0) > 0.5, qPrintable(QString::number(tonePower(heard, 440.0))));
        // Noise would have power at other pitches too; this one serves as the control.
        QVERIFY(tonePower(heard, 1000.0) < 0.05);

        rig.player->suspendTask();
        QVERIFY(!rig.player->isPlayVideo1());
        // Lets sound that is already buffered run out before the silence is measured.
        QTest::qWait(300);
        const std::vector<float> paused = recordMonitor(700);
        QVERIFY2(rms(paused) < 0.002, qPrintable(QString::number(rms(paused))));

        // It plays on after the pause, and the audio job slept while it waited.
        rig.player->continueTask();
        waited.restart();
        while (rms(recordMonitor(300)) < 0.01 && waited.elapsed() < 5000)
            QCoreApplication::processEvents();
        QVERIFY(waited.elapsed() < 5000);
        rig.player->stopTask();
        // A job that polled without sleeping would come close to a load of 1.
        QVERIFY2(rig.player->lastAudioJobLoad() < 0.10, qPrintable(QString::number(rig.player->lastAudioJobLoad())));
        QCOMPARE(rig.offThreadSignals, 0);
    }
};

OCL_TEST_MAIN(TestCloudStorePlayTaskAudio)
#include "tst_cloudstoreplaytaskaudio.moc"
