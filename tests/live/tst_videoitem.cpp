// The frame hand-off: render task, the item's queue of waiting frames, its
// provider, and the snapshot image provider.
#include "ocltestmain.h"

#include <QAbstractVideoSurface>
#include <QImage>
#include <QVideoSurfaceFormat>
#include <algorithm>

#include "live/display/capturescreen.h"
#include "live/display/rendertask.h"
#include "live/display/videoitem.h"
#include "live/display/yuvprovider.h"
#include "shell/configuremanager.h"

namespace {
// Records what the provider hands over; no GL involved.
class RecordingSurface : public QAbstractVideoSurface
{
public:
    // Grows with every present call, blanks included, so tests clear it before the part they
    // measure.
    QList<QVideoFrame> presented;
    QList<QVideoFrame::PixelFormat> supportedPixelFormats(QAbstractVideoBuffer::HandleType) const override
    {
        // With a single format on offer, the provider has to deliver planar YUV 4:2:0.
        return {QVideoFrame::Format_YUV420P};
    }
    bool present(const QVideoFrame& frame) override
    {
        // QVideoFrame is explicitly shared, so the list keeps a reference to the same buffer and
        // not a copy of the pixels.
        presented.append(frame);
        return true;
    }
    // Frame numbers of the presented frames (their width / 2); 0 for a blank.
    QList<int> numbers() const
    {
        QList<int> n;
        for (const QVideoFrame& f : presented)
            n << (f.isValid() ? f.width() / 2 : 0);
        return n;
    }
};

// Frame n is a 2n x 2 picture, so its width tells it apart.
VideoInformation frame(int n)
{
    // Width and height stay even, as 4:2:0 chroma is halved in both directions. For n = 3 the
    // picture is 6 x 2 and takes 6 * 2 * 3 / 2 = 18 bytes: 12 luma and 3 for each chroma plane,
    // all of value 3.
    VideoInformation f;
    f.width = 2 * n;
    f.height = 2;
    f.data = QByteArray(f.width * f.height * 3 / 2, char(n));
    return f;
}

// Numbers of the frames still queued, oldest first, using the same width / 2 rule as the surface.
QList<int> waiting(const VideoItem& item)
{
    QList<int> n;
    for (const VideoInformation& f : item.waitingFrameList())
        n << f.width / 2;
    return n;
}
}

class TestVideoItem : public QObject
{
    Q_OBJECT
private slots:
    // Six frames fit without loss. The seventh costs frame 3, and by the tenth frames 3 to 6 are
    // gone: the two oldest and the four newest stay, so the picture catches up without losing its
    // place in the order.
    void queueThinning_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<int>>("kept");
        QTest::newRow("6") << 6 << QList<int>({1, 2, 3, 4, 5, 6});
        QTest::newRow("7") << 7 << QList<int>({1, 2, 4, 5, 6, 7});
        QTest::newRow("10") << 10 << QList<int>({1, 2, 7, 8, 9, 10});
    }

    void queueThinning()
    {
        QFETCH(int, count);
        QFETCH(QList<int>, kept);
        RenderTask task;
        task.initTask();
        VideoItem item;
        RecordingSurface surface;
        static_cast<YuvProvider*>(item.yuvProvider())->setVideoSurface(&surface);
        item.setTask(&task);
        for (int i = 1; i <= count; ++i) {
            VideoInformation f = frame(i);
            task.doTask(&f);
        }
        // This delivers posted events without running the event loop, so the item's timer cannot
        // fire and drain the queue before it is compared.
        QCoreApplication::sendPostedEvents(); // the queued hand-over, before any tick
        QCOMPARE(waiting(item), kept);
        QVERIFY(item.isTimerRunning());
        // Drops what was presented during set-up, so that the list holds just the ticks' output.
        surface.presented.clear();
        for (int i = 0; i < kept.size(); ++i)
            item.tick();
        QCOMPARE(surface.numbers(), kept);
        // Each presented frame carries the frame's bytes as I420.
        QVideoFrame last = surface.presented.last();
        // The pixel pointer and byte count are valid only while the frame is mapped.
        QVERIFY(last.map(QAbstractVideoBuffer::ReadOnly));
        QCOMPARE(last.pixelFormat(), QVideoFrame::Format_YUV420P);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(last.bits()), last.mappedBytes()), frame(kept.last()).data);
        last.unmap();
        item.tick(); // an empty queue stops the timer
        QVERIFY(!item.isTimerRunning());
    }

    void shortFrameIsNotShown()
    {
        RenderTask task;
        VideoItem item;
        RecordingSurface surface;
        static_cast<YuvProvider*>(item.yuvProvider())->setVideoSurface(&surface);
        item.setTask(&task);
        // One byte short: 17 instead of the 18 that a 6 x 2 picture needs.
        VideoInformation cut = frame(3);
        cut.data.chop(1);
        item.updateVideoData(cut);
        item.updateVideoData(frame(4));
        surface.presented.clear();
        // Two ticks for two updates, so the result is the same whether the short frame is refused
        // on arrival or skipped when its turn comes.
        item.tick();
        item.tick();
        QCOMPARE(surface.numbers(), QList<int>({4}));
    }

    // The shown frame shares the frame's bytes; a surface that writes into it
    // changes a copy of its own, not what the sender handed over.
    void shownFrameWritesToACopy()
    {
        RenderTask task;
        VideoItem item;
        RecordingSurface surface;
        static_cast<YuvProvider*>(item.yuvProvider())->setVideoSurface(&surface);
        item.setTask(&task);
        const VideoInformation sent = frame(5);
        item.updateVideoData(sent);
        item.tick();
        // The list was not cleared here, so the blank presented ahead of the picture counts as the
        // leading 0.
        QCOMPARE(surface.numbers(), QList<int>({0, 5}));
        QVideoFrame shown = surface.presented.last();
        QVERIFY(shown.map(QAbstractVideoBuffer::ReadWrite));
        QCOMPARE(shown.mappedBytes(), sent.data.size());
        // Rows are packed without padding: frame 5 is 10 pixels wide, and its 10 x 2 picture maps
        // to 30 bytes.
        QCOMPARE(shown.bytesPerLine(0), 10);
        std::fill_n(shown.bits(), shown.mappedBytes(), uchar(99));
        shown.unmap();
        // Compared with a freshly built frame 5, since comparing with the written frame could not
        // tell which side changed.
        QCOMPARE(sent.data, frame(5).data);
        // Mapping again proves that the write did reach the shown frame and was not simply lost.
        QVERIFY(shown.map(QAbstractVideoBuffer::ReadOnly));
        QCOMPARE(int(shown.bits()[0]), 99);
        shown.unmap();
    }

    // An empty frame blanks the surface at once, without a tick, and stops the timer, but leaves
    // waiting frames alone. The next real frame restarts the timer, and the oldest waiting frame
    // is shown first: 1, not 3.
    void emptyFrameBlanksAndKeepsQueue()
    {
        RenderTask task;
        VideoItem item;
        RecordingSurface surface;
        static_cast<YuvProvider*>(item.yuvProvider())->setVideoSurface(&surface);
        item.setTask(&task);
        item.updateVideoData(frame(1));
        item.updateVideoData(frame(2));
        surface.presented.clear();
        VideoInformation empty;
        empty.reset();
        item.updateVideoData(empty);
        QVERIFY(!item.isTimerRunning());
        QCOMPARE(surface.numbers(), QList<int>({0}));
        QCOMPARE(waiting(item), QList<int>({1, 2}));
        item.updateVideoData(frame(3));
        QVERIFY(item.isTimerRunning());
        item.tick();
        QCOMPARE(surface.numbers(), QList<int>({0, 1}));
    }

    // Unlike an empty frame, removing the task also discards the waiting frames, besides blanking
    // the surface and stopping the timer.
    void nullTaskEmptiesQueue()
    {
        RenderTask task;
        VideoItem item;
        RecordingSurface surface;
        static_cast<YuvProvider*>(item.yuvProvider())->setVideoSurface(&surface);
        QSignalSpy changed(&item, &VideoItem::taskChanged);
        item.setTask(&task);
        item.updateVideoData(frame(1));
        item.updateVideoData(frame(2));
        surface.presented.clear();
        item.setTask(nullptr);
        // One change for setting the task and one for clearing it; the spy was attached before
        // both.
        QCOMPARE(changed.count(), 2);
        QVERIFY(!item.task());
        QVERIFY(waiting(item).isEmpty());
        QVERIFY(!item.isTimerRunning());
        QCOMPARE(surface.numbers(), QList<int>({0}));
        // Anything but a render task counts as none.
        Task other;
        item.setTask(&other);
        QVERIFY(!item.task());
    }

    void stoppedRenderTaskDropsFrames()
    {
        RenderTask task;
        task.initTask();
        // The spy listens to the render task directly, so no item or queue takes part.
        QSignalSpy out(&task, &RenderTask::signalUpdateVideoData);
        VideoInformation f = frame(1);
        task.doTask(&f);
        task.stopTask(nullptr);
        task.doTask(&f);
        task.doTask(&f);
        task.continueTask(nullptr);
        task.doTask(&f);
        // frame, blank (stop), blank (continue), frame
        QCOMPARE(out.count(), 4);
        QList<int> sizes;
        for (const QList<QVariant>& args : out)
            sizes << args.at(0).value<VideoInformation>().data.size();
        // Frame 1 has 2 * 2 * 3 / 2 = 6 bytes, so the sizes read 6, 0, 0, 6. The two frames sent
        // between stop and continue leave no trace, not even a blank.
        QCOMPARE(sizes, QList<int>({f.data.size(), 0, 0, f.data.size()}));
    }

    void captureScreenProvider()
    {
        QTemporaryDir dir;
        const QString pictures = dir.filePath("shots"); // no trailing "/"
        QDir().mkpath(pictures);
        QImage picture(64, 36, QImage::Format_RGB32);
        picture.fill(Qt::green);
        QVERIFY(picture.save(QDir(pictures).filePath("2024-01-02-03-04-05.png")));
        // Placed one level above the picture folder, so that "../x.png" names a file that exists.
        // Its refusal then comes from the id and not from a missing file.
        QVERIFY(picture.save(dir.filePath("x.png")));
        QFile ini(dir.filePath("oclTools.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[Media]\npicturePath=" + pictures.toUtf8() + "\n");
        // Closing flushes the text to disk before the configuration is read from it.
        ini.close();
        ConfigureManager::instance()->loadConfigureFile(ini.fileName());

        CaptureScreen provider;
        QSize size;
        QImage image = provider.requestImage("2024-01-02-03-04-05.png", &size, QSize(20, 20));
        // The requested size is met exactly, without keeping the aspect ratio, while the size
        // argument reports the stored 64 x 36.
        QCOMPARE(image.size(), QSize(20, 20));
        QCOMPARE(size, QSize(64, 36));
        // A default QSize is invalid and means no scaling.
        image = provider.requestImage("2024-01-02-03-04-05.png", &size, QSize());
        QCOMPARE(image.size(), QSize(64, 36));
        for (const char* id : {"missing.png", "../x.png", "..", "sub/x.png", "..\\x.png", ""}) {
            QVERIFY2(provider.requestImage(QString::fromLatin1(id), &size, QSize(20, 20)).isNull(), id);
            // The size still holds 64 x 36 from the last good request, so the first refusal has to
            // overwrite it.
            QVERIFY(!size.isValid());
        }
    }
};

OCL_TEST_MAIN(TestVideoItem)
#include "tst_videoitem.moc"
