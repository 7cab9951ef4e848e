/*
 * Runs ffprobe on the clips in the folder named by OCL_TEST_CLIPS and compares codecs, picture
 * format, length, time stamps and packet order with fixed values. The tests get their facts as
 * JSON through probe(), which gives an empty object when ffprobe fails, so an unreadable clip
 * shows up as a failed comparison. Without ffprobe the set-up skips the whole class, while a
 * missing av.mp4 makes it fail.
 */
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include "ocltestmain.h"

namespace {

QString clips()
{
    return QString::fromUtf8(qgetenv("OCL_TEST_CLIPS"));
}

// ffprobe's JSON about a clip of the folder.
QJsonObject probe(const QString& clip, const QStringList& what)
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"),
            QStringList{"-v", "error", "-of", "json"} + what + QStringList{QDir(clips()).filePath(clip)});
    // waitForFinished() is also false when the program could not be started, so that case, a run
    // of over a minute and an error exit all end in the empty object.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QJsonObject();
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

} // namespace

// The clips of cloudclips, checked by an independent reader.
class TestCloudClips : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void streams_data();
    void streams();
    void hlsStartsLate_data();
    void hlsStartsLate();
    void blocksAreNotInterleaved();
};

void TestCloudClips::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty())
        QSKIP("ffprobe is not installed (scripts/install-deps adds it)");
    QVERIFY(QDir(clips()).exists(QStringLiteral("av.mp4")));
}

void TestCloudClips::streams_data()
{
    QTest::addColumn<QString>("clip");
    QTest::addColumn<QString>("codecs"); // "video+audio"
    QTest::addColumn<QString>("pixels");
    QTest::addColumn<int>("fps");
    QTest::newRow("av") << "av.mp4"
                        << "h264+aac"
                        << "yuv420p" << 15;
    QTest::newRow("moov last") << "av-moovlast.mp4"
                               << "h264+aac"
                               << "yuv420p" << 15;
    QTest::newRow("video") << "video.mp4"
                           << "h264"
                           << "yuv420p" << 15;
    // The sound-only clip never enters the video branch of streams(), so its empty pixel format
    // and its rate of 0 are not compared.
    QTest::newRow("audio") << "audio.m4a"
                           << "aac"
                           << "" << 0;
    QTest::newRow("hevc") << "hevc.mp4"
                          << "hevc+aac"
                          << "yuv420p" << 15;
    QTest::newRow("4:2:2") << "yuv422.mp4"
                           << "h264+aac"
                           << "yuv422p" << 15;
    QTest::newRow("blocks") << "blocks.mp4"
                            << "h264+aac"
                            << "yuv420p" << 30;
    QTest::newRow("hls av") << "hls/av/index.m3u8"
                            << "h264+aac"
                            << "yuv420p" << 15;
    QTest::newRow("hls video") << "hls/video/index.m3u8"
                               << "h264"
                               << "yuv420p" << 15;
}

void TestCloudClips::streams()
{
    QFETCH(QString, clip);
    QFETCH(QString, codecs);
    QFETCH(QString, pixels);
    QFETCH(int, fps);
    const QJsonObject info = probe(clip, {"-show_format", "-show_streams"});
    QStringList names;
    for (const QJsonValue& v : info.value("streams").toArray()) {
        const QJsonObject s = v.toObject();
        names << s.value("codec_name").toString();
        if (s.value("codec_type").toString() == QLatin1String("video")) {
            QCOMPARE(s.value("width").toInt(), 320);
            QCOMPARE(s.value("height").toInt(), 180);
            QCOMPARE(s.value("pix_fmt").toString(), pixels);
            // ffprobe gives the rate as a fraction in text, so 15 frames a second reads "15/1".
            QCOMPARE(s.value("avg_frame_rate").toString(), QStringLiteral("%1/1").arg(fps));
            // B-frames make the decoding order differ from the display order, which a player has
            // to cope with.
            QVERIFY(s.value("has_b_frames").toInt() > 0);
        } else {
            QCOMPARE(s.value("sample_rate").toString(), QStringLiteral("44100"));
            QCOMPARE(s.value("channels").toInt(), 2);
        }
    }
    // Names are joined in stream order, so "h264+aac" also demands that the video stream comes
    // first.
    QCOMPARE(names.join('+'), codecs);
    const double duration = info.value("format").toObject().value("duration").toString().toDouble();
    QVERIFY2(qAbs(duration - 8.0) < 0.1, qPrintable(QString::number(duration)));
}

void TestCloudClips::hlsStartsLate_data()
{
    QTest::addColumn<QString>("clip");
    QTest::newRow("av") << "hls/av/index.m3u8";
    QTest::newRow("video") << "hls/video/index.m3u8";
}

void TestCloudClips::hlsStartsLate()
{
    QFETCH(QString, clip);
    // The interval "%+#1" stops reading after one packet, so entry 0 is the first video packet.
    const QJsonObject info =
        probe(clip, {"-show_format", "-select_streams", "v", "-show_packets", "-read_intervals", "%+#1"});
    const double firstDts = info.value("packets").toArray().at(0).toObject().value("dts_time").toString().toDouble();
    QVERIFY2(qAbs(firstDts - 1.4) < 0.01, qPrintable(QString::number(firstDts)));
    const double start = info.value("format").toObject().value("start_time").toString().toDouble();
    // This is the time of display, which may lie a little after the first decoding time of 1.4 s
    // checked above.
    QVERIFY2(start >= 1.4 && start < 1.6, qPrintable(QString::number(start)));
    QFile playlist(QDir(clips()).filePath(clip));
    QVERIFY(playlist.open(QIODevice::ReadOnly));
    const QByteArray text = playlist.readAll();
    QCOMPARE(text.count(".ts\n"), 4);
    QVERIFY(text.contains("#EXT-X-ENDLIST"));
}

void TestCloudClips::blocksAreNotInterleaved()
{
    const QJsonObject info = probe(QStringLiteral("blocks.mp4"), {"-show_entries", "packet=stream_index,codec_type"});
    int run = 0, longest = 0, video = 0;
    for (const QJsonValue& v : info.value("packets").toArray()) {
        const bool isVideo = v.toObject().value("codec_type").toString() == QLatin1String("video");
        // Counts video packets in a row; a packet of another kind sets the run back to 0.
        run = isVideo ? run + 1 : 0;
        video += isVideo;
        longest = qMax(longest, run);
    }
    // 8 seconds at 30 frames a second make 240 packets. A run of 25 is then more than 0.8 s of
    // video without any sound between.
    QCOMPARE(video, 240);
    QVERIFY2(longest >= 25, qPrintable(QString::number(longest)));
}

OCL_TEST_CORE_MAIN(TestCloudClips)
#include "tst_cloudclips.moc"
