// The cloud player's pictures on a real window: the play item's VideoItem
// shows the clip; the window is kept as a picture.
#include <QDir>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickView>

#include "app/qmlregistration.h"
#include "cloudplayerfixture.h"
#include "live/display/videoitem.h"

using namespace cloudplayer;

namespace {
// Puts a VideoItem in a real window, plays a clip and grabs the window to see whether the pictures
// got there. The item takes them from the task in the rig's spy, and the VideoOutput takes them
// from the item's yuvProvider. The QML types must be registered before the component is created,
// and the window must be exposed before it is grabbed.
const char* kItemQml = "import QtQuick 2.15\nimport QtMultimedia 5.15\nimport VideoItem 1.0\n"
                       "Rectangle { color: \"#202020\"\n"
                       "  VideoItem { id: item; objectName: \"item\"; anchors.fill: parent\n"
                       "    VideoOutput { anchors.fill: parent; source: item.yuvProvider;"
                       " fillMode: VideoOutput.Stretch } } }";
} // namespace

class TestCloudStorePlayTaskRender : public QObject
{
    Q_OBJECT
    CloudFixture m_cloud;

private slots:
    // A skip here skips the whole class, so without a display nothing fails.
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs the test X server");
        registerOclQmlTypes();
        QVERIFY(startCloud(m_cloud));
    }

    void playingPicture()
    {
        QQuickView view;
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        auto* component = new QQmlComponent(view.engine(), &view);
        component->setData(kItemQml, QUrl());
        auto* root = qobject_cast<QQuickItem*>(component->create());
        // create() returns null when the QML has an error, and the component then holds the
        // reason.
        QVERIFY2(root, qPrintable(component->errorString()));
        view.setContent(QUrl(), component, root);
        view.resize(640, 360);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto* item = root->findChild<VideoItem*>(QStringLiteral("item"));
        QVERIFY(item);

        PlayerRig rig;
        // Connected before play(), so the item is there from the first picture on.
        item->setTask(&rig.spy.task);
        rig.play(m_cloud.mediaUrl(QStringLiteral("av.mp4")));
        QVERIFY(rig.waitForStamps(30));
        // A stamp shows that the picture reached the rig, not yet the screen; this leaves the
        // window time to draw.
        QTest::qWait(300);
        const QImage shot = view.grabWindow();
        QDir dir(QString::fromUtf8(qgetenv("OCL_BINARY_DIR")));
        // save() does not create missing folders.
        dir.mkpath(QStringLiteral("qml-shots"));
        QVERIFY(shot.save(dir.filePath(QStringLiteral("qml-shots/cloudplayer-playing.png"))));
        // The clip's picture, not the background, fills the window.
        const QColor centre = shot.pixelColor(shot.width() / 2, shot.height() / 2);
        // The colour is the Rectangle's own in the QML above; change both together.
        QVERIFY2(centre != QColor(0x20, 0x20, 0x20), qPrintable(centre.name()));
        int distinct = 0;
        QSet<QRgb> seen;
        // A grid of every 16th pixel, 40 x 23 points for a 640 x 360 grab, is enough to tell a
        // picture from a flat fill. The counter goes up only for a colour not seen before.
        for (int y = 0; y < shot.height(); y += 16)
            for (int x = 0; x < shot.width(); x += 16)
                if (!seen.contains(shot.pixel(x, y)) && ++distinct)
                    seen.insert(shot.pixel(x, y));
        QVERIFY2(distinct > 4, qPrintable(QString::number(distinct)));
        // The rig is declared after the view and so is destroyed first; the item must let go of
        // its task before that.
        item->setTask(nullptr);
    }
};

OCL_TEST_MAIN(TestCloudStorePlayTaskRender)
#include "tst_cloudstoreplaytaskrender.moc"
