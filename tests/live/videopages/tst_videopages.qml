import QtQuick 2.15
import QtTest 1.15
import OCL.Enum 1.0
import InformationNotifier 1.0
import Component.VideoPage 1.0
import "qrc:/Component/VideoPage/elapsedTime.js" as ElapsedTime

// The video pages without cameras: the pager, the pan-tilt pad, the
// recording badge's text and the footer's menus.
Item {
    id: stage
    width: 1280
    height: 760

    Component {
        id: footerComponent
        FooterPanel {
            width: stage.width
            y: stage.height - height
        }
    }

    Component {
        id: padComponent
        PtzControlPannel {
            x: 100
            y: 100
        }
    }

    TestCase {
        id: testCase
        name: "VideoPageParts"
        when: windowShown

        function init() {
            TestSupport.captureWarnings()
        }

        function cleanup() {
            InformationNotifier.isLogin = false
            TestSupport.flushDeletes()
            compare(TestSupport.takeWarnings(), [])
        }

        // A click that is never taken for the second half of a double click.
        function click(item) {
            mouseMove(stage, 1, 1)
            mouseMove(item, item.width / 2, item.height / 2)
            wait(50)
            mouseClick(item)
        }

        function child(parentItem, name) {
            var found = findChild(parentItem, name)
            verify(found, name)
            return found
        }

        // Page buttons shown, their texts, the checked one.
        function pagerState(footer) {
            var texts = []
            var checked = ""
            for (var i = 1; i <= 3; ++i) {
                var b = child(footer, "pageButton" + i)
                if (!b.visible)
                    continue
                texts.push(b.buttonText)
                if (b.buttonChecked)
                    checked = b.buttonText
            }
            return { texts: texts, checked: checked }
        }

        function test_pager_data() {
            // tiles, layout, page; buttons, previous, next, count
            return [
                { tag: "25,1", tiles: 99, mode: 1, page: 1, buttons: ["1", "2", "3"], prev: false, next: true, count: 25 },
                { tag: "25,24", tiles: 99, mode: 1, page: 24, buttons: ["22", "23", "24"], prev: true, next: true, count: 25 },
                { tag: "25,25", tiles: 99, mode: 1, page: 25, buttons: ["25"], prev: true, next: false, count: 25 },
                { tag: "11,10", tiles: 99, mode: 2, page: 10, buttons: ["10", "11"], prev: true, next: true, count: 11 },
                { tag: "99,99", tiles: 99, mode: 0, page: 99, buttons: ["97", "98", "99"], prev: true, next: false, count: 99 },
                { tag: "99,5", tiles: 99, mode: 0, page: 5, buttons: ["4", "5", "6"], prev: true, next: true, count: 99 },
                { tag: "13,13", tiles: 13, mode: 0, page: 13, buttons: ["13"], prev: true, next: false, count: 13 },
                { tag: "4,4", tiles: 4, mode: 0, page: 4, buttons: ["4"], prev: true, next: false, count: 4 },
                { tag: "3,2", tiles: 9, mode: 1, page: 2, buttons: ["1", "2", "3"], prev: true, next: true, count: 3 },
                { tag: "2,2", tiles: 5, mode: 1, page: 2, buttons: ["1", "2"], prev: true, next: false, count: 2 },
                { tag: "1,1", tiles: 9, mode: 2, page: 1, buttons: ["1"], prev: false, next: false, count: 1 }
            ]
        }

        function test_pager(data) {
            var wall = VideoPages.makeWall(data.tiles)
            wall.switchPageIndex(data.mode)
            var footer = createTemporaryObject(footerComponent, stage, { videoModel: wall })
            verify(footer)
            // Bound: the pager shows the wall's page.
            compare(pagerState(footer).checked, "1")
            wall.switchToPage(data.page)
            var state = pagerState(footer)
            compare(state.texts, data.buttons)
            compare(state.checked, String(data.page))
            compare(child(footer, "previousPageButton").buttonEnable, data.prev)
            compare(child(footer, "nextPageButton").buttonEnable, data.next)
            compare(child(footer, "pageCountText").text, "共" + data.count + "页")

            // Clicks move the tiles shown.
            var perPage = [1, 4, 9][data.mode]
            if (data.next) {
                click(child(footer, "nextPageButton"))
                compare(wall.currentPage.pageIndex, data.page + 1)
                compare(pagerState(footer).checked, String(data.page + 1))
                compare(VideoPages.firstShown(wall), data.page * perPage + 1)
                click(child(footer, "previousPageButton"))
                compare(wall.currentPage.pageIndex, data.page)
            }
            if (data.prev) {
                var prevButton = child(footer, "previousPageButton")
                click(prevButton)
                compare(wall.currentPage.pageIndex, data.page - 1)
                compare(VideoPages.firstShown(wall), (data.page - 2) * perPage + 1)
            }
            // An unchecked page button goes to its page.
            var buttons = pagerState(footer).texts
            var target = buttons[buttons.length - 1]
            for (var i = 1; i <= 3; ++i) {
                var b = child(footer, "pageButton" + i)
                if (b.visible && b.buttonText === target && !b.buttonChecked) {
                    click(b)
                    compare(wall.currentPage.pageIndex, Number(target))
                }
            }
            wall.destroy()
        }

        function test_pad_data() {
            return [
                { tag: "up", x: 47, y: 5, direction: 1 },
                { tag: "left", x: 5, y: 47, direction: 0 },
                { tag: "right", x: 89, y: 47, direction: 2 },
                { tag: "down", x: 47, y: 89, direction: 3 },
                { tag: "up-left overlap", x: 30, y: 30, direction: -1 },
                { tag: "down-right overlap", x: 64, y: 64, direction: -1 }
            ]
        }

        function test_pad(data) {
            var pad = createTemporaryObject(padComponent, stage)
            var directions = []
            pad.clicked.connect(function(d) { directions.push(d) })
            var area = child(pad, "ptzPadArea")
            mousePress(area, data.x, data.y)
            compare(directions, data.direction === -1 ? [] : [data.direction])
            for (var d = 0; d < 4; ++d)
                compare(child(pad, "ptzPressed" + d).visible, d === data.direction, "pressed " + d)
            mouseRelease(area, data.x, data.y)
            for (var e = 0; e < 4; ++e)
                verify(!child(pad, "ptzPressed" + e).visible)
            click(child(pad, "ptzCloseButton"))
            compare(directions, data.direction === -1 ? [4] : [data.direction, 4])
        }

        function test_badgeText_data() {
            return [
                { tag: "1", s: 1, text: "00:01" },
                { tag: "90", s: 90, text: "01:30" },
                { tag: "1440", s: 1440, text: "24:00" },
                { tag: "3599", s: 3599, text: "59:59" },
                { tag: "3600", s: 3600, text: "1:00:00" },
                { tag: "90000", s: 90000, text: "25:00:00" }
            ]
        }

        function test_badgeText(data) {
            compare(ElapsedTime.badgeText(data.s), data.text)
        }

        function test_menus() {
            var wall = VideoPages.makeWall(99)
            var footer = createTemporaryObject(footerComponent, stage, { videoModel: wall, isOnLineWall: true })
            var layoutButton = child(footer, "layoutButton")
            var layoutMenu = child(footer, "layoutMenu")
            compare(child(layoutButton, "buttonLabel").text, "4画面")
            click(layoutButton)
            verify(layoutMenu.visible)
            // A release on the button or inside the menu leaves it open.
            var onButton = layoutButton.mapToItem(null, 5, 5)
            InformationNotifier.mouseReleaseEventChanged(Qt.point(onButton.x, onButton.y))
            verify(layoutMenu.visible)
            var inMenu = layoutMenu.mapToItem(null, 5, 5)
            InformationNotifier.mouseReleaseEventChanged(Qt.point(inMenu.x, inMenu.y))
            verify(layoutMenu.visible)
            // Outside both: closed.
            InformationNotifier.mouseReleaseEventChanged(Qt.point(2, 2))
            verify(!layoutMenu.visible)
            // A choice switches the layout.
            click(layoutButton)
            click(child(layoutMenu, "menuEntry2"))
            verify(!layoutMenu.visible)
            compare(wall.mode, 2)
            compare(child(layoutButton, "buttonLabel").text, "9画面")
            compare(child(footer, "pageCountText").text, "共11页")
            // Hiding the footer closes it.
            click(layoutButton)
            verify(layoutMenu.visible)
            footer.visible = false
            footer.visible = true
            verify(!layoutMenu.visible)

            // The account wall's sort button shows only while signed in;
            // signing out closes the menu.
            var sortButton = child(footer, "sortButton")
            verify(!sortButton.visible)
            InformationNotifier.isLogin = true
            verify(sortButton.visible)
            compare(child(sortButton, "buttonLabel").text, "顺序排序")
            click(sortButton)
            verify(child(footer, "sortMenu").visible)
            click(child(child(footer, "sortMenu"), "menuEntry1"))
            compare(child(sortButton, "buttonLabel").text, "上次排序")
            click(layoutButton)
            verify(layoutMenu.visible)
            InformationNotifier.isLogin = false
            verify(!layoutMenu.visible)

            // No selected tile: the tile controls call nothing and warn not.
            for (var name of ["playButton", "soundButton", "snapshotButton", "recordButton"])
                click(child(footer, name))
            verify(!child(footer, "clarityButton").visible)
            verify(!child(footer, "talkButton").visible)
            verify(!child(footer, "panTiltButton").visible)
            wall.destroy()
        }

        function test_lanWallSortAlwaysShown() {
            var wall = VideoPages.makeWall(4)
            var footer = createTemporaryObject(footerComponent, stage, { videoModel: wall, isOnLineWall: false })
            verify(child(footer, "sortButton").visible)
            wall.destroy()
        }

        function test_noWall() {
            var footer = createTemporaryObject(footerComponent, stage, { videoModel: null })
            click(child(footer, "fullScreenButton"))
            click(child(footer, "nextPageButton"))
            compare(child(footer, "pageCountText").text, "共0页")
        }
    }
}
