// Live media of a session against the camera simulator: decoded frames to the
// render tasks, hiding and showing lenses, snapshots, the bound of frames on
// their way to the GUI thread, sound and MP4 recordings.
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include "framestamp.h"
#include "live/codec/decodevideo.h"
#include "mediafixture.h"
#include "mediasessionfixture.h"
#include "ocltestmain.h"
#include "sessionfixture.h"

using namespace livesession;
using namespace livemedia;

namespace {

// The clarity query a session sends once connected.
constexpr uint32_t kClarityQuery = 0x10322;

// Sets the size of quality 1 only. The other qualities keep the sizes from camera(), which
// snapshotAfterSizeChange uses when it moves to quality 3 and expects 1280x720.
CameraConfig mediaCamera(const QString& uid, int lenses, bool h265, int fps = 15, QSize size = QSize(640, 360))
{
    CameraConfig c = camera(uid, lenses, 2);
    c.h265 = h265;
    c.fps = fps;
    c.sizes[1] = size;
    return c;
}

using ocltest::waitUntil;

// Pictures of a decoder of our own over the frames as sent, by frame stamp.
QMap<uint32_t, QByteArray> cleanDecode(const QVector<QByteArray>& frames, bool h265)
{
    // Stays empty if no decoder can be opened. The snapshot test notices this, because it requires
    // one particular frame to be in the map.
    QMap<uint32_t, QByteArray> out;
    const AVCodec* codec = avcodec_find_decoder(h265 ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
    AVCodecContext* ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!ctx || avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        return out;
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // One packet may give no picture or several, so this takes all that are ready. It runs after
    // each packet and once more after the flush.
    auto drain = [&] {
        while (avcodec_receive_frame(ctx, frame) == 0) {
            // The copy has its lines packed without gaps, so the width also serves as the line
            // stride when the stamp is read.
            const media::YuvPicture p = media::copyYuv(frame);
            const auto stamp = FrameStamp::read(reinterpret_cast<const uint8_t*>(p.planes.constData()), p.width,
                                                p.width, p.height);
            // Pictures are keyed by the number drawn into them. One without a readable stamp can't
            // be matched and is dropped.
            if (stamp.valid)
                out.insert(stamp.number, p.planes);
            av_frame_unref(frame);
        }
    };
    for (const QByteArray& f : frames) {
        // FFmpeg decoders may read past the end of the data, so the frame is copied into a padded
        // buffer. The packet only points into it and doesn't own it, which is why unit must live
        // until the packet has been sent.
        const media::EncodedUnit unit = media::padded(f);
        packet->data = reinterpret_cast<uint8_t*>(const_cast<char*>(unit.data()));
        packet->size = unit.size;
        if (avcodec_send_packet(ctx, packet) == 0)
            drain();
    }
    // A null packet puts the decoder into flush mode, which releases the pictures it still holds
    // back.
    avcodec_send_packet(ctx, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
    return out;
}

} // namespace

// Each test owns its session in a scoped pointer declared after the spies. Locals are destroyed in
// reverse order, so the session ends before the render tasks that it was given pointers to. The
// simulator outlives both and goes in cleanup.
class TestDecodeTaskMedia : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void receive_data();
    void receive();
    void hideAndShow();
    void refusedWhileNotConnected();
    void snapshot_data();
    void snapshot();
    void twoSnapshotsInOneSecond();
    void snapshotAfterSizeChange();
    void faultyFrames_data();
    void faultyFrames();
    void guiStallBoundsFramesInFlight();
    void heldFramesKeepTheirPictures();
    void sound_data();
    void sound();
    void recording_data();
    void recording();
    void immediateRestartAndTwoLenses();
    void slowWriterKeepsQueueBounded();

private:
    bool startSession(const CameraConfig& config, Session** out, FrameSpy* spies, bool keepSent = false);
    ocltest::CameraSimFixture* m_fixture = nullptr;
    MediaFolders m_folders;
};

void TestDecodeTaskMedia::initTestCase()
{
    // The folders are shared by all tests, so they are set up once, before the first session
    // exists.
    QVERIFY(m_folders.setUp());
}

void TestDecodeTaskMedia::cleanup()
{
    // The test function has returned by now and its session is gone, so allClosed should find
    // nothing open.
    delete m_fixture;
    m_fixture = nullptr;
    QVERIFY(ocltest::CameraSimFixture::allClosed());
    // Several tests compare the complete file list of a folder or its size, so no file may remain
    // for the next one.
    for (const QString& dir : {m_folders.pictureDir(), m_folders.videoDir()})
        for (const QString& f : m_folders.files(dir))
            QFile::remove(QDir(dir).filePath(f));
}

void TestDecodeTaskMedia::cleanupTestCase()
{
    joinPoolThreads();
}

// Starts a simulator with one camera and a session on it, and returns once the picture is shown.
// The caller takes over the session through out, and spies must have an entry for each lens.
bool TestDecodeTaskMedia::startSession(const CameraConfig& config, Session** out, FrameSpy* spies, bool keepSent)
{
    m_fixture = new ocltest::CameraSimFixture;
    if (!m_fixture->start({config}))
        return false;
    // Has to be on before the session starts. cleanDecode needs the stream from its beginning, as
    // P frames can't be decoded without the frames before them.
    if (keepSent)
        m_fixture->sim().keepSentVideo(config.uid);
    auto* s = new Session(config.uid, config.lenses == 2 ? 1 : 0);
    *out = s;
    // The render tasks are attached before the start, so the spies see the first frames too.
    for (int lens = 0; lens < s->lensCount(); ++lens)
        s->task()->setRenderTask(lens, &spies[lens].task);
    s->start();
    return s->waitShown();
}

void TestDecodeTaskMedia::receive_data()
{
    QTest::addColumn<bool>("h265");
    QTest::addColumn<int>("lenses");
    QTest::newRow("H.264, one lens") << false << 1;
    QTest::newRow("H.264, two lenses") << false << 2;
    QTest::newRow("H.265, one lens") << true << 1;
    QTest::newRow("H.265, two lenses") << true << 2;
}

void TestDecodeTaskMedia::receive()
{
    QFETCH(bool, h265);
    QFETCH(int, lenses);
    // Declared before the session's owner so that it is destroyed after it; the other tests keep
    // the same order.
    FrameSpy spies[2];
    Session* s = nullptr;
    QVERIFY(startSession(mediaCamera(QStringLiteral("MEDIA-RCV"), lenses, h265), &s, spies));
    QScopedPointer<Session> owner(s);
    for (int lens = 0; lens < lenses; ++lens) {
        QVERIFY(spies[lens].waitFor(20));
        uint32_t previous = 0;
        const auto frames = spies[lens].frames;
        for (int i = 0; i < frames.size(); ++i) {
            const ShownFrame& f = frames.at(i);
            QCOMPARE(f.width, 640);
            QCOMPARE(f.height, 360);
            // YUV 4:2:0 takes one and a half bytes per pixel: 640 * 360 * 3 / 2 = 345600.
            QCOMPARE(f.bytes, 640 * 360 * 3 / 2);
            QVERIFY(f.stamped);
            // The lens number has to match the spy, which shows that the streams of two lenses
            // aren't mixed up.
            QCOMPARE(f.lens, lens);
            // Numbers must rise but may have gaps, since frames can be skipped on the way to this
            // thread.
            if (i > 0)
                QVERIFY2(f.number > previous, qPrintable(QStringLiteral("frame %1 after %2").arg(f.number).arg(previous)));
            previous = f.number;
        }
    }
    QVERIFY(s->tile(0).errorTips().isEmpty());
}

void TestDecodeTaskMedia::hideAndShow()
{
    FrameSpy spies[2];
    Session* s = nullptr;
    QVERIFY(startSession(mediaCamera(QStringLiteral("MEDIA-HIDE"), 2, false), &s, spies));
    QScopedPointer<Session> owner(s);
    DecodeTask* task = s->task();
    QVERIFY(spies[0].waitFor(5));
    QVERIFY(task->setVolume(60));
    task->setIsVolumeOpen(true);
    QCOMPARE(task->volumeValue(), 60);
    QVERIFY(task->operateMp4File(0, true));
    QVERIFY(task->isSaveMp4ToVideo1File());

    // Hiding lens 0 does more than stop its pictures: it sets the volume to 0, switches the sound
    // off, ends the recording and makes snapshots fail. The checks below follow these one by one.
    QVERIFY(task->playOrSuspendVideo(false, 0));
    QCOMPARE(task->volumeValue(), 0);
    QVERIFY(!task->isVolumeOpen());
    QVERIFY(!task->isPlayVideo1());
    QVERIFY(!task->isSaveMp4ToVideo1File());
    QVERIFY(!task->captureScreen(0));
    // The recording flag drops at once, but the writer finishes its file afterwards, so the file
    // is counted only when the writer has ended.
    QVERIFY(waitUntil([&] { return !task->isRecordingWriterRunning(0); }, 10000));
    QCOMPARE(m_folders.files(m_folders.videoDir()).size(), 1);

    // Lets frames that were already on their way arrive before the count is taken; after that the
    // hidden lens must stay at exactly this number while the other goes on.
    QTest::qWait(300);
    const int hidden = spies[0].frames.size();
    const int other = spies[1].frames.size();
    QTest::qWait(800);
    QCOMPARE(spies[0].frames.size(), hidden);
    QVERIFY(spies[1].frames.size() > other);

    QVERIFY(task->playOrSuspendVideo(true, 0));
    QVERIFY(task->isPlayVideo1());
    // waitFor takes the total number of frames since the start, not the number still to come,
    // hence the sum.
    QVERIFY(spies[0].waitFor(hidden + 5));
    // The lenses are 0 and 1, so 2 is out of range and must be refused.
    QVERIFY(!task->playOrSuspendVideo(true, 2));
}

void TestDecodeTaskMedia::refusedWhileNotConnected()
{
    m_fixture = new ocltest::CameraSimFixture;
    QVERIFY(m_fixture->start({mediaCamera(QStringLiteral("MEDIA-IDLE"), 1, false)}));
    // This session is never started. Each of the four calls has to report false instead of taking
    // effect later.
    Session s(QStringLiteral("MEDIA-IDLE"), 0);
    QVERIFY(!s.task()->captureScreen(0));
    QVERIFY(!s.task()->playOrSuspendVideo(true, 0));
    QVERIFY(!s.task()->setVolume(10));
    QVERIFY(!s.task()->operateMp4File(0, true));
}

void TestDecodeTaskMedia::snapshot_data()
{
    QTest::addColumn<bool>("h265");
    QTest::addColumn<int>("gop"); // 1: every frame an IDR frame; 30: mostly P frames
    QTest::addColumn<int>("megapixels");
    QTest::addColumn<int>("clarity");
    QTest::addColumn<QSize>("expected");
    // Clarity 2 and a camera without a megapixel flag keep the 640x360 of the stream. With clarity
    // 0 or 1 the picture is scaled up: 2304x1296 is about 3.0 million pixels and 2960x1665 about
    // 4.9 million.
    QTest::newRow("H.264, P frames, plain camera") << false << 30 << 0 << 1 << QSize(640, 360);
    QTest::newRow("H.264, P frames, 3 MP, clarity 1") << false << 30 << 3 << 1 << QSize(2304, 1296);
    QTest::newRow("H.264, IDR frames, 3 MP, clarity 2") << false << 1 << 3 << 2 << QSize(640, 360);
    QTest::newRow("H.265, P frames, 3 MP, clarity 0") << true << 30 << 3 << 0 << QSize(2304, 1296);
    QTest::newRow("H.265, IDR frames, 5 MP, clarity 1") << true << 1 << 5 << 1 << QSize(2960, 1665);
    QTest::newRow("H.265, P frames, 5 MP, clarity 2") << true << 30 << 5 << 2 << QSize(640, 360);
}

void TestDecodeTaskMedia::snapshot()
{
    QFETCH(bool, h265);
    QFETCH(int, gop);
    QFETCH(int, megapixels);
    QFETCH(int, clarity);
    QFETCH(QSize, expected);
    FrameSpy spies[2];
    Session* s = nullptr;
    const QString uid = QStringLiteral("MEDIA-SNAP");
    // Set before the start because the spy otherwise doesn't promise the picture bytes compared at
    // the end.
    spies[0].keepPictures = true;
    CameraConfig config = mediaCamera(uid, 1, h265);
    config.gop = gop;
    QVERIFY(startSession(config, &s, spies, true));
    QScopedPointer<Session> owner(s);
    DecodeTask* task = s->task();
    // The flags are changed in the device record first and the record is then handed to the task
    // again.
    s->device(0).isSupportScreenshot3MillionPixels = megapixels == 3;
    s->device(0).isSupportScreenshot5MillionPixels = megapixels == 5;
    task->setDeviceMessage(&s->device(0));
    // Once connected the session asks the camera for its clarity, and the
    // answer sets the task's clarity: the row's clarity goes in after it.
    QVERIFY(ocltest::waitUntil(
        [&] { return m_fixture->count(CameraSimulator::Event::IoCtrl, uid, kClarityQuery) > 0; }, 5000));
    // The camera has the query at this point, but its answer may still be on the way.
    QTest::qWait(300);
    task->setVideoClarity(clarity);
    QVERIFY(spies[0].waitFor(3));

    // The spy must be connected before the capture, or a quick notice could be missed.
    QSignalSpy notices(&s->tile(0), &VideoOperateMessage::captureImage);
    // Only one snapshot per lens can be pending, so the second call is refused. Lens 1 doesn't
    // exist on this camera.
    QVERIFY(task->captureScreen(0));
    QVERIFY(!task->captureScreen(0));
    QVERIFY(!task->captureScreen(1));
    // No events have run since the capture, so frames from this index on are delivered after the
    // request.
    const int before = spies[0].frames.size();
    QVERIFY(notices.wait(5000));
    const QString name = notices.at(0).at(0).toString();
    // The name is the date and time to the second, with an optional number at the end.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d-\\d\\d-\\d\\d-\\d\\d(-\\d+)?\\.png$"))
                 .match(name).hasMatch(), qPrintable(name));
    QCOMPARE(m_folders.files(m_folders.pictureDir()), QStringList{name});
    const QImage image(QDir(m_folders.pictureDir()).filePath(name));
    // The clarity is checked again because a late answer from the camera would change the expected
    // size and make a failure below misleading.
    QCOMPARE(task->videoClarity(), clarity);
    QCOMPARE(image.size(), expected);

    // The frames after the snapshot keep their order and are, byte for byte,
    // what a decoder of their own makes of what the camera sent. (Loading the
    // picture above holds this thread, so the bound of frames on their way
    // here may skip some.)
    QVERIFY(spies[0].waitFor(before + 15));
    const QMap<uint32_t, QByteArray> clean = cleanDecode(m_fixture->sim().sentVideo(uid, 0), h265);
    uint32_t previous = 0;
    for (int i = before; i < spies[0].frames.size(); ++i) {
        const ShownFrame& f = spies[0].frames.at(i);
        QVERIFY(f.stamped);
        if (i > before)
            QVERIFY2(f.number > previous, qPrintable(QStringLiteral("%1 after %2").arg(f.number).arg(previous)));
        previous = f.number;
        if (!clean.contains(f.number))
            continue; // sent after the copy was taken
        QVERIFY2(spies[0].pictures.value(f.number) == clean.value(f.number), qPrintable(QString::number(f.number)));
    }
    // The loop skips frames missing from the clean copy, so with an empty copy it would compare
    // nothing. This requires the last of the 15 awaited frames to be there.
    QVERIFY(clean.contains(spies[0].frames.at(before + 14).number));
    // Once the first snapshot is finished, the lens accepts another.
    QVERIFY(task->captureScreen(0));
}

void TestDecodeTaskMedia::twoSnapshotsInOneSecond()
{
    FrameSpy spies[2];
    Session* s = nullptr;
    QVERIFY(startSession(mediaCamera(QStringLiteral("MEDIA-SNAP2"), 2, false), &s, spies));
    QScopedPointer<Session> owner(s);
    QSignalSpy first(&s->tile(0), &VideoOperateMessage::captureImage);
    QSignalSpy second(&s->tile(1), &VideoOperateMessage::captureImage);
    QVERIFY(s->task()->captureScreen(0));
    QVERIFY(s->task()->captureScreen(1));
    // QSignalSpy::wait returns true only for a signal that arrives while it waits. The second
    // notice may come during the first wait, so its count is looked at before waiting again.
    QVERIFY(first.wait(5000) || first.size() == 1);
    QVERIFY(second.size() == 1 || second.wait(5000));
    const QString a = first.at(0).at(0).toString();
    const QString b = second.at(0).at(0).toString();
    // Both captures are requested back to back and usually fall in the same second, where the time
    // alone would give one name and the later file would replace the earlier.
    QVERIFY(a != b);
    QStringList expected{a, b};
    expected.sort();
    QCOMPARE(m_folders.files(m_folders.pictureDir()), expected);
    // The folder text has no trailing "/": nothing lands beside it.
    const QStringList beside = QDir(QFileInfo(m_folders.pictureDir()).path()).entryList({QStringLiteral("*.png")});
    QVERIFY(beside.isEmpty());
}

void TestDecodeTaskMedia::snapshotAfterSizeChange()
{
    const QString uid = QStringLiteral("MEDIA-RESIZE");
    FrameSpy spies[2];
    Session* s = nullptr;
    QVERIFY(startSession(mediaCamera(uid, 1, false), &s, spies));
    QScopedPointer<Session> owner(s);
    QVERIFY(spies[0].waitFor(3));
    // Changes the stream from 640x360 to 1280x720 while it is being decoded. The test goes on only
    // when a picture of the new width has arrived, so the snapshot can't be of the old size.
    m_fixture->sim().setQuality(uid, 0, 3);
    QVERIFY(waitUntil([&] { return !spies[0].frames.isEmpty() && spies[0].frames.last().width == 1280; }, 10000));
    QSignalSpy notices(&s->tile(0), &VideoOperateMessage::captureImage);
    QVERIFY(s->task()->captureScreen(0));
    QVERIFY(notices.wait(5000));
    const QImage image(QDir(m_folders.pictureDir()).filePath(notices.at(0).at(0).toString()));
    QCOMPARE(image.size(), QSize(1280, 720));
    const ShownFrame last = spies[0].frames.last();
    QCOMPARE(last.bytes, 1280 * 720 * 3 / 2);
}

void TestDecodeTaskMedia::faultyFrames_data()
{
    QTest::addColumn<int>("lostEvery");
    QTest::addColumn<int>("incompleteEvery");
    QTest::addColumn<bool>("oversize");
    QTest::addColumn<int>("emptyVideoEvery");
    QTest::addColumn<int>("emptyAudioEvery");
    // Each row turns on one kind of fault; 0 or false leaves the others off.
    QTest::newRow("lost frames") << 4 << 0 << false << 0 << 0;
    QTest::newRow("incomplete frames") << 0 << 5 << false << 0 << 0;
    QTest::newRow("oversize frame") << 0 << 0 << true << 0 << 0;
    QTest::newRow("empty video") << 0 << 0 << false << 3 << 0;
    QTest::newRow("empty audio") << 0 << 0 << false << 0 << 2;
}

void TestDecodeTaskMedia::faultyFrames()
{
    QFETCH(int, lostEvery);
    QFETCH(int, incompleteEvery);
    QFETCH(bool, oversize);
    QFETCH(int, emptyVideoEvery);
    QFETCH(int, emptyAudioEvery);
    const QString uid = QStringLiteral("MEDIA-FAULTS");
    FrameSpy spies[2];
    Session* s = nullptr;
    QVERIFY(startSession(mediaCamera(uid, 1, false, 25), &s, spies));
    QScopedPointer<Session> owner(s);
    QVERIFY(spies[0].waitFor(3));
    CameraFaults faults;
    faults.lostEvery = lostEvery;
    faults.incompleteEvery = incompleteEvery;
    faults.oversizeFrame = oversize;
    faults.emptyVideoEvery = emptyVideoEvery;
    faults.emptyAudioEvery = emptyAudioEvery;
    QElapsedTimer since;
    since.start();
    m_fixture->sim().setFaults(uid, faults);
    // Asks for a snapshot while the faults are on, so that this path meets damaged input too. Only
    // its acceptance is checked.
    QVERIFY(s->task()->captureScreen(0));
    const int before = spies[0].frames.size();
    QVERIFY(spies[0].waitFor(before + 30, 15000));
    // The audio job reads 30 frames (1.2 s) behind the camera: let it reach the damaged ones too.
    QTest::qWait(int(qMax<qint64>(0, 3000 - since.elapsed())));
    // Three more pictures after the wait show that the stream is still running and wasn't merely
    // emptying a buffer.
    QVERIFY(spies[0].waitFor(spies[0].frames.size() + 3, 15000));
    QVERIFY(s->task()->isConnected());
    // A damaged frame may be left out, but a picture that is delivered must be complete.
    for (int i = before; i < spies[0].frames.size(); ++i)
        QCOMPARE(spies[0].frames.at(i).bytes, 640 * 360 * 3 / 2);
    QVERIFY(s->tile(0).errorTips().isEmpty());
}

void TestDecodeTaskMedia::guiStallBoundsFramesInFlight()
{
    FrameSpy spies[2];
    Session* s = nullptr;
    QVERIFY(startSession(mediaCamera(QStringLiteral("MEDIA-STALL"), 1, false, 25, QSize(1920, 1080)), &s, spies));
    QScopedPointer<Session> owner(s);
    QVERIFY(spies[0].waitFor(3));
    int most = 0;
    QElapsedTimer t;
    t.start();
    // msleep handles no events, so this thread takes no frames for 3 s while the camera sends
    // about 75. The bound must then be reached and not passed, hence the exact 8.
    while (t.elapsed() < 3000) {
        most = qMax(most, s->task()->framesInFlight(0));
        QThread::msleep(5);
    }
    QCOMPARE(most, 8);
    const int before = spies[0].frames.size();
    // The wait handles events again. Frames arriving now show that a full queue holds delivery up
    // only for as long as the stall lasts.
    QVERIFY(spies[0].waitFor(before + 20));
    QVERIFY(s->task()->framesInFlight(0) <= 8);
}

// Frames kept on the GUI thread, as a surface keeps the one on screen, keep
// their pictures while the receive job packs many more; more are kept than
// the job keeps buffers for reuse.
void TestDecodeTaskMedia::heldFramesKeepTheirPictures()
{
    const int kept = 20;
    QList<VideoInformation> held;
    QList<QByteArray> pictures; // copies of their own
    int later = 0;
    FrameSpy spies[2]; // goes first, and with it the connection
    connect(&spies[0].task, &RenderTask::signalUpdateVideoData, this, [&](const VideoInformation& info) {
        if (info.data.isEmpty())
            return;
        // After the first 20 frames later ones are just counted, so their buffers are free to be
        // used again.
        if (held.size() == kept) {
            ++later;
            return;
        }
        // Holding info is what should protect the picture. The second list makes a deep copy
        // through pointer and length; copying info.data could share the same bytes, and a picture
        // that was overwritten would then still compare equal.
        held.append(info);
        pictures.append(QByteArray(info.data.constData(), info.data.size()));
    });
    Session* s = nullptr;
    QVERIFY(startSession(mediaCamera(QStringLiteral("MEDIA-HOLD"), 1, false, 25), &s, spies));
    QScopedPointer<Session> owner(s);
    // 40 further frames are twice as many as are held, enough for buffers to come round again.
    QVERIFY(waitUntil([&] { return later >= 40; }, 20000));
    for (int i = 0; i < kept; ++i) {
        const VideoInformation& f = held.at(i);
        // The stamp is read only for the message: it names the frame that has overwritten the held
        // one.
        const FrameStamp::Value now =
            FrameStamp::read(reinterpret_cast<const uint8_t*>(f.data.constData()), f.width, f.width, f.height);
        QVERIFY2(f.data == pictures.at(i),
                 qPrintable(QStringLiteral("held frame %1 now shows frame %2").arg(i).arg(now.number)));
    }
}

void TestDecodeTaskMedia::sound_data()
{
    QTest::addColumn<bool>("aac");
    QTest::addColumn<double>("tone");
    QTest::newRow("A-law, 440 Hz") << false << 440.0;
    QTest::newRow("AAC, 1000 Hz") << true << 1000.0;
}

void TestDecodeTaskMedia::sound()
{
    // Without the server nothing can be heard, so the test fails here with its reason instead of
    // being skipped.
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        QFAIL("the sound tests need the PulseAudio server of scripts/test (PULSE_SERVER)");
    QFETCH(bool, aac);
    QFETCH(double, tone);
    CameraConfig config = mediaCamera(QStringLiteral("MEDIA-SOUND"), 1, false);
    config.aac = aac;
    config.tone = tone;
    FrameSpy spies[2];
    Session* s = nullptr;
    QVERIFY(startSession(config, &s, spies));
    QScopedPointer<Session> owner(s);
    DecodeTask* task = s->task();
    QVERIFY(task->setVolume(100));
    // Playback starts once the camera's sound is buffered (30 frames: 1.2 s of
    // A-law, 3.8 s of AAC).
    QElapsedTimer waited;
    waited.start();
    // Each round records 300 ms of what is played and then handles the events waiting on this
    // thread. It ends at the first audible sound or after 10 s, and the level check that follows
    // reports silence.
    while (rms(recordMonitor(300)) < 0.01 && waited.elapsed() < 10000)
        QCoreApplication::processEvents();
    std::vector<float> heard = recordMonitor(1500);
    QVERIFY2(rms(heard) > 0.01, qPrintable(QString::number(rms(heard))));
    QVERIFY2(tonePower(heard, tone) > 0.5, qPrintable(QString::number(tonePower(heard, tone))));
    // The other row's tone must be nearly absent, which rules out noise or a wrongly decoded
    // stream that happens to be loud.
    QVERIFY(tonePower(heard, tone == 440.0 ? 1000.0 : 440.0) < 0.05);

    QVERIFY(task->setVolume(0));
    // Sound that is already buffered for output needs time to play out before silence can be
    // measured.
    QTest::qWait(500);
    heard = recordMonitor(1000);
    QVERIFY2(rms(heard) < 0.002, qPrintable(QString::number(rms(heard))));

    QVERIFY(task->setVolume(100));
    QVERIFY(task->playOrSuspendVideo(false, 0));
    // Hiding the lens set the volume to 0, so it is raised again here. The call is accepted, yet
    // the hidden lens must stay silent.
    QVERIFY(task->setVolume(100));
    QTest::qWait(800);
    heard = recordMonitor(1000);
    QVERIFY2(rms(heard) < 0.002, qPrintable(QString::number(rms(heard))));
    QVERIFY(s->tile(0).errorTips().isEmpty());
}

void TestDecodeTaskMedia::recording_data()
{
    QTest::addColumn<int>("fps");
    QTest::newRow("25 fps") << 25;
    QTest::newRow("10 fps") << 10;
}

void TestDecodeTaskMedia::recording()
{
    QFETCH(int, fps);
    FrameSpy spies[2];
    Session* s = nullptr;
    QVERIFY(startSession(mediaCamera(QStringLiteral("MEDIA-REC"), 1, false, fps, QSize(1280, 720)), &s, spies));
    QScopedPointer<Session> owner(s);
    DecodeTask* task = s->task();
    QVERIFY(spies[0].waitFor(3));
    QTest::qWait(1500); // the sound is buffered before it plays
    QElapsedTimer wall;
    wall.start();
    QVERIFY(task->operateMp4File(0, true));
    QTest::qWait(6000);
    QVERIFY(task->operateMp4File(0, false));
    const double seconds = wall.elapsed() / 1000.0;
    // The stop returns while the writer may still have queued pictures to encode, and the file can
    // be read only when the writer has ended.
    QVERIFY(waitUntil([&] { return !task->isRecordingWriterRunning(0); }, 20000));

    const QStringList files = m_folders.files(m_folders.videoDir());
    QCOMPARE(files.size(), 1);
    QVERIFY(files.at(0).endsWith(QLatin1String(".mp4")));
    const media::RecordingInfo info = media::probeRecording(QDir(m_folders.videoDir()).filePath(files.at(0)));
    QVERIFY(info.opened);
    QCOMPARE(info.videoCodec, int(AV_CODEC_ID_H264));
    QCOMPARE(info.width, 1280);
    QCOMPARE(info.height, 720);
    QCOMPARE(info.audioCodec, int(AV_CODEC_ID_AAC));
    QVERIFY(info.audioPackets > 0);
    QCOMPARE(info.decodeErrors, 0);
    QVERIFY(!info.videoPts.isEmpty());
    // Time stamps count in fifteenths of a second and start at 0, so the end is the last one plus
    // 1: 89 gives 90 / 15 = 6 s. The sound has 8000 samples a second, so 48000 samples are also 6
    // s.
    const double video = (info.videoPts.last() + 1) / 15.0;
    const double audio = info.audioSamples / 8000.0;
    QVERIFY2(qAbs(video - seconds) < 0.3, qPrintable(QStringLiteral("video %1 s, wall %2 s").arg(video).arg(seconds)));
    QVERIFY2(qAbs(audio - video) < 0.3, qPrintable(QStringLiteral("audio %1 s, video %2 s").arg(audio).arg(video)));
    // Recordings hold at most 15 pictures a second. Over 6 s a 25 fps camera should give about 90
    // and a 10 fps camera about 60, within a tenth.
    const double expected = qMin(fps, 15) * seconds;
    QVERIFY2(qAbs(info.videoPackets - expected) <= expected * 0.1,
             qPrintable(QStringLiteral("%1 frames, %2 expected").arg(info.videoPackets).arg(expected)));

    // ffprobe reads frames of both streams.
    int exitCode = 0;
    const QString probe = media::ffprobeOutput(
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_frames"), QStringLiteral("-show_entries"),
         QStringLiteral("stream=codec_name,nb_read_frames"), QStringLiteral("-of"), QStringLiteral("compact=p=0:nk=1"),
         QDir(m_folders.videoDir()).filePath(files.at(0))},
        &exitCode);
    QCOMPARE(exitCode, 0);
    // ffprobe prints one line per stream, such as "h264|90", and ends with a line break, which
    // would otherwise add an empty entry.
    const QStringList streams = probe.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(streams.size(), 2);
    QVERIFY2(streams[0].startsWith(QLatin1String("h264|")) && streams[0].section(QLatin1Char('|'), 1).toInt() > 0,
             qPrintable(probe));
    QVERIFY2(streams[1].startsWith(QLatin1String("aac|")) && streams[1].section(QLatin1Char('|'), 1).toInt() > 0,
             qPrintable(probe));
}

void TestDecodeTaskMedia::immediateRestartAndTwoLenses()
{
    FrameSpy spies[2];
    Session* s = nullptr;
    QVERIFY(startSession(mediaCamera(QStringLiteral("MEDIA-REC2"), 2, false), &s, spies));
    QScopedPointer<Session> owner(s);
    DecodeTask* task = s->task();
    QVERIFY(spies[0].waitFor(3) && spies[1].waitFor(3));
    QVERIFY(task->operateMp4File(0, true));
    QVERIFY(task->operateMp4File(1, true));
    // A lens that is recording refuses a second start.
    QVERIFY(!task->operateMp4File(0, true));
    QTest::qWait(1500);
    QVERIFY(task->operateMp4File(0, false));
    QVERIFY(task->operateMp4File(1, false));
    // After the stop the writer is still finishing, and until it ends a new start on that lens is
    // refused with a tip asking the user to wait a moment. No wait may come between the stop and
    // these checks.
    QVERIFY(task->isRecordingWriterRunning(0));
    QVERIFY(!task->operateMp4File(0, true));
    QCOMPARE(s->tile(0).errorTips(), QStringLiteral("操作过快，请稍等"));
    QVERIFY(waitUntil([&] { return !task->isRecordingWriterRunning(0) && !task->isRecordingWriterRunning(1); },
                      10000));
    const QStringList files = m_folders.files(m_folders.videoDir());
    // One file per lens: the two refused starts must not have created any.
    QCOMPARE(files.size(), 2);
    for (const QString& f : files) {
        const media::RecordingInfo info = media::probeRecording(QDir(m_folders.videoDir()).filePath(f));
        QVERIFY(info.opened);
        // 1.5 s at 15 pictures a second gives about 22, so 10 leaves room for a slow start.
        QVERIFY(info.videoPackets > 10);
    }
}

void TestDecodeTaskMedia::slowWriterKeepsQueueBounded()
{
    FrameSpy spies[2];
    Session* s = nullptr;
    QVERIFY(startSession(mediaCamera(QStringLiteral("MEDIA-REC3"), 1, false, 25, QSize(1920, 1080)), &s, spies));
    QScopedPointer<Session> owner(s);
    DecodeTask* task = s->task();
    QVERIFY(spies[0].waitFor(3));
    // A writer of at most 5 frames a second (pictures and sound) against 15
    // pictures queued a second: the queue fills within a few seconds.
    DecodeVideo::setMp4WriteDelayForTest(200);
    // The delay is static and would slow down later recordings. The guard resets it even when a
    // failed check returns early.
    const auto fastAgain = qScopeGuard([] { DecodeVideo::setMp4WriteDelayForTest(0); });
    QVERIFY(task->operateMp4File(0, true));
    int most = 0;
    QElapsedTimer t;
    t.start();
    // The queue grows by at least 10 pictures a second and so needs about 3 s to reach 30. The
    // loop runs 4 s to see whether it goes past that, and up to 15 s if the bound hasn't been
    // reached.
    while (t.elapsed() < 4000 || (most < 30 && t.elapsed() < 15000)) {
        most = qMax(most, task->mp4QueuedPictures(0));
        QTest::qWait(20);
    }
    QVERIFY(task->operateMp4File(0, false));
    // Back to full speed before the wait below, as 30 queued pictures at 200 ms each would take 6
    // s or more to write.
    DecodeVideo::setMp4WriteDelayForTest(0);
    // The exact value shows both that the queue filled and that it stopped growing there.
    QCOMPARE(most, 30);
    QVERIFY(waitUntil([&] { return !task->isRecordingWriterRunning(0); }, 20000));
    QCOMPARE(m_folders.files(m_folders.videoDir()).size(), 1);
}

OCL_TEST_MAIN(TestDecodeTaskMedia)
#include "tst_decodetaskmedia.moc"
