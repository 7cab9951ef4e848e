// The demo client's clicker on a real QML page in a widget and a modal QML
// window: it finds an item by objectName among the visible, enabled items
// only, takes none behind a modal window, and its press and release reach
// the item as a user's click does; a double click reaches a page and a
// window as a user's does, and a click at a point is hovered there first.
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include "democlicker.h"
#include "ocltestmain.h"

namespace {
const char kPage[] = R"(
import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15
Item {
    width: 400; height: 300
    property int clicks: 0
    property int hiddenClicks: 0
    property int dialogClicks: 0
    property int doubleClicks: 0
    property int dialogDoubleClicks: 0
    property real hoverX: -1
    property real clickX: -1
    property alias dialog: dialog
    Item {
        visible: false
        Button { objectName: "addDeviceButton"; onClicked: hiddenClicks++ }
    }
    Button { objectName: "addDeviceButton"; x: 150; y: 120; text: "添加设备"; onClicked: clicks++ }
    Button { objectName: "refreshButton"; x: 10; y: 10; enabled: false }
    MouseArea { objectName: "thumbnail"; x: 10; y: 200; width: 60; height: 40; onDoubleClicked: doubleClicks++ }
    MouseArea {
        objectName: "line"; x: 100; y: 250; width: 200; height: 30
        hoverEnabled: true
        onEntered: if (!pressed) hoverX = mouseX
        onClicked: clickX = mouse.x
    }
    Window {
        id: dialog
        objectName: "dialogWindow"
        modality: Qt.ApplicationModal
        width: 200; height: 150
        Button { objectName: "searchButton"; x: 40; y: 50; onClicked: dialogClicks++ }
        MouseArea {
            objectName: "dialogThumbnail"; x: 10; y: 100; width: 60; height: 40
            onDoubleClicked: dialogDoubleClicks++
        }
    }
}
)";
} // namespace

class TestDemoClicker : public QObject
{
    Q_OBJECT
private slots:
    void findsAndClicksLikeAUser()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("page.qml")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kPage);
        file.close();
        QQuickWidget widget;
        widget.setResizeMode(QQuickWidget::SizeRootObjectToView);
        widget.setSource(QUrl::fromLocalFile(file.fileName()));
        QVERIFY2(widget.status() == QQuickWidget::Ready, qPrintable(widget.errors().value(0).toString()));
        widget.resize(400, 300);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        QObject* root = widget.rootObject();
        DemoClicker clicker(QStringLiteral("lan-search"), &widget, nullptr);

        // The shown one of two namesakes; nothing disabled or in a hidden window.
        QQuickItem* add = clicker.clickableItem(QStringLiteral("addDeviceButton"));
        QVERIFY(add);
        QCOMPARE(add->x(), 150.0);
        QVERIFY(!clicker.clickableItem(QStringLiteral("refreshButton")));
        QVERIFY(!clicker.clickableItem(QStringLiteral("searchButton")));
        clicker.click(add);
        QTRY_COMPARE(root->property("clicks").toInt(), 1);
        QCOMPARE(root->property("hiddenClicks").toInt(), 0);

        // A modal dialog takes the clicks; the page behind it none.
        auto* dialog = qobject_cast<QQuickWindow*>(root->property("dialog").value<QObject*>());
        QVERIFY(dialog);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QTRY_VERIFY(clicker.clickableItem(QStringLiteral("searchButton")));
        QVERIFY(!clicker.clickableItem(QStringLiteral("addDeviceButton")));
        clicker.click(clicker.clickableItem(QStringLiteral("searchButton")));
        QTRY_COMPARE(root->property("dialogClicks").toInt(), 1);
        QCOMPARE(root->property("clicks").toInt(), 1);
        clicker.doubleClick(clicker.clickableItem(QStringLiteral("dialogThumbnail")));
        QTRY_COMPARE(root->property("dialogDoubleClicks").toInt(), 1);
        dialog->hide();
        QTRY_VERIFY(clicker.clickableItem(QStringLiteral("addDeviceButton")));

        // A double click on the page; a click at a point, hovered there before the press.
        clicker.doubleClick(clicker.clickableItem(QStringLiteral("thumbnail")));
        QTRY_COMPARE(root->property("doubleClicks").toInt(), 1);
        clicker.click(clicker.clickableItem(QStringLiteral("line")), QPointF(37, 5));
        QTRY_COMPARE(root->property("clickX").toReal(), 37.0);
        QCOMPARE(root->property("hoverX").toReal(), 37.0);
        QCOMPARE(root->property("doubleClicks").toInt(), 1);
    }
};

OCL_TEST_MAIN(TestDemoClicker)
#include "tst_democlicker.moc"
