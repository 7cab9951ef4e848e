// The cloud player against the cloud simulator's media routes and the test
// clips: whole clips, seeks, hard streams, stops, bad media and snapshots.
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include "cloudplayerfixture.h"
#include "shell/configuremanager.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

using namespace cloudplayer;

namespace {

// Plays clips from the simulator through a PlayerRig and judges the player mainly by the number
// stamped in each picture, so a lost, repeated or reordered picture shows as a break in a
// sequence. The usual path is play(), a wait for stamps, a tip or the end, then checks on what the
// rig recorded. One simulator serves the whole class, and faults and the decoder lookup are shared
// state that cleanup() puts back after each test. Each test builds its own rig, so recordings
// never mix between tests.
constexpr int kClipPictures = 120; // 8 s at 15 fps
// The slack the seek checks allow before a target, as a seek may land on the start of the group
// that holds it. At 15 fps this is a little over half a second.
constexpr int kGop = 8;

// Values of a sequence that are not one more than the one before.
int breaks(const QVector<uint32_t>& stamps)
{
    // 1 2 3 61 62 gives 1, and so does 5 5, since a repeat is a break too. An empty or one-element
    // list gives 0, so callers must check separately that pictures arrived.
    int n = 0;
    for (int i = 1; i < stamps.size(); ++i)
        if (stamps.at(i) != stamps.at(i - 1) + 1)
            ++n;
    return n;
}

} // namespace

class TestCloudStorePlayTask : public QObject
{
    Q_OBJECT
    CloudFixture m_cloud;
    // Made before the cloud starts, because its path goes into the settings, and kept as long as
    // the class, so snapshots() can read the files back.
    QTemporaryDir m_pictures;

private slots:
    // If a check fails here, Qt Test runs none of the tests below.
    void initTestCase()
    {
        QVERIFY2(!CloudFixture::clipsDir().isEmpty(), "OCL_TEST_CLIPS is not set");
        QVERIFY(m_pictures.isValid());
        CloudFixture::Settings settings;
        settings.extraKeys.insert(QStringLiteral("Media/picturePath"), m_pictures.path());
        QVERIFY(startCloud(m_cloud, settings));
    }
    // Qt Test calls this after each test and each data row, also when a check has returned early.
    // Without it a fault set on hls/av would carry over to the next test that plays that clip.
    void cleanup()
    {
        m_cloud.media().clearFaults();
        // noVideoDecoder() swaps in a lookup that finds nothing. The tests after it need real
        // pictures again.
        CloudStorePlayTask::setVideoDecoderLookupForTest(nullptr);
    }

    // Every picture in order, the duration, the position from zero, progress
    // in tenths that never goes back, the end, and a replay.
    void wholeClips_data()
    {
        QTest::addColumn<QString>("clip");
        QTest::newRow("mp4") << "av.mp4";
        QTest::newRow("mp4, moov last") << "av-moovlast.mp4";
        QTest::newRow("mp4 without sound") << "video.mp4";
        QTest::newRow("hls") << "hls/av";
        QTest::newRow("hls without sound") << "hls/video";
    }
    void wholeClips()
    {
        QFETCH(QString, clip);
        PlayerRig rig;
        rig.play(m_cloud.mediaUrl(clip));
        QVERIFY(ocltest::waitUntil([&] { return rig.player->isPlayVideo1(); }, 5000));
        QVERIFY2(rig.waitForEnd(20000), qPrintable(rig.tile.errorTips()));

        // Comparing the whole list, not just its length, catches a lost picture that is made up
        // for by a repeated one.
        QVector<uint32_t> expected;
        for (uint32_t n = 1; n <= kClipPictures; ++n)
            expected.append(n);
        QCOMPARE(rig.stamps(), expected);
        QCOMPARE(rig.player->duration(), QStringLiteral("00:00:08"));
        QVERIFY(!rig.times.isEmpty());
        QCOMPARE(rig.times.first(), QStringLiteral("00:00:00"));
        // The last picture starts at 119 / 15 = 7.93 s, so 7 is the last whole second the position
        // must pass through.
        QVERIFY(rig.times.contains(QStringLiteral("00:00:07")));
        // The end resets progress and position; before it, tenths in [0, 1] that never go back.
        QCOMPARE(rig.progress.last(), 0.0);
        QCOMPARE(rig.times.last(), QStringLiteral("00:00:00"));
        double before = 0.0;
        // The loop stops one short of the end because the last value is the reset to zero checked
        // above.
        for (int i = 0; i + 1 < rig.progress.size(); ++i) {
            const double p = rig.progress.at(i);
            QVERIFY2(p >= 0.0 && p <= 1.0, qPrintable(QString::number(p)));
            // A whole tenth survives the rounding, while 0.35 would become 0.4 and fail.
            QCOMPARE(std::round(p * 10.0) / 10.0, p);
            if (p != 0.0 || i > 0)
                QVERIFY2(p >= before || p == 0.0, qPrintable(QStringLiteral("%1 after %2").arg(p).arg(before)));
            // Keeps the highest value so far, so a zero in between does not lower the bar: 0.4, 0,
            // 0.5 passes, but 0.4, 0, 0.3 fails.
            before = qMax(before, p);
        }
        // The last picture lies at 0.99 of the clip, which gives 1.0 when rounded and 0.9 when
        // cut; either is accepted.
        QVERIFY(rig.progress.contains(1.0) || rig.progress.contains(0.9));
        QCOMPARE(rig.offThreadSignals, 0);
        QVERIFY(rig.tile.errorTips().isEmpty());
        // The URL outlives the end of the clip but not a stop. That is the difference between the
        // two continueTask() calls below: the first replays, the second has nothing to play.
        QVERIFY(!rig.player->playUrl().isEmpty());

        // The clip plays again from its start.
        const int shown = rig.spy.frames.size();
        rig.player->continueTask();
        // Only the pictures from index shown on are counted, so those of the first run cannot
        // satisfy the wait.
        QVERIFY(ocltest::waitUntil([&] { return rig.stamps(shown).size() >= 5; }, 5000));
        QCOMPARE(rig.stamps(shown).first(), 1u);
        QVERIFY(rig.timedStop() < 1000);
        QVERIFY(!rig.player->isPlaybackRunning());
        QVERIFY(rig.player->playUrl().isEmpty());
        rig.player->continueTask(); // after a stop: nothing
        // Gives a job that was started by mistake time to show itself before the check.
        QTest::qWait(200);
        QVERIFY(!rig.player->isPlaybackRunning());
        QCOMPARE(rig.offThreadSignals, 0);
    }

    // The first picture after a seek lies within one GOP before the target.
    void seeks_data()
    {
        QTest::addColumn<QString>("clip");
        QTest::addColumn<double>("fraction");
        for (const char* clip : {"av.mp4", "hls/av"})
            for (double f : {0.0, 0.5, 0.99, 1.0})
                QTest::addRow("%s at %.2f", clip, f) << QString::fromLatin1(clip) << f;
    }
    void seeks()
    {
        QFETCH(QString, clip);
        QFETCH(double, fraction);
        PlayerRig rig;
        rig.play(m_cloud.mediaUrl(clip));
        // The seek must come well into the clip. Otherwise a seek to 0.0 would continue the
        // sequence from near its start and leave no clear break to find.
        QVERIFY(rig.waitForStamps(20));
        rig.player->dragProgressValue(fraction);
        // Stamps count from 1, so 0.5 gives 61, 0.99 gives 119 and 1.0 gives 121, one past the
        // last picture.
        const int target = int(fraction * kClipPictures) + 1;
        // The first picture that breaks the sequence is the seek's.
        QVERIFY(ocltest::waitUntil([&] { return breaks(rig.stamps()) >= 1; }, 5000));
        const QVector<uint32_t> stamps = rig.stamps();
        int first = -1;
        for (int i = 1; i < stamps.size() && first < 0; ++i)
            if (stamps.at(i) != stamps.at(i - 1) + 1)
                first = int(stamps.at(i));
        // For 0.5 this accepts 52 to 61. For 1.0 the upper bound is capped at the last picture, so
        // 112 to 120 pass.
        QVERIFY2(first >= target - kGop - 1 && first <= qMin(target, kClipPictures),
                 qPrintable(QStringLiteral("first %1 for target %2").arg(first).arg(target)));
        // Whatever the target, playback must go on to the clip's last picture, also after a seek
        // to the very end.
        QVERIFY(rig.waitForEnd(15000));
        QCOMPARE(rig.stamps().last(), uint32_t(kClipPictures));
        QCOMPARE(rig.offThreadSignals, 0);
    }

    // A second seek while one is pending is ignored; a clip without sound
    // shows its next picture soon after a seek.
    void pendingSeekAndSilentClip()
    {
        PlayerRig rig;
        rig.play(m_cloud.mediaUrl(QStringLiteral("video.mp4")));
        QVERIFY(rig.waitForStamps(10));
        rig.player->suspendTask(); // the demux job takes no seek while paused
        // Lets pictures already under way arrive before the count is taken, so that those after
        // index shown belong to the resumed playback.
        QTest::qWait(300);
        rig.player->dragProgressValue(0.5);
        rig.player->dragProgressValue(0.0);
        const int shown = rig.spy.frames.size();
        QElapsedTimer clock;
        clock.start();
        rig.player->continueTask();
        QVERIFY(ocltest::waitUntil([&] { return !rig.stamps(shown).isEmpty(); }, 2000));
        // The wait above allows 2 s, more than this limit, so a slow first picture fails here with
        // its measured time.
        QVERIFY2(clock.elapsed() < 500, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(ocltest::waitUntil([&] { return breaks(rig.stamps()) >= 1; }, 3000));
        const QVector<uint32_t> after = rig.stamps(shown);
        // The first seek aims at the middle, so the stamps must lie above 60 - 8 - 1 = 51. Had the
        // second seek won, they would have restarted near 1.
        QVERIFY2(int(after.last()) > 60 - kGop - 1, qPrintable(QString::number(after.last())));
    }

    // One-second blocks of each track (pictures far ahead of their sound),
    // and a playlist without its end marker.
    void hardStreams()
    {
        {
            PlayerRig rig;
            QElapsedTimer clock;
            clock.start();
            rig.play(m_cloud.mediaUrl(QStringLiteral("blocks.mp4")));
            QVERIFY2(rig.waitForEnd(11000), qPrintable(QString::number(rig.stampedCount())));
            QVERIFY(clock.elapsed() < 11000);
            // breaks() alone would accept a run that lacks its beginning or end; the exact count
            // closes that gap.
            QCOMPARE(rig.stampedCount(), 240);
            QCOMPARE(breaks(rig.stamps()), 0);
        }
        {
            MediaRoutes::PathFault fault;
            fault.fault = MediaRoutes::Fault::NoEndList;
            // Set before play(), since the playlist is fetched while the clip opens.
            m_cloud.media().setFault(m_cloud.media().pathOf(QStringLiteral("hls/av")), fault);
            PlayerRig rig;
            rig.play(m_cloud.mediaUrl(QStringLiteral("hls/av")));
            QVERIFY(rig.waitForStamps(1));
            QCOMPARE(rig.stamps().first(), 1u);
            // Without the end marker a playlist counts as still growing, so a client goes on
            // asking for more after the last segment and the end comes late.
            QVERIFY(rig.waitForEnd(40000));
            QCOMPARE(rig.stamps().last(), uint32_t(kClipPictures));
            // The total length is unknown without the marker, so the duration stays at zero and
            // there is nothing to measure progress against.
            QCOMPARE(rig.player->duration(), QStringLiteral("00:00:00"));
            // The empty case comes first because max_element() then returns end(), which must not
            // be dereferenced.
            QVERIFY(rig.progress.isEmpty() || *std::max_element(rig.progress.begin(), rig.progress.end()) == 0.0);
        }
    }

    // A stop returns within a second and leaves no job, in every state.
    void stops_data()
    {
        // The enum travels as an int, which Qt Test can store without a metatype registration;
        // stops() casts it back.
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("state");
        QTest::newRow("stalled open") << int(MediaRoutes::Fault::Stall) << "opening";
        QTest::newRow("playing") << int(MediaRoutes::Fault::None) << "playing";
        QTest::newRow("paused") << int(MediaRoutes::Fault::None) << "paused";
        QTest::newRow("stalled body") << int(MediaRoutes::Fault::StallAfter) << "opening";
        QTest::newRow("twice") << int(MediaRoutes::Fault::None) << "twice";
    }
    void stops()
    {
        QFETCH(int, fault);
        QFETCH(QString, state);
        const QString clip = QStringLiteral("av.mp4");
        if (fault != int(MediaRoutes::Fault::None)) {
            MediaRoutes::PathFault f;
            f.fault = MediaRoutes::Fault(fault);
            f.arg = 2000;
            m_cloud.media().setFault(m_cloud.media().pathOf(clip), f);
        }
        PlayerRig rig;
        rig.play(m_cloud.mediaUrl(clip));
        // No picture can be waited for in these rows, so a fixed time passes instead. That the
        // player still runs afterwards shows that the stop meets an open in progress.
        if (state == QLatin1String("opening")) {
            QTest::qWait(500);
            QVERIFY(rig.player->isPlaybackRunning());
        } else {
            QVERIFY(rig.waitForStamps(5));
        }
        if (state == QLatin1String("paused")) {
            rig.player->suspendTask();
            QVERIFY(!rig.player->isPlayVideo1());
            QTest::qWait(300);
        }
        const qint64 took = rig.timedStop();
        QVERIFY2(took < 1000, qPrintable(QString::number(took)));
        QVERIFY(!rig.player->isPlaybackRunning());
        QVERIFY(!rig.player->isPlayVideo1());
        QCOMPARE(rig.player->progressValue(), 0.0);
        QCOMPARE(rig.player->videoPlayTimeText(), QStringLiteral("00:00:00"));
        // The second stop finds nothing running and must still return in time.
        if (state == QLatin1String("twice"))
            QVERIFY(rig.timedStop() < 1000);
        // No late tip from the stopped playback.
        QTest::qWait(300);
        QVERIFY(rig.tile.errorTips().isEmpty());
        QCOMPARE(rig.offThreadSignals, 0);
    }

    // One rig serves all the rounds, so anything a stop leaves behind meets the next start. Even
    // rounds play the mp4 and odd ones the playlist. Rounds 0, 4, 8, 12 and 16 run for 400 ms, the
    // others for only 30 ms, so stops fall at different stages.
    void stopAndStartRounds()
    {
        PlayerRig rig;
        const QStringList clips{QStringLiteral("av.mp4"), QStringLiteral("hls/av")};
        for (int round = 0; round < 20; ++round) {
            rig.play(m_cloud.mediaUrl(clips.at(round % 2)));
            QTest::qWait(round % 4 == 0 ? 400 : 30);
            QVERIFY2(rig.timedStop() < 1000, qPrintable(QString::number(round)));
            QVERIFY(!rig.player->isPlaybackRunning());
        }
        // Still plays afterwards.
        const int shown = rig.spy.frames.size();
        rig.play(m_cloud.mediaUrl(QStringLiteral("av.mp4")));
        QVERIFY(ocltest::waitUntil([&] { return rig.stamps(shown).size() >= 5; }, 5000));
        QCOMPARE(rig.offThreadSignals, 0);
    }

    // A stalled server fails the open once the read time-out passes; after a
    // segment that breaks off, the later ones play.
    void slowAndBrokenServers()
    {
        {
            MediaRoutes::PathFault f;
            f.fault = MediaRoutes::Fault::Stall;
            m_cloud.media().setFault(m_cloud.media().pathOf(QStringLiteral("av.mp4")), f);
            PlayerRig rig;
            // Must be set before play(), and is short so that the time-out passes well within the
            // 8 s allowed for the tip.
            rig.player->setReadTimeoutForTest(1000);
            rig.play(m_cloud.mediaUrl(QStringLiteral("av.mp4")));
            QVERIFY(rig.waitForTip(kPlayFailed, 8000));
            QVERIFY(rig.waitForEnd(2000));
            // cleanup() runs only after the whole function, so the first block takes back its own
            // fault.
            m_cloud.media().clearFaults();
        }
        {
            // Only the segment's path gets the fault; the playlist itself is still served whole.
            const QString segment = m_cloud.media()
                                        .pathOf(QStringLiteral("hls/av"))
                                        .replace(QStringLiteral("index.m3u8"), QStringLiteral("seg1.ts"));
            MediaRoutes::PathFault f;
            f.fault = MediaRoutes::Fault::CloseMidBody;
            m_cloud.media().setFault(segment, f);
            PlayerRig rig;
            rig.play(m_cloud.mediaUrl(QStringLiteral("hls/av")));
            QVERIFY(rig.waitForEnd(20000));
            // Pictures of the broken segment may be missing, so only the first and last of the
            // clip are required, not an unbroken sequence.
            QVERIFY2(rig.stamps().contains(uint32_t(kClipPictures)), qPrintable(QString::number(rig.stampedCount())));
            QVERIFY(rig.stamps().contains(1u));
        }
    }

    // Damaged and unusual media end cleanly; pictures that are not 4:2:0
    // arrive as 4:2:0.
    void badMedia_data()
    {
        QTest::addColumn<QString>("clip");
        QTest::addColumn<QString>("tip");
        QTest::addColumn<int>("minPictures");
        // How many pictures survive depends on the damage, so one is enough for the damaged clips,
        // while the intact ones must show all 120. An empty tip means that the damage is not
        // reported to the user.
        QTest::newRow("truncated") << "truncated.mp4"
                                   << "" << 1;
        QTest::newRow("corrupt") << "corrupt.mp4"
                                 << "" << 1;
        QTest::newRow("hevc") << "hevc.mp4"
                              << "" << kClipPictures;
        QTest::newRow("4:2:2") << "yuv422.mp4"
                               << "" << kClipPictures;
        // A file without a video track ends with the same tip as an open that failed.
        QTest::newRow("sound alone") << "audio.m4a" << kPlayFailed << 0;
    }
    void badMedia()
    {
        QFETCH(QString, clip);
        QFETCH(QString, tip);
        QFETCH(int, minPictures);
        PlayerRig rig;
        rig.play(m_cloud.mediaUrl(clip));
        QVERIFY(rig.waitForEnd(20000));
        QCOMPARE(rig.tile.errorTips(), tip);
        QVERIFY2(rig.stampedCount() >= minPictures, qPrintable(QString::number(rig.stampedCount())));
        // 4:2:0 takes one and a half bytes per pixel: 640 x 360 gives 345600, where 4:2:2 would
        // need 460800. Frames without a width are left out.
        for (const livemedia::ShownFrame& f : rig.spy.frames)
            if (f.width > 0)
                QCOMPARE(f.bytes, f.width * f.height * 3 / 2);
        QVERIFY(!rig.player->isPlaybackRunning());
        QCOMPARE(rig.offThreadSignals, 0);
    }

    // The clip opens normally here and fails only for want of a decoder, which must give its own
    // tip instead of the general one for a failed playback.
    void noVideoDecoder()
    {
        CloudStorePlayTask::setVideoDecoderLookupForTest([](int) -> const AVCodec* { return nullptr; });
        PlayerRig rig;
        rig.play(m_cloud.mediaUrl(QStringLiteral("av.mp4")));
        QVERIFY(rig.waitForTip(kUnsupported, 8000));
        QVERIFY(rig.waitForEnd(2000));
        QCOMPARE(rig.stampedCount(), 0);
    }

    // Snapshots: none while idle; a 5 MP camera's at 2960 x 1665; two in a
    // second are two files.
    void snapshots()
    {
        PlayerRig rig;
        QVERIFY(!rig.player->captureScreen());
        DeviceMessage camera;
        camera.uid = kCamera;
        // This flag is what the 2960 x 1665 size checked below depends on.
        camera.isSupportScreenshot5MillionPixels = true;
        rig.player->setDeviceMessage(&camera);
        rig.play(m_cloud.mediaUrl(QStringLiteral("av.mp4")));
        // A snapshot needs a picture that has been shown, so the capture waits for some.
        QVERIFY(rig.waitForStamps(5));
        QVERIFY(rig.player->captureScreen());
        // captureScreen() returning true is only the start; the file's name is reported later.
        QVERIFY(ocltest::waitUntil([&] { return rig.captured.size() == 1; }, 5000));
        // Taken right after the first, so both can fall in the same second, and the time alone
        // would then give both files one name.
        QVERIFY(rig.player->captureScreen());
        QVERIFY(ocltest::waitUntil([&] { return rig.captured.size() == 2; }, 5000));
        QVERIFY(rig.captured.at(0) != rig.captured.at(1));
        const QDir dir(ConfigureManager::instance()->getAppDir(0));
        QCOMPARE(QDir::cleanPath(dir.path()), QDir::cleanPath(m_pictures.path()));
        for (const QString& name : rig.captured) {
            QVERIFY2(!name.contains(QLatin1Char('/')), qPrintable(name));
            // The optional number after the seconds is what tells apart two snapshots of the same
            // second.
            QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d-\\d\\d-\\d\\d-\\d\\d(-\\d+)?\\.png$"))
                         .match(name)
                         .hasMatch(),
                     qPrintable(name));
            // A file that is missing or unreadable loads as a null image of size 0 x 0, so the
            // size check also proves that the picture was written.
            const QImage image(dir.filePath(name));
            QCOMPARE(image.size(), QSize(2960, 1665));
        }
        QCOMPARE(rig.offThreadSignals, 0);
        rig.player->stopTask();
        QVERIFY(!rig.player->captureScreen());
    }
};

OCL_TEST_MAIN(TestCloudStorePlayTask)
#include "tst_cloudstoreplaytask.moc"
