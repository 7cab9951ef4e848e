import QtQuick 2.15
import QtQuick.Window 2.15
import QtTest 1.15
import OCL.Enum 1.0
import ConfigureManager 1.0
import InformationNotifier 1.0
import ScreenTools 1.0
import Component.Login 1.0

// The sign-in page of the own-account windows against the simulator.
Item {
    id: stage
    width: 400
    height: 300

    Component {
        id: mainPageComponent
        LoginMainPage {}
    }

    TestCase {
        id: testCase
        name: "LoginPage"
        when: windowShown

        property var main: null
        readonly property var page: main ? main.theloginPageItem : null

        function init() {
            TestSupport.captureWarnings()
            verify(Sim.reset())
            main = createTemporaryObject(mainPageComponent, stage)
            verify(main)
        }

        function cleanup() {
            main = null
            TestSupport.flushDeletes()
            verify(!Sim.anyFlagged())
            compare(TestSupport.takeWarnings(), [])
        }

        function child(parentItem, name) {
            var found = findChild(parentItem, name)
            verify(found, name)
            return found
        }

        function showPage() {
            main.currentIndex = -1
            main.currentIndex = 0
            tryCompare(page, "visible", true)
            verify(TestSupport.waitExposed(page))
            verify(TestSupport.waitForFrame(page))
        }

        function test_showsEmptyPage() {
            showPage()
            var button = child(page.contentItem, "submitButton")
            compare(button.isEnable, false)
            compare(button.buttonText, "登 录")
            compare(child(page.contentItem, "resultLine").visible, false)
            compare(child(page.contentItem, "rememberBox").checked, false)
            verify(TestSupport.saveWindowImage(page, "loginpage-empty") !== "")
            compare(Sim.requestCount(), 0)
        }
    }
}
