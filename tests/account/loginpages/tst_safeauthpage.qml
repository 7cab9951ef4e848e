import QtQuick 2.15
import QtQuick.Window 2.15
import QtTest 1.15
import OCL.Enum 1.0
import ConfigureManager 1.0
import InformationNotifier 1.0
import ScreenTools 1.0
import Component.Login 1.0

// The first sign-in on a new installation: the verification page after a
// successful sign-in, its code request and countdown, a wrong and the right
// code, against the simulator's own-account routes.
Item {
    id: stage
    width: 400
    height: 300

    readonly property string loginPath: "/v3/am/pcLogin"
    readonly property string codePath: "/v3/am/get_verify_code"
    readonly property string checkPath: "/v3/am/check_verify_code"
    readonly property string ownPhone: "13800001111"
    readonly property string ownEmail: "own@example.com"
    readonly property string ownPassword: "abcd1234"
    readonly property string ownCode: "135790"

    Component {
        id: mainPageComponent
        LoginMainPage {}
    }

    TestCase {
        id: testCase
        name: "SafeAuthPage"
        when: windowShown

        property var main: null
        readonly property var loginPage: main ? main.theloginPageItem : null
        readonly property var page: main ? main.thesafePageAuth : null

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

        function child(window, name) {
            var found = findChild(window.contentItem, name)
            verify(found, name)
            return found
        }

        function click(item) {
            mouseMove(item, item.width / 2, item.height / 2)
            mouseClick(item)
        }

        // Signs in by hand on a new installation; the verification page
        // shows for the account.
        function signInFirst(account) {
            Sim.setFirstInstall(true)
            main.currentIndex = -1
            main.currentIndex = 0
            tryCompare(loginPage, "visible", true)
            verify(TestSupport.waitExposed(loginPage))
            TestSupport.typeInto(child(loginPage, "accountField").editTextField, account)
            TestSupport.typeInto(child(loginPage, "passwordField").editTextField, stage.ownPassword)
            click(child(loginPage, "submitButton"))
            compare(main.currentIndex, 3)
            tryCompare(page, "visible", true)
            compare(loginPage.visible, false)
            verify(TestSupport.waitExposed(page))
            verify(TestSupport.waitForFrame(page))
        }

        function test_shownAfterFirstSignIn() {
            Sim.giveOwnCameras(2)
            signInFirst(stage.ownPhone)
            compare(page.captchaAccount, stage.ownPhone)
            var explain = child(page, "explainText")
            compare(explain.text, "    检测到在新的设备登录，为了保证帐号安全，需要进行身份验证，请输入"
                    + stage.ownPhone + "获取到的验证码")
            compare(explain.textFormat, Text.PlainText)
            // The token is held, but nobody is signed in yet.
            compare(Sim.token(), "tok-own-5e21")
            compare(InformationNotifier.isLogin, false)
            compare(ConfigureManager.isFirstInstall, true)
            compare(child(page, "codeButton").isEnable, true)
            compare(child(page, "codeButton").buttonText, "获取验证码")
            compare(child(page, "submitButton").isEnable, false)
            verify(TestSupport.saveWindowImage(page, "safeauthpage-shown") !== "")

            // The code goes to the account; a wrong one is refused.
            page.countdownStart = 5
            click(child(page, "codeButton"))
            var sent = Sim.bodies(stage.codePath)
            compare(sent.length, 1)
            compare(sent[0].phone_no, stage.ownPhone)
            verify(sent[0].email === undefined)
            compare(child(page, "codeButton").isEnable, false)
            compare(child(page, "codeButton").buttonText, "再次获取 5s")
            TestSupport.typeInto(child(page, "codeField").editTextField, "999999")
            compare(child(page, "submitButton").isEnable, true)
            click(child(page, "submitButton"))
            var line = child(page, "resultLine")
            compare(line.visible, true)
            compare(line.text, "验证失败")
            compare(line.textFormat, Text.PlainText)
            compare(InformationNotifier.isLogin, false)
            compare(Sim.firstInstallInFile(), true)
            verify(TestSupport.waitForFrame(page))
            verify(TestSupport.saveWindowImage(page, "safeauthpage-failed") !== "")

            // The right code signs in and ends the first installation.
            var field = child(page, "codeField").editTextField
            field.text = ""
            compare(line.visible, false)
            TestSupport.typeInto(field, stage.ownCode)
            click(child(page, "submitButton"))
            compare(InformationNotifier.isLogin, true)
            compare(ConfigureManager.isFirstInstall, false)
            compare(Sim.firstInstallInFile(), false)
            compare(ConfigureManager.isFirstLogin, false)
            compare(page.visible, false)
            var checks = Sim.bodies(stage.checkPath)
            compare(checks.length, 2)
            compare(checks[1].phone_no, stage.ownPhone)
            compare(checks[1].verify_code, stage.ownCode)
            tryVerify(function() { return Sim.signedInCameras() === 2 }, 5000, "the account branch")
        }

        function test_codeRequestKey() {
            signInFirst(stage.ownEmail)
            compare(page.captchaAccount, stage.ownEmail)
            click(child(page, "codeButton"))
            var sent = Sim.bodies(stage.codePath)
            compare(sent.length, 1)
            compare(sent[0].email, stage.ownEmail)
            verify(sent[0].phone_no === undefined)
        }

        function test_nothingSentWithoutAccount() {
            main.currentIndex = 3
            tryCompare(page, "visible", true)
            verify(TestSupport.waitExposed(page))
            compare(page.captchaAccount, "")
            click(child(page, "codeButton"))
            compare(child(page, "codeButton").buttonText, "获取验证码")
            compare(child(page, "resultLine").visible, false)
            compare(Sim.requestCount(), 0)
        }

        function test_codeResult_data() {
            return [
                { tag: "phone error", reply: { code: "E_006_002" }, text: "手机号不可用" },
                { tag: "mail error", reply: { code: "E_006_003" }, text: "邮箱不可用" },
                { tag: "sms error", reply: { code: "E_006_004" }, text: "发送验证码错误" },
                { tag: "email error", reply: { code: "E_006_005" }, text: "发送Email错误!" },
                { tag: "too frequent", reply: { code: "E_006_006" }, text: "发送频率太快!" },
                { tag: "system error", reply: { code: "E_000_002" }, text: "连接服务器失败!" },
                { tag: "other code", reply: { code: "E_006_012" }, text: "获取验证码失败" },
                { tag: "html 500", reply: { fault: "html500" }, text: "获取验证码失败" },
            ]
        }

        function test_codeResult(data) {
            page.captchaAccount = stage.ownPhone
            main.currentIndex = 3
            tryCompare(page, "visible", true)
            verify(TestSupport.waitExposed(page))
            Sim.script(stage.codePath, [data.reply])
            click(child(page, "codeButton"))
            var line = child(page, "resultLine")
            compare(line.visible, true)
            compare(line.text, data.text)
            compare(child(page, "codeButton").isEnable, true)
            compare(child(page, "codeButton").buttonText, "获取验证码")
        }

        // The countdown from countdownStart, also while another page shows.
        function test_countdown_data() {
            return [
                { tag: "shown", away: false },
                { tag: "across a page switch", away: true },
            ]
        }

        function test_countdown(data) {
            page.captchaAccount = stage.ownPhone
            page.countdownStart = 2
            main.currentIndex = 3
            tryCompare(page, "visible", true)
            verify(TestSupport.waitExposed(page))
            var button = child(page, "codeButton")
            click(button)
            compare(button.buttonText, "再次获取 2s")
            compare(button.isEnable, false)
            verify(TestSupport.waitForFrame(page))
            if (!data.away)
                verify(TestSupport.saveWindowImage(page, "safeauthpage-countdown") !== "")
            if (data.away) {
                main.currentIndex = 0
                tryCompare(page, "visible", false)
            }
            tryCompare(button, "buttonText", "再次获取 1s", 3000)
            compare(button.isEnable, false)
            tryCompare(button, "buttonText", "获取验证码", 3000)
            compare(button.isEnable, true)
            compare(Sim.bodies(stage.codePath).length, 1)
            if (data.away) {
                main.currentIndex = 3
                tryCompare(page, "visible", true)
                compare(button.buttonText, "获取验证码")
            }
        }
    }
}
