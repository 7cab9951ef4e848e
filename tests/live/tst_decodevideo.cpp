/*
 * Checks DecodeVideo in its three roles, as video decoder, audio decoder and MP4 recorder, along
 * with the free A-law encoding functions. Before the tests run, initTestCase has ffmpeg write
 * short synthetic clips and matching reference PCM into one temporary folder. The tests read those
 * files back as packets, feed them to DecodeVideo objects of their own and compare the result with
 * ffmpeg's output, a second decoder or a plain calculation. Recorder tests write an MP4 into a
 * temporary folder, close the recorder so the file is complete, and then probe it. The media
 * folder is the only state the tests share, so recordings placed there need distinct names: the
 * recorder refuses a path that already exists.
 */
#include "live/codec/decodevideo.h"
#include "mediafixture.h"
#include "ocltestmain.h"

#include <QDir>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
}

using media::EncodedUnit;
using media::YuvPicture;

namespace {

// Audio time stamps start at one frame, so the AAC encoder's priming frame
// stays in the recording at its start.
constexpr qint64 kAacPriming = 1024;

// Lets unique_ptr own an AVFrame. av_frame_free drops the frame's buffer references as well as the
// struct, and it wants the address of a pointer; here that is the parameter's own copy, so only
// the copy is set to null.
struct FrameDeleter
{
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

// A 16-bit mono PCM frame as the audio job hands it on: byte count in the
// first line size.
FramePtr pcmFrame(const QByteArray& pcm)
{
    // Format, channel layout and sample count have to be set before av_frame_get_buffer, which
    // works out the size of the allocation from them.
    FramePtr frame(av_frame_alloc());
    frame->format = AV_SAMPLE_FMT_S16;
    frame->sample_rate = 8000;
    frame->ch_layout = AV_CHANNEL_LAYOUT_MONO;
    frame->nb_samples = pcm.size() / 2;
    av_frame_get_buffer(frame.get(), 0);
    std::memcpy(frame->data[0], pcm.constData(), static_cast<size_t>(pcm.size()));
    // av_frame_get_buffer may round the line size up for alignment, so it is set back to the exact
    // byte count: 1500 samples must read 3000.
    frame->linesize[0] = pcm.size();
    return frame;
}

// Makes a 440 Hz tone at 8000 samples per second. The start offset lets successive calls continue
// one wave: sinePcm(1500) followed by sinePcm(500, 1500) joins without a jump. The peak of 8000
// stays well inside the 16-bit range, so the cast cannot overflow.
QByteArray sinePcm(int samples, int start = 0)
{
    QByteArray pcm(samples * 2, '\0');
    auto* out = reinterpret_cast<int16_t*>(pcm.data());
    for (int i = 0; i < samples; ++i)
        out[i] = static_cast<int16_t>(8000.0 * std::sin(2.0 * M_PI * 440.0 * (start + i) / 8000.0));
    return pcm;
}

// What `ffmpeg -v error -i file -f null -` prints; empty for a clean file.
QString cleanDecodeOutput(const QString& file)
{
    int exitCode = 0;
    const QString output = media::ffmpegOutput(
        {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), file,
         QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")},
        &exitCode);
    // A failed run is turned into non-empty text, so a caller that compares with an empty string
    // also catches an ffmpeg that failed without printing anything.
    return exitCode == 0 ? output : QStringLiteral("exit code %1: %2").arg(exitCode).arg(output);
}

} // namespace

// Qt Test runs initTestCase first, then the other private slots in the order of their declaration.
// A slot whose name ends in _data is not a test itself: it supplies the rows for the slot of the
// same name, which runs once per row.
class TestDecodeVideo : public QObject
{
    Q_OBJECT

private:
    // Holds the generated clips and most of the recordings; the folder and its contents go away
    // with the test object.
    QTemporaryDir m_dir;
    QString path(const QString& name) const { return m_dir.filePath(name); }
    void makeVideo(const QString& name, const QString& size, int frames, const QStringList& codec);
    void makeMedia();
    // The demuxer is picked from the file name: a name ending in .265 is read as HEVC, anything
    // else as H.264. A new HEVC clip therefore needs that ending.
    QVector<EncodedUnit> units(const QString& name) const
    {
        return media::readPackets(path(name), name.endsWith(QLatin1String(".265")) ? "hevc" : "h264");
    }

private slots:
    void initTestCase();

    void midGopStartWaitsForKeyFrame_data();
    void midGopStartWaitsForKeyFrame();
    void conversionFollowsResolutionChange();
    void conversionLeavesDecodingIntact_data();
    void conversionLeavesDecodingIntact();
    void badPacketsGiveNull_data();
    void badPacketsGiveNull();
    void closedDecoderReopens();
    void damagedStreamShowsMostPictures_data();
    void damagedStreamShowsMostPictures();

    void g711FrameByteCount_data();
    void g711FrameByteCount();
    void aacGivesS16Mono();
    void oneAudioDecoderAtATime();
    void g711EncodeMatchesFfmpeg();

    void recorderRefusesBadArguments_data();
    void recorderRefusesBadArguments();
    void pcmWaitsForWholeAacFrame();
    void recordingReadsBack_data();
    void recordingReadsBack();
    void wrongSizePictureIsScaled();
};

// The codec options sit between the input and the output path because ffmpeg applies options to
// the next file named. A failed check returns from this helper only, but the failure is recorded,
// and as it happens during initTestCase Qt Test then skips the test functions.
void TestDecodeVideo::makeVideo(const QString& name, const QString& size, int frames, const QStringList& codec)
{
    QString error;
    const QStringList args = QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                         QStringLiteral("testsrc2=size=%1:rate=15").arg(size),
                                         QStringLiteral("-frames:v"), QString::number(frames),
                                         QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")}
                             + codec + QStringList{path(name)};
    QVERIFY2(media::runFfmpeg(args, &error), qPrintable(error));
}

// Builds each input the tests read. The picture counts, sizes and key frame distances chosen here
// are repeated as literal numbers in the tests, so a change here has to be carried over there.
void TestDecodeVideo::makeMedia()
{
    // A fixed key frame distance of ten, with scene cut detection off, puts the key frames of a
    // 40-picture clip at packets 0, 10, 20 and 30. Without B-frames, coding order equals display
    // order, so a decoder can return one picture per packet.
    const QStringList gop264{QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                             QStringLiteral("veryfast"), QStringLiteral("-g"), QStringLiteral("10"),
                             QStringLiteral("-keyint_min"), QStringLiteral("10"), QStringLiteral("-sc_threshold"),
                             QStringLiteral("0"), QStringLiteral("-bf"), QStringLiteral("0"),
                             QStringLiteral("-f"), QStringLiteral("h264")};
    // The same layout for x265, which takes these settings through its own parameter string.
    // repeat-headers writes the parameter sets again at each key frame; a decoder that joins in
    // the middle of the stream could not start without them.
    const QStringList gop265{QStringLiteral("-c:v"), QStringLiteral("libx265"), QStringLiteral("-preset"),
                             QStringLiteral("ultrafast"), QStringLiteral("-x265-params"),
                             QStringLiteral("log-level=error:keyint=10:min-keyint=10:scenecut=0:open-gop=0:"
                                            "bframes=0:repeat-headers=1"),
                             QStringLiteral("-f"), QStringLiteral("hevc")};
    // Up to three B-frames in a row make coding order differ from display order. The decoder has
    // to hold pictures back, so some packets yield none.
    const QStringList bframes264{QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                                 QStringLiteral("veryfast"), QStringLiteral("-g"), QStringLiteral("20"),
                                 QStringLiteral("-bf"), QStringLiteral("3"), QStringLiteral("-f"),
                                 QStringLiteral("h264")};
    const QStringList bframes265{QStringLiteral("-c:v"), QStringLiteral("libx265"), QStringLiteral("-preset"),
                                 QStringLiteral("ultrafast"), QStringLiteral("-x265-params"),
                                 QStringLiteral("log-level=error:keyint=20:bframes=3"), QStringLiteral("-f"),
                                 QStringLiteral("hevc")};
    makeVideo(QStringLiteral("gop.264"), QStringLiteral("640x360"), 40, gop264);
    makeVideo(QStringLiteral("gop.265"), QStringLiteral("640x360"), 40, gop265);
    makeVideo(QStringLiteral("bframes.264"), QStringLiteral("640x360"), 40, bframes264);
    makeVideo(QStringLiteral("bframes.265"), QStringLiteral("640x360"), 40, bframes265);
    makeVideo(QStringLiteral("big.264"), QStringLiteral("1280x720"), 12, gop264);
    // A camera's stream: a key frame every 4 s, no B-frames.
    QStringList camera264 = gop264;
    // The value follows its option in the list, hence the index plus one. Both option names must
    // stay in gop264: indexOf gives -1 for a missing one, and the first entry would be overwritten
    // instead. At 15 pictures per second, 60 pictures make the 4 s.
    camera264.replace(camera264.indexOf(QStringLiteral("-g")) + 1, QStringLiteral("60"));
    camera264.replace(camera264.indexOf(QStringLiteral("-keyint_min")) + 1, QStringLiteral("60"));
    QStringList camera265 = gop265;
    // Matches the exact text used in gop265. If that text is reworded there, nothing is replaced
    // and the clip silently keeps a key frame every ten pictures.
    camera265.replaceInStrings(QStringLiteral("keyint=10:min-keyint=10"), QStringLiteral("keyint=60:min-keyint=60"));
    makeVideo(QStringLiteral("camera.264"), QStringLiteral("640x360"), 120, camera264);
    makeVideo(QStringLiteral("camera.265"), QStringLiteral("640x360"), 120, camera265);

    QString error;
    // Three seconds at 8000 Hz give 24000 samples. recordingReadsBack takes 21333 of them in
    // sequence, so a shorter tone or a longer clip could run past the end of the A-law data.
    const QString sine = QStringLiteral("sine=frequency=440:sample_rate=8000:duration=3");
    QVERIFY2(media::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), sine,
                               QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-c:a"),
                               QStringLiteral("aac"), QStringLiteral("-f"), QStringLiteral("adts"),
                               path(QStringLiteral("sine.aac"))},
                              &error),
             qPrintable(error));
    // The reference is decoded from the finished AAC file, not taken from the original tone, so
    // the loss caused by encoding is the same on both sides of the later comparison.
    QVERIFY2(media::runFfmpeg({QStringLiteral("-i"), path(QStringLiteral("sine.aac")), QStringLiteral("-f"),
                               QStringLiteral("s16le"), QStringLiteral("-ac"), QStringLiteral("1"),
                               path(QStringLiteral("sine_aac.s16"))},
                              &error),
             qPrintable(error));
    QVERIFY2(media::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), sine,
                               QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-c:a"),
                               QStringLiteral("pcm_alaw"), QStringLiteral("-f"), QStringLiteral("alaw"),
                               path(QStringLiteral("sine.alaw"))},
                              &error),
             qPrintable(error));
    // Raw A-law has no header, so the sample rate and channel count must be stated before the
    // input they describe.
    QVERIFY2(media::runFfmpeg({QStringLiteral("-f"), QStringLiteral("alaw"), QStringLiteral("-ar"),
                               QStringLiteral("8000"), QStringLiteral("-ac"), QStringLiteral("1"),
                               QStringLiteral("-i"), path(QStringLiteral("sine.alaw")), QStringLiteral("-f"),
                               QStringLiteral("s16le"), path(QStringLiteral("sine_alaw.s16"))},
                              &error),
             qPrintable(error));
}

// Runs once before the tests. The folder is checked first, since every generated path depends on
// it.
void TestDecodeVideo::initTestCase()
{
    QVERIFY(m_dir.isValid());
    av_log_set_level(AV_LOG_WARNING);
    makeMedia();
}

// ---------------------------------------------------------------- video

void TestDecodeVideo::midGopStartWaitsForKeyFrame_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("isH265");
    QTest::newRow("H.264") << QStringLiteral("gop.264") << false;
    QTest::newRow("HEVC") << QStringLiteral("gop.265") << true;
}

// Joins a stream between two key frames, as a viewer connecting to a running camera does. No
// picture may come out until a key frame arrives, and from then on each packet must give one.
void TestDecodeVideo::midGopStartWaitsForKeyFrame()
{
    QFETCH(QString, file);
    QFETCH(bool, isH265);
    const QVector<EncodedUnit> packets = units(file);
    QCOMPARE(packets.size(), 40);
    QVERIFY(packets[0].key);
    // With key frames ten apart, packet 3 lies inside the first group. The search below then finds
    // packet 10, so packets 3 to 9 must give null and 10 to 39 a picture.
    const int start = 3;
    int firstKey = -1;
    for (int i = start; i < packets.size() && firstKey < 0; ++i)
        if (packets[i].key)
            firstKey = i;
    QVERIFY(firstKey > start);

    DecodeVideo decoder;
    QVERIFY(decoder.initVideoCodec(isH265, 4));
    // Opening a decoder that is already open is refused, and the loop below shows that the refusal
    // leaves the open one working.
    QVERIFY(!decoder.initVideoCodec(isH265, 4));
    for (int i = start; i < packets.size(); ++i) {
        // Each packet lives in its own buffer that dies right after the call.
        const EncodedUnit unit = media::padded(QByteArray(packets[i].data(), packets[i].size));
        AVFrame* frame = decoder.decodeVideo(unit.data(), unit.size, false);
        if (i < firstKey) {
            QVERIFY2(!frame, qPrintable(QStringLiteral("picture before the key frame at %1").arg(i)));
            // The size reads -1 until a first picture has been decoded; callers can use that to
            // tell that nothing has arrived yet.
            QCOMPARE(decoder.decodedWidth(), -1);
            continue;
        }
        QVERIFY2(frame, qPrintable(QStringLiteral("no picture at %1").arg(i)));
        QCOMPARE(frame->width, 640);
        QCOMPARE(frame->height, 360);
        // Both formats have the same 4:2:0 plane layout and differ only in the value range they
        // imply, so either one is accepted.
        QVERIFY(frame->format == AV_PIX_FMT_YUV420P || frame->format == AV_PIX_FMT_YUVJ420P);
        QCOMPARE(decoder.decodedWidth(), 640);
        QCOMPARE(decoder.decodedHeight(), 360);
    }
}

// Conversion has to follow the size of each frame it is given. A scaler or target buffer kept from
// the 1280x720 pictures would give a wrong size or wrong pixels once the 640x360 ones begin.
void TestDecodeVideo::conversionFollowsResolutionChange()
{
    // 1280x720, then 640x360 in the same stream, with no reopen in between.
    QVector<EncodedUnit> packets = units(QStringLiteral("big.264"));
    const QVector<EncodedUnit> small = units(QStringLiteral("gop.264"));
    QCOMPARE(packets.size(), 12);
    // The first twelve small packets begin with a key frame, so the decoder can switch size at the
    // join without needing earlier pictures.
    packets += small.mid(0, 12);

    DecodeVideo decoder;
    QVERIFY(decoder.initVideoCodec(false, 1));
    QSet<int> widths;
    int compared = 0;
    for (const EncodedUnit& unit : packets) {
        AVFrame* frame = decoder.decodeVideo(unit.data(), unit.size, false);
        if (!frame)
            continue;
        // The expected pixels and the size are taken before the conversion, so the checks below do
        // not depend on the state in which convertFrameToRgb leaves its input.
        const QByteArray expected = media::referenceBgra(frame);
        const int width = frame->width;
        const int height = frame->height;
        AVFrame* rgb = decoder.convertFrameToRgb(frame);
        QVERIFY(rgb);
        QCOMPARE(rgb->format, int(AV_PIX_FMT_BGRA));
        QCOMPARE(rgb->width, width);
        QCOMPARE(rgb->height, height);
        QVERIFY(media::packedBgra(rgb) == expected);
        widths.insert(width);
        ++compared;
    }
    // Neither clip has B-frames, so all 24 packets must yield a picture. Without this count, the
    // continue above would let a decoder that returns nothing pass.
    QCOMPARE(compared, packets.size());
    QCOMPARE(widths, (QSet<int>{1280, 640}));
}

void TestDecodeVideo::conversionLeavesDecodingIntact_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("isH265");
    QTest::newRow("H.264 with B-frames") << QStringLiteral("bframes.264") << false;
    QTest::newRow("HEVC with B-frames") << QStringLiteral("bframes.265") << true;
}

// Feeds the same packets to two decoders in step, of which only one converts. Later pictures are
// predicted from earlier ones, so a conversion that wrote into a decoder's reference picture would
// show up as a difference in the packets after it.
void TestDecodeVideo::conversionLeavesDecodingIntact()
{
    QFETCH(QString, file);
    QFETCH(bool, isH265);
    const QVector<EncodedUnit> packets = units(file);
    QCOMPARE(packets.size(), 40);

    DecodeVideo clean;
    DecodeVideo converting;
    QVERIFY(clean.initVideoCodec(isH265, 1));
    QVERIFY(converting.initVideoCodec(isH265, 1));
    int pictures = 0;
    int snapshots = 0;
    for (int i = 0; i < packets.size(); ++i) {
        AVFrame* reference = clean.decodeVideo(packets[i].data(), packets[i].size, false);
        // Packets take turns by remainder: 0 decodes only, 1 decodes and converts in one call, 2
        // decodes and then converts the returned frame. Of 40 packets, 13 go through the one-call
        // form and 27 through the others.
        if (i % 3 == 1) {
            // A snapshot: decode and convert in one call.
            AVFrame* rgb = converting.decodeVideo(packets[i].data(), packets[i].size, true);
            // Both decoders must hold back or release a picture at the same packet; asking for a
            // conversion may not change the delay caused by the B-frames.
            QCOMPARE(bool(rgb), bool(reference));
            if (rgb) {
                QCOMPARE(rgb->format, int(AV_PIX_FMT_BGRA));
                QVERIFY(media::packedBgra(rgb) == media::referenceBgra(reference));
                ++snapshots;
            }
            continue;
        }
        AVFrame* frame = converting.decodeVideo(packets[i].data(), packets[i].size, false);
        QCOMPARE(bool(frame), bool(reference));
        if (!frame)
            continue;
        // Compared before the separate conversion below, so a difference here comes from decoding
        // or from the conversion at an earlier packet.
        QVERIFY2(media::copyYuv(frame) == media::copyYuv(reference), qPrintable(QStringLiteral("packet %1").arg(i)));
        if (i % 3 == 2)
            QVERIFY(converting.convertFrameToRgb(frame));
        ++pictures;
    }
    // These limits sit below the possible 27 and 13 because packets held back for reordering give
    // no picture. They are there to fail a run in which almost nothing was compared.
    QVERIFY(pictures > 20);
    QVERIFY(snapshots > 8);
}

void TestDecodeVideo::badPacketsGiveNull_data()
{
    QTest::addColumn<bool>("isH265");
    QTest::addColumn<QString>("kind");
    for (bool hevc : {false, true}) {
        const QString codec = hevc ? QStringLiteral("HEVC ") : QStringLiteral("H.264 ");
        for (const QString& kind : {QStringLiteral("random"), QStringLiteral("truncated key frame"),
                                    QStringLiteral("truncated headers"), QStringLiteral("empty")})
            QTest::newRow(qPrintable(codec + kind)) << hevc << kind;
    }
}

// Sends input that holds no complete picture. Random bytes, cut headers and empty packets must
// give null, while a key frame cut in its picture data must still give a picture. In either case
// the decoder has to work again after being closed and reopened.
void TestDecodeVideo::badPacketsGiveNull()
{
    QFETCH(bool, isH265);
    QFETCH(QString, kind);
    const QVector<EncodedUnit> packets = units(isH265 ? QStringLiteral("gop.265") : QStringLiteral("gop.264"));
    QVERIFY(!packets.isEmpty());
    const EncodedUnit& key = packets.first();

    QVector<EncodedUnit> inputs;
    if (kind == QLatin1String("random")) {
        // A fixed seed per codec makes the same 50 packets on each run, so a failure can be
        // repeated. Sizes range from 1 to 4000 bytes, and every second packet gets a start code in
        // front.
        QRandomGenerator random(isH265 ? 265 : 264);
        for (int n = 0; n < 50; ++n) {
            QByteArray bytes(1 + random.bounded(4000), '\0');
            for (char& c : bytes)
                c = static_cast<char>(random.bounded(256));
            if (n % 2) // start codes make the parser look deeper
                bytes.prepend(QByteArray("\x00\x00\x00\x01", 4));
            inputs.append(media::padded(bytes));
        }
    } else if (kind == QLatin1String("truncated key frame")) {
        for (int cut : {key.size / 2, key.size * 3 / 4})
            inputs.append(media::padded(QByteArray(key.data(), cut)));
    } else if (kind == QLatin1String("truncated headers")) {
        // So short a piece ends at or soon after the parameter sets at the front of the packet,
        // before there is enough picture data to show anything.
        for (int cut : {5, 12, 30})
            inputs.append(media::padded(QByteArray(key.data(), cut)));
    }

    DecodeVideo decoder;
    QVERIFY(!decoder.decodeVideo(key.data(), key.size, false)); // not open yet
    QVERIFY(decoder.initVideoCodec(isH265, 1));
    // This kind adds nothing to inputs, so its checks are all here: a null pointer with a positive
    // size, a valid pointer with a zero or negative size, and a null frame to convert.
    if (kind == QLatin1String("empty")) {
        QVERIFY(!decoder.decodeVideo(nullptr, 100, false));
        QVERIFY(!decoder.decodeVideo(key.data(), 0, false));
        QVERIFY(!decoder.decodeVideo(key.data(), -5, true));
        QVERIFY(!decoder.convertFrameToRgb(nullptr));
    }
    if (kind == QLatin1String("truncated key frame")) {
        // What arrived is shown, the rest concealed: the top rows are those of
        // the whole frame.
        DecodeVideo whole;
        QVERIFY(whole.initVideoCodec(isH265, 1));
        AVFrame* reference = whole.decodeVideo(key.data(), key.size, false);
        QVERIFY(reference);
        // The luma plane comes first in planes, one byte per pixel, so 640 * 8 bytes are the top
        // eight rows. Either cut leaves those rows decodable, whereas rows further down may be
        // concealed and are not compared.
        const QByteArray top = media::copyYuv(reference).planes.left(640 * 8);
        for (const EncodedUnit& unit : inputs) {
            AVFrame* frame = decoder.decodeVideo(unit.data(), unit.size, false);
            QVERIFY(frame);
            QCOMPARE(frame->width, 640);
            QCOMPARE(frame->height, 360);
            QVERIFY(media::copyYuv(frame).planes.left(640 * 8) == top);
        }
    } else {
        for (const EncodedUnit& unit : inputs)
            QVERIFY(!decoder.decodeVideo(unit.data(), unit.size, false));
    }
    // The decoder is still usable afterwards.
    decoder.closeVideoCodec();
    QVERIFY(decoder.initVideoCodec(isH265, 1));
    QVERIFY(decoder.decodeVideo(key.data(), key.size, false));
}

// Takes one object through open, decode, convert and close, then opens it for the other codec. The
// closed state must look like a fresh one, with width -1 and packets refused, and the last call
// asks for a converted picture so that conversion is shown to work after reopening too.
void TestDecodeVideo::closedDecoderReopens()
{
    const QVector<EncodedUnit> h264 = units(QStringLiteral("gop.264"));
    const QVector<EncodedUnit> hevc = units(QStringLiteral("gop.265"));
    DecodeVideo decoder;
    QVERIFY(decoder.initVideoCodec(false, 1));
    AVFrame* frame = decoder.decodeVideo(h264[0].data(), h264[0].size, false);
    QVERIFY(frame);
    QVERIFY(decoder.convertFrameToRgb(frame));
    decoder.closeVideoCodec();
    QVERIFY(!decoder.isVideoCodecOpen());
    QCOMPARE(decoder.decodedWidth(), -1);
    QVERIFY(!decoder.decodeVideo(h264[1].data(), h264[1].size, false));
    QVERIFY(decoder.initVideoCodec(true, 1));
    QVERIFY(decoder.decodeVideo(hevc[0].data(), hevc[0].size, true));
}

void TestDecodeVideo::damagedStreamShowsMostPictures_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("isH265");
    QTest::newRow("H.264") << QStringLiteral("camera.264") << false;
    QTest::newRow("HEVC") << QStringLiteral("camera.265") << true;
}

// One flipped bit in the picture data of each P-frame, the frames otherwise
// whole: the decoder conceals the damage, and every picture it returns is
// shown. Measured: 120 of 120 pictures (100 %) for H.264 and for HEVC; a
// decoder that refused damaged pictures showed 2 and 111.
void TestDecodeVideo::damagedStreamShowsMostPictures()
{
    QFETCH(QString, file);
    QFETCH(bool, isH265);
    QVector<EncodedUnit> packets = units(file);
    QCOMPARE(packets.size(), 120);
    QRandomGenerator random(isH265 ? 265 : 264);
    int damaged = 0;
    for (EncodedUnit& unit : packets) {
        // Key frames stay whole so that the damage is limited to predicted pictures. The minimum
        // size of 64 leaves at least 32 bytes to choose from behind the skipped start.
        if (unit.key || unit.size < 64)
            continue;
        // Past the start code and the slice header.
        const int at = 32 + random.bounded(unit.size - 32);
        unit.bytes[at] = static_cast<char>(unit.bytes[at] ^ (1 << random.bounded(8)));
        ++damaged;
    }
    // With key frames at 0 and 60, 118 packets are candidates. The check makes sure that very
    // small P-frames have not left the stream nearly undamaged.
    QVERIFY(damaged >= 100);

    DecodeVideo decoder;
    QVERIFY(decoder.initVideoCodec(isH265, 1));
    const int logLevel = av_log_get_level();
    av_log_set_level(AV_LOG_FATAL); // a report of every concealed picture
    // The log level is global to the process, and a failing QVERIFY returns early. The guard puts
    // the old level back on that path too, so later tests keep their warnings.
    const auto restoreLog = qScopeGuard([logLevel] { av_log_set_level(logLevel); });
    int shown = 0;
    for (const EncodedUnit& unit : packets) {
        AVFrame* frame = decoder.decodeVideo(unit.data(), unit.size, false);
        if (!frame)
            continue;
        QCOMPARE(frame->width, 640);
        QCOMPARE(frame->height, 360);
        ++shown;
    }
    // The limit of 96 is 80 % of the 120 pictures, which leaves some room below the measured
    // result.
    QVERIFY2(shown >= 96, qPrintable(QStringLiteral("%1 of %2 pictures shown").arg(shown).arg(packets.size())));
}

// ---------------------------------------------------------------- audio

void TestDecodeVideo::g711FrameByteCount_data()
{
    QTest::addColumn<int>("samples");
    for (int n : {160, 320, 500, 1000})
        QTest::newRow(qPrintable(QString::number(n))) << n;
}

// One A-law byte becomes one 16-bit sample, so a chunk of 160 bytes must give 160 samples and a
// line size of 320. The line size has to be the exact byte count without alignment padding,
// because code that receives the frame reads its length from there.
void TestDecodeVideo::g711FrameByteCount()
{
    QFETCH(int, samples);
    const QByteArray alaw = media::readFile(path(QStringLiteral("sine.alaw")));
    const QByteArray reference = media::readFile(path(QStringLiteral("sine_alaw.s16")));
    QCOMPARE(reference.size(), alaw.size() * 2);

    DecodeVideo decoder;
    QVERIFY(decoder.initG711aAudioCodec(AV_SAMPLE_FMT_S16, 1, 8000));
    // Takes at most eight chunks in a row from the start of the tone. Offsets into the reference
    // are doubled, since each input byte stands for two bytes of PCM.
    for (int offset = 0; offset + samples <= alaw.size() && offset < 8 * samples; offset += samples) {
        const QByteArray chunk = alaw.mid(offset, samples);
        AVFrame* frame = decoder.decodeG711aAudio(chunk.constData(), chunk.size());
        QVERIFY(frame);
        QCOMPARE(frame->nb_samples, samples);
        QCOMPARE(frame->linesize[0], samples * 2);
        QCOMPARE(frame->format, int(AV_SAMPLE_FMT_S16));
        QVERIFY(QByteArray(reinterpret_cast<const char*>(frame->data[0]), frame->linesize[0])
                == reference.mid(offset * 2, samples * 2));
    }
    QVERIFY(!decoder.decodeG711aAudio(nullptr, 10));
    QVERIFY(!decoder.decodeG711aAudio(alaw.constData(), 0));
    QVERIFY(!decoder.decodeAacAudio(alaw.constData(), 100)); // not the open decoder
}

// The decoder is opened with planar float as sample format, yet the frames it hands out must be
// 16-bit mono, the same form that the A-law path delivers.
void TestDecodeVideo::aacGivesS16Mono()
{
    const QVector<EncodedUnit> packets = media::readPackets(path(QStringLiteral("sine.aac")), "aac");
    const QByteArray reference = media::readFile(path(QStringLiteral("sine_aac.s16")));
    QVERIFY(packets.size() > 20);

    DecodeVideo decoder;
    QVERIFY(decoder.initAacAudioCodec(AV_SAMPLE_FMT_FLTP, 1, 8000));
    QByteArray pcm;
    for (const EncodedUnit& unit : packets) {
        AVFrame* frame = decoder.decodeAacAudio(unit.data(), unit.size);
        QVERIFY(frame);
        QCOMPARE(frame->format, int(AV_SAMPLE_FMT_S16));
        QCOMPARE(frame->ch_layout.nb_channels, 1);
        QCOMPARE(frame->nb_samples, 1024);
        QCOMPARE(frame->linesize[0], frame->nb_samples * 2);
        pcm.append(reinterpret_cast<const char*>(frame->data[0]), frame->linesize[0]);
    }
    // Equal totals show that no samples were dropped or added at either end; only then does
    // comparing by index make sense.
    QCOMPARE(pcm.size(), reference.size());
    const auto* ours = reinterpret_cast<const int16_t*>(pcm.constData());
    const auto* theirs = reinterpret_cast<const int16_t*>(reference.constData());
    // A difference of one step is allowed, as the conversion from float to 16 bits may round
    // differently in the two programs.
    for (int i = 0; i < pcm.size() / 2; ++i)
        QVERIFY2(std::abs(ours[i] - theirs[i]) <= 1, qPrintable(QStringLiteral("sample %1").arg(i)));

    QByteArray garbage(300, '\x5a');
    QVERIFY(!decoder.decodeAacAudio(garbage.constData(), garbage.size()));
    QVERIFY(!decoder.decodeAacAudio(nullptr, 10));
}

// The object has a single place for an audio decoder, shared by A-law and AAC. While one is open,
// both init calls are refused, and only the close call of the matching kind frees the place.
void TestDecodeVideo::oneAudioDecoderAtATime()
{
    DecodeVideo decoder;
    QVERIFY(decoder.initG711aAudioCodec(AV_SAMPLE_FMT_S16, 1, 8000));
    QVERIFY(!decoder.initAacAudioCodec(AV_SAMPLE_FMT_FLTP, 1, 8000));
    QVERIFY(!decoder.initG711aAudioCodec(AV_SAMPLE_FMT_S16, 1, 8000));
    decoder.closeAacAudioCodec(); // not the open one
    QVERIFY(decoder.isAudioCodecOpen());
    decoder.closeG711aAudioCodec();
    QVERIFY(!decoder.isAudioCodecOpen());
    QVERIFY(decoder.initAacAudioCodec(AV_SAMPLE_FMT_FLTP, 1, 8000));
    QVERIFY(!decoder.initG711aAudioCodec(AV_SAMPLE_FMT_S16, 1, 8000));
    decoder.closeAacAudioCodec();
    QVERIFY(decoder.initG711aAudioCodec(AV_SAMPLE_FMT_S16, 1, 8000));
}

// Checks the A-law encoder over its whole input range, so no segment border or sign case is left
// to chance. The reference comes from libavcodec in this process.
void TestDecodeVideo::g711EncodeMatchesFfmpeg()
{
    // Every 16-bit value once, through FFmpeg's own A-law encoder.
    QVector<short> all(65536);
    // Index 0 holds -32768 and index 65535 holds 32767; subtracting 32768 from an index gives the
    // sample value back, as the failure message below does.
    for (int i = 0; i < all.size(); ++i)
        all[i] = static_cast<short>(i - 32768);

    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PCM_ALAW);
    QVERIFY(codec);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->sample_fmt = AV_SAMPLE_FMT_S16;
    ctx->sample_rate = 8000;
    ctx->ch_layout = AV_CHANNEL_LAYOUT_MONO;
    QCOMPARE(avcodec_open2(ctx, codec, nullptr), 0);
    FramePtr frame(av_frame_alloc());
    frame->format = AV_SAMPLE_FMT_S16;
    frame->sample_rate = 8000;
    frame->ch_layout = AV_CHANNEL_LAYOUT_MONO;
    // PCM encoders take frames of any length, so all 65536 samples go in as one frame and come
    // back as a single packet with one byte per sample.
    frame->nb_samples = all.size();
    QCOMPARE(av_frame_get_buffer(frame.get(), 0), 0);
    std::memcpy(frame->data[0], all.constData(), all.size() * sizeof(short));
    QCOMPARE(avcodec_send_frame(ctx, frame.get()), 0);
    AVPacket* packet = av_packet_alloc();
    QCOMPARE(avcodec_receive_packet(ctx, packet), 0);
    // Makes a deep copy of the packet's bytes, because the packet is freed on the next line.
    const QByteArray expected(reinterpret_cast<const char*>(packet->data), packet->size);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
    QCOMPARE(expected.size(), 65536);

    // The length is given in bytes, not samples: 131072 bytes of PCM give 65536 bytes of A-law.
    const QByteArray ours = pcmToG711a(all.constData(), all.size() * 2);
    QCOMPARE(ours.size(), 65536);
    for (int i = 0; i < ours.size(); ++i)
        QVERIFY2(ours[i] == expected[i], qPrintable(QStringLiteral("sample %1").arg(i - 32768)));

    QByteArray out(160, '\0');
    // g711Encode writes into the caller's buffer and returns the bytes written, half the input
    // length, or -1 for a null pointer. pcmToG711a allocates its own result and reports null, zero
    // or negative input by returning an empty array.
    QCOMPARE(g711Encode(out.data(), all.constData(), 320, 0), 160);
    QCOMPARE(g711Encode(nullptr, all.constData(), 320, 0), -1);
    QCOMPARE(g711Encode(out.data(), nullptr, 320, 0), -1);
    QCOMPARE(pcmToG711a(all.constData(), 320).size(), 160);
    QVERIFY(pcmToG711a(nullptr, 320).isEmpty());
    QVERIFY(pcmToG711a(all.constData(), 0).isEmpty());
    QVERIFY(pcmToG711a(all.constData(), -2).isEmpty());
}

// ---------------------------------------------------------------- recorder

void TestDecodeVideo::recorderRefusesBadArguments_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("empty path") << QString() << 640 << 360;
    QTest::newRow("zero width") << QStringLiteral("a.mp4") << 0 << 360;
    QTest::newRow("zero height") << QStringLiteral("a.mp4") << 640 << 0;
    QTest::newRow("negative size") << QStringLiteral("a.mp4") << -640 << -360;
    QTest::newRow("missing folder") << QStringLiteral("missing/a.mp4") << 640 << 360;
    QTest::newRow("unknown container") << QStringLiteral("a.unknowncontainer") << 640 << 360;
}

// A refused init must leave no trace: no open encoder and nothing in the folder. Each row uses a
// fresh folder, so the emptiness check sees only what this call did.
void TestDecodeVideo::recorderRefusesBadArguments()
{
    QFETCH(QString, file);
    QFETCH(int, width);
    QFETCH(int, height);
    QTemporaryDir dir;
    // The empty name is passed on as it is; joined to the folder it would become a non-empty path
    // and the row would test something else.
    const QString target = file.isEmpty() ? QString() : dir.filePath(file);
    DecodeVideo recorder;
    QVERIFY(!recorder.initMp4Encoder(false, target, width, height));
    QVERIFY(!recorder.isMp4EncoderOpen());
    QVERIFY(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    FramePtr pcm = pcmFrame(sinePcm(1024));
    // Without an open encoder, writing and flushing both return false, and closing does nothing.
    QVERIFY(!recorder.writeMp4Frame(pcm.get(), 1, false));
    QVERIFY(!recorder.writeMp4Frame(nullptr, 1, true));
    recorder.closeMp4Encoder();

    // Nothing is left half-open: a good call works next.
    const QString good = dir.filePath(QStringLiteral("good.mp4"));
    QVERIFY(recorder.initMp4Encoder(true, good, 640, 360));
    // A second init is refused while a recording is open and must not disturb it: after the close,
    // the file of the first one exists even though no frame was written.
    QVERIFY(!recorder.initMp4Encoder(false, good, 640, 360));
    recorder.closeMp4Encoder();
    QVERIFY(QFile::exists(good));

    // An existing file is never written over, nor removed.
    QFile earlier(good);
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    const QByteArray before = earlier.readAll();
    earlier.close();
    QVERIFY(!recorder.initMp4Encoder(false, good, 640, 360));
    QVERIFY(!recorder.isMp4EncoderOpen());
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    QCOMPARE(earlier.readAll(), before);
}

// AAC takes 1024 samples at a time, 2048 bytes of 16-bit mono, so the recorder keeps what does not
// fill a frame until more sound, a flush or the close arrives.
void TestDecodeVideo::pcmWaitsForWholeAacFrame()
{
    const QString file = path(QStringLiteral("pcm.mp4"));
    DecodeVideo recorder;
    QVERIFY(recorder.initMp4Encoder(false, file, 640, 360));
    FramePtr first = pcmFrame(sinePcm(1500));
    QCOMPARE(first->linesize[0], 3000);
    QVERIFY(recorder.writeMp4Frame(first.get(), 1, false));
    // 1500 samples are 3000 bytes; one frame uses 2048 and 952 remain.
    QCOMPARE(recorder.pendingAudioBytes(), 952);
    // A null frame with the last argument true flushes: the 476 waiting samples are filled up to
    // 1024 and encoded. With nothing waiting the same call returns false.
    QVERIFY(recorder.writeMp4Frame(nullptr, 1, true));
    QCOMPARE(recorder.pendingAudioBytes(), 0);
    QVERIFY(!recorder.writeMp4Frame(nullptr, 1, true)); // nothing waits

    FramePtr small = pcmFrame(sinePcm(500, 1500));
    // False means here that no frame was encoded, not that the sound was lost: the 1000 bytes are
    // kept, as the next line shows.
    QVERIFY(!recorder.writeMp4Frame(small.get(), 1, false)); // below one frame
    QCOMPARE(recorder.pendingAudioBytes(), 1000);
    recorder.closeMp4Encoder(); // encodes the waiting bytes
    QVERIFY(!recorder.isMp4EncoderOpen());

    const media::RecordingInfo info = media::probeRecording(file);
    QVERIFY(info.opened);
    QCOMPARE(info.audioCodec, int(AV_CODEC_ID_AAC));
    QCOMPARE(info.decodeErrors, 0);
    // The encoder's priming frame, 1500 samples padded to 2048, then 500
    // padded to 1024.
    QCOMPARE(info.audioSamples, qint64(kAacPriming + 3 * 1024));
}

void TestDecodeVideo::recordingReadsBack_data()
{
    QTest::addColumn<bool>("ownPts");
    QTest::addColumn<bool>("sourceH265");
    QTest::newRow("counted, H.264 camera") << false << false;
    QTest::newRow("counted, HEVC camera") << false << true;
    QTest::newRow("own time stamps") << true << false;
}

// Runs the whole path: camera packets are decoded, cloned, recorded together with sound and read
// back by two independent routes, the probe helper and the ffprobe program.
void TestDecodeVideo::recordingReadsBack()
{
    QFETCH(bool, ownPts);
    QFETCH(bool, sourceH265);
    const QVector<EncodedUnit> packets = units(sourceH265 ? QStringLiteral("gop.265") : QStringLiteral("gop.264"));
    const QByteArray alaw = media::readFile(path(QStringLiteral("sine.alaw")));
    // The row's two flags go into the name, because the rows share one folder and the recorder
    // will not open a file that exists.
    const QString file = path(QStringLiteral("record-%1-%2.mp4").arg(ownPts).arg(sourceH265));

    DecodeVideo camera;
    DecodeVideo audio;
    DecodeVideo recorder;
    QVERIFY(camera.initVideoCodec(sourceH265, 1));
    QVERIFY(audio.initG711aAudioCodec(AV_SAMPLE_FMT_S16, 1, 8000));
    QVERIFY(recorder.initMp4Encoder(sourceH265, file, 640, 360));

    // Like the session: clones of the decoded pictures and sound, in arrival
    // order, about 533 samples of sound per picture.
    int pictures = 0;
    int pcmSamples = 0;
    int alawOffset = 0;
    for (const EncodedUnit& unit : packets) {
        AVFrame* decoded = camera.decodeVideo(unit.data(), unit.size, false);
        QVERIFY(decoded);
        // A clone refers to the same picture buffers instead of copying them. The recorder gives
        // up the clone's references, which leaves it without a buffer, while the decoder's own
        // frame is unaffected.
        FramePtr clone(av_frame_clone(decoded));
        // In the row with its own stamps the pictures get 0, 2, 4 and so on up to 78. In the other
        // rows the decoder's stamp is passed on, and the file must still count 0 to 39.
        clone->pts = ownPts ? 2 * pictures : decoded->pts;
        QVERIFY(recorder.writeMp4Frame(clone.get(), 0, false));
        QVERIFY(!clone->buf[0]); // released by the recorder
        ++pictures;

        // 8000 samples per second at 15 pictures per second is 533.33 per picture, so every third
        // chunk has one sample more: 533 + 533 + 534 = 1600 for three pictures.
        const int chunk = pictures % 3 ? 533 : 534;
        AVFrame* sound = audio.decodeG711aAudio(alaw.constData() + alawOffset, chunk);
        QVERIFY(sound);
        FramePtr soundClone(av_frame_clone(sound));
        QCOMPARE(soundClone->linesize[0], chunk * 2);
        // The result is not checked, because a chunk that does not complete an AAC frame returns
        // false. The first 533 samples only wait; the second chunk brings the total to 1066,
        // enough for one frame with 42 left over.
        recorder.writeMp4Frame(soundClone.get(), 1, false);
        alawOffset += chunk;
        pcmSamples += chunk;
    }
    // Of the 21333 samples, 20 full frames take 20480, so 853 still wait here and the flush has
    // something to encode.
    QVERIFY(recorder.writeMp4Frame(nullptr, 1, true));
    recorder.closeMp4Encoder();

    const media::RecordingInfo info = media::probeRecording(file);
    QVERIFY(info.opened);
    // The recording is H.264 in every row, including the one where the camera delivers HEVC and
    // the first argument of initMp4Encoder is true.
    QCOMPARE(info.videoCodec, int(AV_CODEC_ID_H264));
    QCOMPARE(info.videoProfile, int(FF_PROFILE_H264_HIGH));
    QCOMPARE(info.width, 640);
    QCOMPARE(info.height, 360);
    // The rate is checked only for counted pictures; stamps two apart spread the same pictures
    // over twice the time.
    if (!ownPts)
        QCOMPARE(info.fpsNum * 1.0 / info.fpsDen, 15.0);
    QCOMPARE(info.videoPackets, pictures);
    QCOMPARE(info.videoPts.first(), qint64(0));
    QCOMPARE(info.videoPts.last(), qint64(ownPts ? 2 * (pictures - 1) : pictures - 1));
    QCOMPARE(info.audioCodec, int(AV_CODEC_ID_AAC));
    QCOMPARE(info.audioProfile, int(FF_PROFILE_AAC_LOW));
    QCOMPARE(info.sampleRate, 8000);
    // The sound goes in as mono and is stored as stereo. The sample count below is per channel, so
    // it can still be compared with the mono input.
    QCOMPARE(info.channels, 2);
    QCOMPARE(info.decodeErrors, 0);
    // With the priming frame taken off, at most one partly filled frame may be added: 21333
    // samples become 21 frames, or 21504 samples.
    const qint64 audioSamples = info.audioSamples - kAacPriming;
    QVERIFY2(audioSamples >= pcmSamples && audioSamples < pcmSamples + 1024,
             qPrintable(QStringLiteral("%1 samples for %2").arg(audioSamples).arg(pcmSamples)));

    int exitCode = 0;
    const QString probe = media::ffprobeOutput(
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
         QStringLiteral("stream=codec_name,profile,avg_frame_rate,sample_rate,channels"), QStringLiteral("-of"),
         QStringLiteral("compact=p=0:nk=1"), file},
        &exitCode);
    QCOMPARE(exitCode, 0);
    // The chosen output form prints only the values, one line per stream with bars between them.
    // They come in ffprobe's own field order, not in the order asked for, which is why the frame
    // rate stands last.
    const QStringList streams = probe.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(streams.size(), 2);
    QVERIFY2(streams[0].startsWith(QLatin1String("h264|High|")), qPrintable(probe));
    if (!ownPts)
        QVERIFY2(streams[0].endsWith(QLatin1String("|15/1")), qPrintable(probe));
    QVERIFY2(streams[1].startsWith(QLatin1String("aac|LC|8000|2|")), qPrintable(probe));

    QCOMPARE(cleanDecodeOutput(file), QString());
}

// Feeds 1280x720 pictures to a recorder opened for 640x360. The file must have the size given at
// init, and its first picture must match the source reduced to half.
void TestDecodeVideo::wrongSizePictureIsScaled()
{
    const QVector<EncodedUnit> big = units(QStringLiteral("big.264"));
    const QString file = path(QStringLiteral("scaled.mp4"));
    DecodeVideo camera;
    DecodeVideo reference;
    DecodeVideo recorder;
    QVERIFY(camera.initVideoCodec(false, 1));
    QVERIFY(recorder.initMp4Encoder(false, file, 640, 360));
    YuvPicture firstSource;
    for (const EncodedUnit& unit : big) {
        AVFrame* decoded = camera.decodeVideo(unit.data(), unit.size, false);
        QVERIFY(decoded);
        QCOMPARE(decoded->width, 1280);
        // A width of 0 marks the copy as not yet taken, so only the first picture is kept; it is
        // compared with the first picture of each recording.
        if (firstSource.width == 0)
            firstSource = media::copyYuv(decoded);
        FramePtr clone(av_frame_clone(decoded));
        QVERIFY(recorder.writeMp4Frame(clone.get(), 0, false));
    }
    recorder.closeMp4Encoder();

    const media::RecordingInfo info = media::probeRecording(file);
    QCOMPARE(info.width, 640);
    QCOMPARE(info.height, 360);
    QCOMPARE(info.videoPackets, big.size());
    QCOMPARE(info.decodeErrors, 0);
    QCOMPARE(cleanDecodeOutput(file), QString()); // also without any sound

    // The recorded picture is the source made smaller, not noise: compare it
    // with the same source recorded at its own size and decoded back.
    const QString fullFile = path(QStringLiteral("full.mp4"));
    QVERIFY(reference.initVideoCodec(false, 1));
    // The same recorder object opens a second file after its close, this time at the size of the
    // source. This recording shows how much encoding alone changes the picture.
    QVERIFY(recorder.initMp4Encoder(false, fullFile, 1280, 720));
    AVFrame* decoded = reference.decodeVideo(big[0].data(), big[0].size, false);
    QVERIFY(decoded);
    FramePtr clone(av_frame_clone(decoded));
    QVERIFY(recorder.writeMp4Frame(clone.get(), 0, false));
    recorder.closeMp4Encoder();
    const media::RecordingInfo full = media::probeRecording(fullFile);
    QCOMPARE(full.width, 1280);
    QVERIFY(media::lumaDifference(full.firstPicture, firstSource) < 4.0);
    // Down-sample the source luma 2:1 and compare with the scaled recording.
    YuvPicture halved;
    halved.width = 640;
    halved.height = 360;
    halved.planes.resize(640 * 360);
    for (int y = 0; y < 360; ++y)
        for (int x = 0; x < 640; ++x) {
            // The cast to an unsigned byte matters: where char is signed, luma above 127 would
            // otherwise count as negative and spoil the average.
            const auto at = [&](int yy, int xx) { return static_cast<uint8_t>(firstSource.planes[yy * 1280 + xx]); };
            // Each target pixel is the rounded mean of a 2x2 block; x = 3, y = 1 reads columns 6
            // and 7 of rows 2 and 3. Adding 2 before dividing by 4 rounds to nearest: 10, 11, 11,
            // 11 sum to 43 and give 11, not 10.
            halved.planes[y * 640 + x]
                = static_cast<char>((at(2 * y, 2 * x) + at(2 * y, 2 * x + 1) + at(2 * y + 1, 2 * x)
                                     + at(2 * y + 1, 2 * x + 1) + 2) / 4);
        }
    const double difference = media::lumaDifference(info.firstPicture, halved);
    // The limit is wider than for the full-size recording, because the recorder's scaler need not
    // weigh pixels like this plain average and that difference comes on top of the encoding loss.
    QVERIFY2(difference < 8.0, qPrintable(QString::number(difference)));
}

// The class with Q_OBJECT is defined in this .cpp, so the code moc generates for it has to be
// included at the end; without it the meta-object and the test slots would be undefined at link
// time.
OCL_TEST_CORE_MAIN(TestDecodeVideo)
#include "tst_decodevideo.moc"
