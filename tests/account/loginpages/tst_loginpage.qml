import QtQuick 2.15
import QtQuick.Window 2.15
import QtTest 1.15
import OCL.Enum 1.0
import ConfigureManager 1.0
import InformationNotifier 1.0
import ScreenTools 1.0
import Component.Login 1.0

// The sign-in page of the own-account windows against the simulator's
// own-account routes, with the real LoginObj: the remembered sign-in, the
// results of a sign-in, the waiting button, the account field's filter and
// the notice other pages leave.
Item {
    id: stage
    width: 400
    height: 300

    readonly property string loginPath: "/v3/am/pcLogin"
    readonly property string ownPhone: "13800001111"
    readonly property string ownEmail: "own@example.com"
    readonly property string ownPassword: "abcd1234"

    Component {
        id: mainPageComponent
        LoginMainPage {}
    }

    // Fires inside a waiting request and records what the page shows then.
    Timer {
        id: duringWait
        property var seen: null
        property var action: null
        interval: 300
        onTriggered: {
            var button = testCase.findChild(testCase.page.contentItem, "submitButton")
            seen = { buttonText: button.buttonText, requests: Sim.bodies(stage.loginPath).length }
            if (action)
                action()
        }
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
            duringWait.seen = null
            duringWait.action = null
            main = createTemporaryObject(mainPageComponent, stage)
            verify(main)
        }

        function cleanup() {
            duringWait.stop()
            main = null
            TestSupport.flushDeletes()
            verify(!Sim.anyFlagged())
            compare(TestSupport.takeWarnings(), [])
        }

        function child(name) {
            var found = findChild(page.contentItem, name)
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

        // As the main window asks for a sign-in.
        function requestSignIn() {
            main.currentIndex = -1
            main.currentIndex = 0
            page.autoLogin()
        }

        function click(item) {
            mouseMove(item, item.width / 2, item.height / 2)
            mouseClick(item)
        }

        // Types both fields (empty texts are left out).
        function typeSignIn(account, password) {
            showPage()
            if (account !== "")
                TestSupport.typeInto(child("accountField").editTextField, account)
            if (password !== "")
                TestSupport.typeInto(child("passwordField").editTextField, password)
            compare(child("accountField").editText, account)
            compare(child("passwordField").editText, password)
        }

        function test_emptyPage() {
            showPage()
            compare(child("submitButton").isEnable, false)
            compare(child("submitButton").buttonText, "登 录")
            compare(child("resultLine").visible, false)
            compare(child("rememberBox").checked, false)
            compare(child("passwordField").editTextField.echoMode, TextInput.Password)
            compare(child("noticeText").visible, false)
            verify(TestSupport.saveWindowImage(page, "loginpage-empty") !== "")

            // One field is not enough; nothing is sent without both.
            typeSignIn(stage.ownPhone, "")
            compare(child("submitButton").isEnable, false)
            click(child("submitButton"))
            compare(child("resultLine").visible, false)
            compare(Sim.requestCount(), 0)
        }

        // The remembered sign-in at the first request of a run: one request
        // 100 ms after showing, with the password up to its zero fill.
        function test_autoSignIn() {
            Sim.remember(stage.ownPhone, stage.ownPassword, true)
            compare(ConfigureManager.isFirstLogin, true)
            compare(Sim.rememberedPasswordBytes(), 16)
            requestSignIn()
            compare(child("accountField").editText, stage.ownPhone)
            compare(child("passwordField").editText, stage.ownPassword)
            compare(child("rememberBox").checked, true)
            compare(child("submitButton").isEnable, true)
            compare(Sim.bodies(stage.loginPath).length, 0)

            tryCompare(InformationNotifier, "isLogin", true, 5000)
            var bodies = Sim.bodies(stage.loginPath)
            compare(bodies.length, 1)
            compare(bodies[0].phone_no, stage.ownPhone)
            compare(bodies[0].login_mode, 0)
            compare(bodies[0].password, stage.ownPassword)
            var raw = Sim.rawBodies(stage.loginPath)[0]
            verify(raw.indexOf("\\u0000") < 0)
            verify(raw.indexOf("\u0000") < 0)
            compare(page.visible, false)
            compare(ConfigureManager.isFirstLogin, false)
            compare(main.currentIndex, 0)
            compare(Sim.token(), "tok-own-5e21")

            // The next request only fills the fields.
            InformationNotifier.isLogin = false
            requestSignIn()
            tryCompare(page, "visible", true)
            compare(child("accountField").editText, stage.ownPhone)
            wait(400)
            compare(Sim.bodies(stage.loginPath).length, 1)
            compare(InformationNotifier.isLogin, false)
        }

        // A second request while the first sign-in still waits for its
        // answer fills the fields and sends nothing.
        function test_secondRequestDuringDelayedAutoSignIn() {
            Sim.remember(stage.ownPhone, stage.ownPassword, true)
            Sim.setDelay(stage.loginPath, 1000)
            var second = null
            duringWait.action = function() {
                testCase.requestSignIn()
                second = { account: testCase.child("accountField").editText, requests: Sim.bodies(stage.loginPath).length }
            }
            requestSignIn()
            duringWait.start()
            tryCompare(InformationNotifier, "isLogin", true, 5000)
            verify(duringWait.seen)
            compare(duringWait.seen.buttonText, "登录中...")
            compare(duringWait.seen.requests, 1)
            verify(second)
            compare(second.account, stage.ownPhone)
            wait(400)
            compare(Sim.bodies(stage.loginPath).length, 1)
        }

        function test_autoSignInSendsNothing_data() {
            return [
                { tag: "remember off", account: "13800001111", password: "abcd1234", remember: false, filled: false },
                { tag: "empty remembered fields", account: "", password: "", remember: true, filled: true },
            ]
        }

        function test_autoSignInSendsNothing(data) {
            Sim.remember(data.account, data.password, data.remember)
            requestSignIn()
            tryCompare(page, "visible", true)
            verify(TestSupport.waitExposed(page))
            compare(child("rememberBox").checked, data.filled)
            compare(child("accountField").editText, data.filled ? data.account : "")
            compare(child("passwordField").editText, data.filled ? data.password : "")
            wait(400)
            compare(Sim.requestCount(), 0)
            compare(child("resultLine").visible, false)
            compare(InformationNotifier.isLogin, false)
            if (data.remember)
                compare(ConfigureManager.isFirstLogin, false)
        }

        // Signed in by hand: the account kind picks the body's key and mode.
        function test_signIn_data() {
            return [
                { tag: "phone", account: "13800001111", key: "phone_no", mode: 0 },
                { tag: "e-mail", account: "own@example.com", key: "email", mode: 1 },
            ]
        }

        function test_signIn(data) {
            typeSignIn(data.account, stage.ownPassword)
            click(child("submitButton"))
            compare(InformationNotifier.isLogin, true)
            compare(page.visible, false)
            compare(ConfigureManager.isFirstLogin, false)
            compare(ConfigureManager.isRemberPassWd, false)
            var bodies = Sim.bodies(stage.loginPath)
            compare(bodies.length, 1)
            compare(bodies[0][data.key], data.account)
            compare(bodies[0].login_mode, data.mode)
            compare(bodies[0].password, stage.ownPassword)
        }

        // Each outcome of a sign-in as the result line says it; typing in a
        // field hides the line again.
        function test_signInResult_data() {
            return [
                { tag: "empty account", reply: { code: "E_006_001" }, text: "手机号或邮箱为空!" },
                { tag: "phone error", reply: { code: "E_006_002" }, text: "手机号码错误" },
                { tag: "mail error", reply: { code: "E_006_003" }, text: "邮箱错误" },
                { tag: "wrong password", password: "wrong9999", text: "账号或密码错误!" },
                { tag: "unknown account", account: "13900002222", text: "账号或密码错误!" },
                { tag: "locked", locked: true, text: "账号被锁定!" },
                { tag: "system error", reply: { code: "E_000_002" }, text: "连接服务器失败" },
                { tag: "other code", reply: { code: "E_123_456" }, text: "登录失败" },
                { tag: "numeric code", reply: { code: 5 }, text: "登录失败" },
                { tag: "no code", reply: { noCode: true }, text: "登录失败" },
                { tag: "success without token", reply: { ok: { user_id: "5151" } }, text: "登录失败" },
                { tag: "html 500", reply: { fault: "html500" }, text: "登录失败" },
                { tag: "not json", reply: { fault: "notJson" }, text: "登录失败" },
            ]
        }

        function test_signInResult(data) {
            if (data.reply)
                Sim.script(stage.loginPath, [data.reply])
            if (data.locked)
                Sim.setLocked(stage.ownPhone, true)
            typeSignIn(data.account || stage.ownPhone, data.password || stage.ownPassword)
            click(child("submitButton"))
            var line = child("resultLine")
            compare(line.visible, true)
            compare(line.text, data.text)
            compare(line.textFormat, Text.PlainText)
            compare(child("submitButton").buttonText, "登 录")
            compare(InformationNotifier.isLogin, false)
            compare(page.visible, true)
            compare(Sim.bodies(stage.loginPath).length, 1)
            if (data.tag === "wrong password") {
                verify(TestSupport.waitForFrame(page))
                verify(TestSupport.saveWindowImage(page, "loginpage-failed") !== "")
            }

            // Typing hides it.
            TestSupport.typeInto(child("passwordField").editTextField, "x")
            compare(line.visible, false)
        }

        // The button reads "登录中..." while the answer is awaited, and the
        // window keeps painting.
        function test_waitingButton() {
            Sim.setDelay(stage.loginPath, 1000)
            typeSignIn(stage.ownPhone, stage.ownPassword)
            var shot = ""
            var again = null
            duringWait.action = function() {
                shot = TestSupport.saveWindowImage(testCase.page, "loginpage-signingin")
                // A second press while the first waits changes nothing.
                testCase.page.signIn()
                again = { buttonText: testCase.child("submitButton").buttonText,
                          resultShown: testCase.child("resultLine").visible }
            }
            duringWait.start()
            click(child("submitButton"))
            verify(duringWait.seen)
            compare(duringWait.seen.buttonText, "登录中...")
            verify(shot !== "")
            verify(again)
            compare(again.buttonText, "登录中...")
            compare(again.resultShown, false)
            compare(Sim.bodies(stage.loginPath).length, 1)
            compare(InformationNotifier.isLogin, true)
            compare(child("submitButton").buttonText, "登 录")
        }

        // The eye shows the password and hides it again after a sign-in.
        function test_eye() {
            Sim.script(stage.loginPath, [{ code: "E_006_012" }])
            typeSignIn(stage.ownPhone, stage.ownPassword)
            var field = child("passwordField")
            var eye = findChild(field, "eyeArea")
            verify(eye)
            click(eye)
            compare(field.theRightEyeIsOpen, true)
            compare(field.editTextField.echoMode, TextInput.Normal)
            verify(TestSupport.waitForFrame(page))
            verify(TestSupport.saveWindowImage(page, "loginpage-eyeopen") !== "")
            click(child("submitButton"))
            compare(child("resultLine").text, "账号或密码错误!")
            compare(field.theRightEyeIsOpen, true)
            click(child("submitButton"))
            compare(InformationNotifier.isLogin, true)
            compare(field.theRightEyeIsOpen, false)
            compare(field.editTextField.echoMode, TextInput.Password)
        }

        // What the account field keeps of typed text.
        function test_typedAccount_data() {
            return [
                { tag: "phone", typed: "13800001111", kept: "13800001111" },
                { tag: "long e-mail", typed: "zhangsanfeng1234567890@qq.com", kept: "zhangsanfeng1234567890@qq.com" },
                { tag: "double dot", typed: "a..b", kept: "a.b" },
                { tag: "blank", typed: "a b@c", kept: "ab@c" },
            ]
        }

        function test_typedAccount(data) {
            showPage()
            var field = child("accountField")
            TestSupport.typeInto(field.editTextField, data.typed)
            compare(field.editText, data.kept)
        }

        // The notice another page leaves shows on the sign-in page for 2 s.
        function test_notice() {
            main.currentIndex = 3
            tryCompare(main.thesafePageAuth, "visible", true)
            verify(TestSupport.waitExposed(main.thesafePageAuth))
            main.showLoginNotice("注册成功，请登录!")
            compare(main.currentIndex, 0)
            tryCompare(page, "visible", true)
            compare(main.thesafePageAuth.visible, false)
            verify(TestSupport.waitExposed(page))
            var notice = child("noticeText")
            compare(notice.text, "注册成功，请登录!")
            compare(notice.visible, true)
            verify(TestSupport.waitForFrame(page))
            verify(TestSupport.saveWindowImage(page, "loginpage-notice") !== "")
            tryCompare(notice, "visible", false, 4000)
        }

        // The links open the reset and registration pages, their back
        // buttons return; a closed page comes back as the sign-in page at the
        // next request.
        function test_pageLinks_data() {
            return [
                { tag: "reset", link: "forgetLink", index: 1 },
                { tag: "registration", link: "registerLink", index: 2 },
            ]
        }

        function test_pageLinks(data) {
            var closed = 0
            var count = function() { closed++ }
            main.closePage.connect(count)
            showPage()
            var other = main.pageList()[data.index]
            click(child(data.link))
            compare(main.currentIndex, data.index)
            tryCompare(other, "visible", true)
            compare(page.visible, false)
            verify(TestSupport.waitExposed(other))

            click(findChild(other.contentItem, "backButton"))
            compare(main.currentIndex, 0)
            tryCompare(page, "visible", true)
            compare(other.visible, false)
            verify(TestSupport.waitExposed(page))

            click(child(data.link))
            tryCompare(other, "visible", true)
            verify(TestSupport.waitExposed(other))
            click(findChild(other.contentItem, "closeButton"))
            compare(other.visible, false)
            compare(closed, 1)
            compare(main.currentIndex, data.index)
            requestSignIn()
            tryCompare(page, "visible", true)
            compare(other.visible, false)
            main.closePage.disconnect(count)
        }

        // Closing hides the page and tells the main page; the index stays.
        function test_close() {
            var closed = 0
            var count = function() { closed++ }
            main.closePage.connect(count)
            showPage()
            click(findChild(page.contentItem, "closeButton"))
            compare(page.visible, false)
            compare(closed, 1)
            compare(main.currentIndex, 0)
            main.closePage.disconnect(count)
        }
    }
}
