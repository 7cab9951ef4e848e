// A VideoItem with its VideoOutput on a real window: the grey background,
// then frames handed to the render task from a worker thread, and a camera's
// live picture.
#include "ocltestmain.h"

#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickView>
#include <QtConcurrent>

#include "app/qmlregistration.h"
#include "framestamp.h"
#include "live/display/rendertask.h"
#include "live/display/videoitem.h"
#include "live/session/decodetask.h"
#include "sessionfixture.h"

namespace {
// A solid red 160 x 90 picture in I420.
VideoInformation redFrame()
{
    VideoInformation f;
    f.width = 160;
    f.height = 90;
    const int luma = f.width * f.height;
    // I420 puts the full luma plane first, then U and V at a quarter of its size each: 14400 +
    // 3600 + 3600 = 21600 bytes for 160 x 90. The values 81, 90 and 240 are red in limited-range
    // BT.601.
    f.data = QByteArray(luma, char(81)) + QByteArray(luma / 4, char(90)) + QByteArray(luma / 4, char(240));
    return f;
}

// Reads the middle pixel of a fresh grab. The position comes from the grab's own size, so it also
// holds when the screen scales the window.
QColor centre(QQuickView& view)
{
    const QImage shot = view.grabWindow();
    return shot.pixelColor(shot.width() / 2, shot.height() / 2);
}

// showItem() finds the VideoItem by its objectName. Stretch leaves no borders around the picture.
const char* kItemQml = "import QtQuick 2.15\nimport QtMultimedia 5.15\nimport VideoItem 1.0\n"
                       "Item { VideoItem { id: item; objectName: \"item\"; anchors.fill: parent\n"
                       "    VideoOutput { anchors.fill: parent; source: item.yuvProvider;"
                       " fillMode: VideoOutput.Stretch } } }";

// A window of the given size filled by a VideoItem with its VideoOutput.
VideoItem* showItem(QQuickView& view, QSize size)
{
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    auto* component = new QQmlComponent(view.engine(), &view); // the view keeps using it
    component->setData(kItemQml, QUrl());
    QQuickItem* root = qobject_cast<QQuickItem*>(component->create());
    // Null on a QML error and also when the root is no item; the tests check the returned pointer
    // with QVERIFY.
    if (!root) {
        qWarning() << component->errorString();
        return nullptr;
    }
    view.setContent(QUrl(), component, root);
    view.resize(size);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        return nullptr;
    return root->findChild<VideoItem*>("item");
}

// The frame stamp of a grab shown at the picture's own size.
FrameStamp::Value stampOf(const QImage& shot)
{
    const QImage grey = shot.convertToFormat(QImage::Format_Grayscale8);
    QByteArray luma;
    // QImage pads scan lines to four bytes. Taking only width() bytes of each packs the rows, so
    // the width can serve as the stride below.
    for (int y = 0; y < grey.height(); ++y)
        luma.append(reinterpret_cast<const char*>(grey.constScanLine(y)), grey.width());
    return FrameStamp::read(reinterpret_cast<const uint8_t*>(luma.constData()), grey.width(), grey.width(),
                            grey.height());
}
}

class TestVideoRender : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs the test X server");
        registerOclQmlTypes();
    }

    void framesReachTheScreen()
    {
        QQuickView view;
        VideoItem* item = showItem(view, QSize(320, 180));
        QVERIFY(item);

        // No task is set yet, so this is the item without a picture. The macro grabs again until
        // the colour appears or its time runs out.
        QTRY_COMPARE(centre(view), QColor("#666666"));

        RenderTask task;
        task.initTask();
        item->setTask(&task);
        std::atomic<bool> stop{false};
        QFuture<void> producer = QtConcurrent::run([&] {
            const VideoInformation f = redFrame();
            while (!stop) {
                // doTask() takes a non-const pointer, so each pass hands over its own copy and f
                // stays as built.
                VideoInformation copy = f;
                task.doTask(&copy);
                QThread::msleep(30);
            }
        });
        bool red = false;
        for (int i = 0; i < 100 && !red; ++i) {
            QTest::qWait(50);
            const QColor c = centre(view);
            // Limits instead of an exact colour leave room for rounding in the YUV to RGB
            // conversion.
            red = c.red() > 200 && c.green() < 70 && c.blue() < 70;
        }
        const QImage shot = view.grabWindow();
        shot.save(QDir(QString::fromUtf8(qgetenv("OCL_BINARY_DIR"))).filePath("videorender.png"));
        // The worker uses task and stop by reference. It has to end before QVERIFY2, which returns
        // on failure and would destroy both while the loop still runs.
        stop = true;
        producer.waitForFinished();
        QVERIFY2(red, qPrintable(centre(view).name()));
        // task is declared after view and dies first, so the item must let go of it here.
        item->setTask(nullptr);
    }

    void cameraPictureOnScreen()
    {
        using namespace livesession;
        const QString uid = QStringLiteral("RENDER-CAM");
        ocltest::CameraSimFixture fixture;
        QVERIFY(fixture.start({camera(uid, 1, 2)}));

        QQuickView view;
        // stampOf() needs unscaled pixels, so the window has to keep the size of the camera's
        // picture.
        VideoItem* item = showItem(view, QSize(640, 360));
        QVERIFY(item);

        RenderTask task;
        task.initTask();
        item->setTask(&task);
        {
            // The inner scope ends the session while its render task still exists.
            Session session(uid, 0);
            session.task()->setRenderTask(0, &task);
            session.start();
            QVERIFY(session.waitShown());
            FrameStamp::Value stamp;
            QImage shot;
            for (int i = 0; i < 100 && !stamp.valid; ++i) {
                QTest::qWait(50);
                shot = view.grabWindow();
                stamp = stampOf(shot);
            }
            shot.save(QDir(QString::fromUtf8(qgetenv("OCL_BINARY_DIR"))).filePath("videorender-camera.png"));
            // The camera's own frame number is on the screen, and it moves on.
            QVERIFY(stamp.valid);
            QCOMPARE(stamp.lens, 0);
            // The expression is evaluated anew on each try, so every try grabs the window again; a
            // frozen picture would keep its number and time out.
            QTRY_VERIFY_WITH_TIMEOUT(stampOf(view.grabWindow()).number > stamp.number, 3000);
        }
        item->setTask(nullptr);
    }
};

OCL_TEST_MAIN(TestVideoRender)
#include "tst_videorender.moc"
