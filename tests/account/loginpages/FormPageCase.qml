import QtQuick 2.15
import QtTest 1.15
import InformationNotifier 1.0
import Component.Login 1.0

// What the registration and the password-reset page share, tested on a
// fresh LoginMainPage against the simulator. Each page's file gives the
// page's index, its request and its result tables.
TestCase {
    id: formCase
    when: windowShown

    // The page by LoginMainPage's index and objectName; its pictures'
    // prefix.
    property int pageIndex: 2
    property string pageObjectName: ""
    property string shotName: ""
    // The submit request's path.
    property string submitPath: ""
    // The account the tests type, and the success rows: {tag, account,
    // password, oldPassword ("" when there is none)}.
    property string account: ""
    property var successRows: []
    property string successNotice: ""
    // {tag, reply (a Sim.script reply), text} rows.
    property var codeFailureRows: []
    property var submitFailureRows: []

    readonly property bool isReset: pageIndex === 1
    property var main: null
    property var page: null

    Component {
        id: mainPageComponent
        LoginMainPage {}
    }

    // Presses the submit button from a timer while a code request waits for
    // its answer (keys and clicks do not reach the page then).
    Timer {
        id: duringWait
        interval: 100
        onTriggered: page.submit()
    }

    function init() {
        TestSupport.captureWarnings()
        verify(Sim.reset())
        main = createTemporaryObject(mainPageComponent, formCase)
        verify(main)
        page = findChild(main, pageObjectName)
        verify(page, pageObjectName)
    }

    function cleanup() {
        duringWait.stop()
        page = null
        main = null
        TestSupport.flushDeletes()
        verify(!Sim.anyFlagged())
        compare(TestSupport.takeWarnings(), [])
    }

    function child(name, inPage) {
        var found = findChild((inPage || page).contentItem, name)
        verify(found, name)
        return found
    }

    function type(name, text) {
        TestSupport.typeInto(child(name).editTextField, text)
    }

    function text(name) {
        return child(name).editText
    }

    function showPage(index) {
        main.currentIndex = index
        var shown = index === 0 ? main.theloginPageItem : page
        tryCompare(shown, "visible", true)
        verify(TestSupport.waitExposed(shown))
        verify(TestSupport.waitForFrame(shown))
    }

    function fill(password, repeat) {
        type("accountField", account)
        type("codeField", "135790")
        type("passwordField", password)
        type("repeatField", repeat === undefined ? password : repeat)
    }

    function shot(state, window) {
        verify(TestSupport.waitForFrame(window || page))
        verify(TestSupport.saveWindowImage(window || page, state) !== "")
    }

    function test_enableAndHint_data() {
        var twenty = "abcd1234abcd1234abcd"
        return [
            {tag: "empty", account: false, password: "", code: false, submit: false, red: false},
            {tag: "account only", account: true, password: "", code: true, submit: false, red: false},
            {tag: "8 letters", account: true, password: "abcdefgh", code: true, submit: true, red: true},
            {tag: "8 digits", account: true, password: "12345678", code: true, submit: true, red: true},
            {tag: "20 letters", account: true, password: "abcdefghijklmnopqrst", code: true, submit: true, red: true},
            {tag: "letters and digits", account: true, password: "abcd1234", code: true, submit: true, red: false},
            {tag: "7 characters", account: true, password: "abcd123", code: true, submit: false, red: true},
            {tag: "repeat too short", account: true, password: "abcd1234", repeat: "abcd", code: true,
             submit: false, red: false},
            {tag: "21st character typed", account: true, password: twenty + "X", kept: twenty, code: true,
             submit: true, red: false},
            {tag: "25 characters pasted", account: true, password: twenty + "abcde", paste: true, kept: twenty,
             code: true, submit: true, red: false}
        ]
    }

    function test_enableAndHint(data) {
        showPage(pageIndex)
        var hint = child("passwordHint")
        if (data.account) {
            type("accountField", account)
            type("codeField", "135790")
        }
        var repeat = data.repeat === undefined ? data.password : data.repeat
        if (data.paste) {
            child("passwordField").editTextField.insert(0, data.password)
            child("repeatField").editTextField.insert(0, repeat)
        } else {
            type("passwordField", data.password)
            type("repeatField", repeat)
        }
        var kept = data.kept === undefined ? data.password : data.kept
        compare(text("passwordField"), kept)
        compare(text("repeatField"), data.repeat === undefined ? kept : data.repeat)
        compare(child("codeButton").isEnable, data.code)
        compare(child("submitButton").isEnable, data.submit)
        verify(Qt.colorEqual(hint.color, data.red ? "#E53935" : "#3B3B3B"))
        if (data.tag === "empty")
            shot(shotName + "-empty")
        if (data.tag === "8 letters") {
            mouseClick(findChild(child("passwordField"), "eyeArea"))
            verify(child("passwordField").theRightEyeIsOpen)
            shot(shotName + "-hint")
        }
        compare(Sim.requestCount(), 0)
    }

    // Format first, then the repeat, then the agreement, then the request.
    function test_submitOrder() {
        showPage(pageIndex)
        fill("abcdefghijklmnopqrst")
        var result = child("resultLine")
        mouseClick(child("submitButton"))
        verify(result.visible)
        compare(result.text, "输入的密码格式不正确，请检查")
        shot(shotName + "-format")

        type("codeField", "1")
        compare(result.visible, false)
        child("passwordField").editTextField.text = "abcd1234"
        child("repeatField").editTextField.text = "abcd12345"
        mouseClick(child("submitButton"))
        compare(result.text, "两次输入的密码不一致，请检查")
        verify(result.visible)

        child("repeatField").editTextField.text = "abcd1234"
        compare(result.visible, false)
        mouseClick(child("submitButton"))
        compare(result.visible, false)
        var notice = child("noticeText")
        compare(notice.text, "请阅读并同意协议")
        verify(notice.parent.visible)
        shot(shotName + "-agree")
        compare(Sim.requestCount(), 0)
        tryCompare(notice.parent, "visible", false, 4000)

        Sim.script(submitPath, [{code: "E_006_008"}])
        mouseClick(child("agreeBox"))
        verify(child("agreeBox").checked)
        mouseClick(child("submitButton"))
        compare(Sim.bodies(submitPath).length, 1)
        compare(Sim.requestCount(), 1)
    }

    function test_submitFailure_data() {
        return submitFailureRows
    }

    function test_submitFailure(data) {
        showPage(pageIndex)
        fill("abcd1234")
        child("agreeBox").checked = true
        Sim.script(submitPath, [data.reply])
        mouseClick(child("submitButton"))
        var result = child("resultLine")
        verify(result.visible)
        compare(result.text, data.text)
        // Nothing is emptied; the page stays.
        compare(text("accountField"), account)
        compare(text("passwordField"), "abcd1234")
        verify(child("agreeBox").checked)
        verify(page.visible)
        compare(main.currentIndex, pageIndex)
        compare(Sim.bodies(submitPath).length, 1)
        if (data.tag === submitFailureRows[0].tag)
            shot(shotName + "-failure")
    }

    function test_codeResult_data() {
        return codeFailureRows.concat([{tag: "sent", reply: {code: "0"}, text: ""}])
    }

    function test_codeResult(data) {
        showPage(pageIndex)
        type("accountField", account)
        Sim.script("/v3/am/get_verify_code", [data.reply])
        var button = child("codeButton")
        mouseClick(button)
        var bodies = Sim.bodies("/v3/am/get_verify_code")
        compare(bodies.length, 1)
        var key = account.indexOf("@") >= 0 ? "email" : "phone_no"
        compare(bodies[0][key], account)
        var result = child("resultLine")
        if (data.text === "") {
            compare(result.visible, false)
            compare(button.buttonText, "再次获取 60s")
            compare(button.isEnable, false)
            shot(shotName + "-countdown")
            return
        }
        verify(result.visible)
        compare(result.text, data.text)
        compare(button.buttonText, "获取验证码")
        verify(button.isEnable)
    }

    // The countdown goes on while another page shows.
    function test_countdownAcrossPageSwitch() {
        page.countdownStart = 2
        showPage(pageIndex)
        type("accountField", account)
        var button = child("codeButton")
        mouseClick(button)
        compare(button.buttonText, "再次获取 2s")
        compare(button.isEnable, false)
        showPage(0)
        compare(page.visible, false)
        tryCompare(button, "buttonText", "再次获取 1s", 3000)
        tryCompare(button, "buttonText", "获取验证码", 3000)
        verify(button.isEnable)
        showPage(pageIndex)
        compare(button.buttonText, "获取验证码")
        verify(button.isEnable)
        compare(text("accountField"), account)
        compare(Sim.bodies("/v3/am/get_verify_code").length, 1)
    }

    function test_success_data() {
        return successRows
    }

    function test_success(data) {
        showPage(pageIndex)
        type("accountField", data.account)
        mouseClick(child("codeButton"))
        var code = Sim.issuedCode(data.account)
        verify(code !== "")
        type("codeField", code)
        type("passwordField", data.password)
        type("repeatField", data.password)
        mouseClick(child("agreeBox"))
        mouseClick(child("submitButton"))

        var bodies = Sim.bodies(submitPath)
        compare(bodies.length, 1)
        var email = data.account.indexOf("@") >= 0
        compare(bodies[0][isReset && email ? "email" : "phone_no"], data.account)
        compare(bodies[0].register_mode, isReset && email ? 1 : 0)
        compare(bodies[0].verify_code, code)
        compare(bodies[0].password, data.password)
        compare(Sim.account(data.account).password, data.password)

        // Back on the sign-in page with the notice; the form is empty.
        compare(main.currentIndex, 0)
        var login = main.theloginPageItem
        tryCompare(login, "visible", true)
        compare(page.visible, false)
        var notice = child("noticeText", login)
        compare(notice.text, successNotice)
        verify(notice.parent.visible)
        shot("loginpage-after-" + shotName, login)
        ;["accountField", "codeField", "passwordField", "repeatField"].forEach(function (name) {
            compare(text(name), "", name)
        })
        compare(child("agreeBox").checked, false)
        compare(child("codeButton").buttonText, "获取验证码")
        compare(child("codeButton").isEnable, false)
        compare(page.countdownTimer.running, false)
        tryCompare(notice.parent, "visible", false, 4000)

        var loginSubmit = child("submitButton", login)
        if (data.oldPassword !== "") {
            TestSupport.typeInto(child("accountField", login).editTextField, data.account)
            TestSupport.typeInto(child("passwordField", login).editTextField, data.oldPassword)
            mouseClick(loginSubmit)
            compare(child("resultLine", login).text, "账号或密码错误!")
            child("passwordField", login).editTextField.text = ""
            compare(InformationNotifier.isLogin, false)
        } else {
            TestSupport.typeInto(child("accountField", login).editTextField, data.account)
        }
        TestSupport.typeInto(child("passwordField", login).editTextField, data.password)
        mouseClick(loginSubmit)
        tryCompare(InformationNotifier, "isLogin", true)
        compare(login.visible, false)
        verify(Sim.token() !== "")
    }

    // While a code request waits, a submit is refused at once: nothing is
    // sent and the page shows only the code request's outcome.
    function test_submitDuringCodeRequest() {
        showPage(pageIndex)
        fill("abcd1234")
        child("agreeBox").checked = true
        Sim.script("/v3/am/get_verify_code", [{code: "0", delayMs: 1000}])
        duringWait.start()
        mouseClick(child("codeButton"))
        compare(duringWait.running, false)
        compare(child("resultLine").visible, false)
        compare(child("noticeText").parent.visible, false)
        compare(child("codeButton").buttonText, "再次获取 60s")
        compare(Sim.bodies(submitPath).length, 0)
        compare(Sim.bodies("/v3/am/get_verify_code").length, 1)
        compare(text("passwordField"), "abcd1234")
    }
}
