// The cloud player without a sound server: the log says so, and every
// picture of a clip with sound is still shown.
#include "cloudplayerfixture.h"
#include "logcapture.h"

using namespace cloudplayer;

class TestCloudStorePlayTaskNoAudio : public QObject
{
    Q_OBJECT
    CloudFixture m_cloud;

private slots:
    void initTestCase()
    {
        ocltest::LogCapture::install();
        QVERIFY(startCloud(m_cloud));
    }
    void cleanupTestCase() { ocltest::LogCapture::uninstall(); }

    void picturesWithoutSound()
    {
        PlayerRig rig;
        QElapsedTimer clock;
        clock.start();
        rig.play(m_cloud.mediaUrl(QStringLiteral("av.mp4")));
        QVERIFY(rig.waitForEnd(20000));
        QVERIFY2(clock.elapsed() > 6000, "the pictures were not paced");
        QVector<uint32_t> expected;
        for (uint32_t n = 1; n <= 120; ++n)
            expected.append(n);
        QCOMPARE(rig.stamps(), expected);
        QVERIFY(ocltest::LogCapture::takeTexts().contains(QStringLiteral("audio is not supported,app exit....")));
        QVERIFY(rig.tile.errorTips().isEmpty());
    }
};

OCL_TEST_MAIN(TestCloudStorePlayTaskNoAudio)
#include "tst_cloudstoreplaytasknoaudio.moc"
