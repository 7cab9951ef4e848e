import QtQuick 2.15
import QtQuick.Window 2.15
import OCL.Enum 1.0
import ConfigureManager 1.0
import InformationNotifier 1.0
import ScreenTools 1.0
import Component.Edit 1.0
import Component.Button 1.0

// Sign-in with an own account: a phone number or an e-mail address and a
// password. The remembered sign-in fills the fields and, at the first
// request of a run, signs in by itself. Field texts are never logged.
ModalPage {
    id: loginPage
    objectName: "loginPage"

    signal closePage()
    signal switchPage(int index)
    // The sign-in succeeded on a new installation: the account still has to
    // confirm a code before it counts as signed in.
    signal needSafeAuth(string account)

    readonly property var loginObj: typeof DispatchManager !== "undefined" && DispatchManager
                                    ? DispatchManager.loginObj : null

    // The notice other pages leave here, shown while its timer runs.
    property string theLoginTipsText: "注册成功请登录"
    property alias theLoginTipsTimer: tipsTimer
    // The result line at the top of the page.
    property string resultText: ""
    property bool resultShown: false
    // True while the sign-in request waits for its answer.
    property bool signingIn: false

    // The items of the page below the title bar.
    property var accountField: null
    property var passwordField: null
    property var rememberBox: null
    property var submitButton: null

    readonly property bool canSubmit: accountField !== null && passwordField !== null
                                      && accountField.editText !== "" && passwordField.editText !== ""

    width: 400
    height: 376
    windowTitle: "登录"
    titleBarBgColor: LoginPageStyle.titleBarBgColor
    titleColor: LoginPageStyle.titleColor
    closeBtnBgColor: "transparent"
    colseBtnHoverColor: "#EEEEEE"
    colseBtnPressedColor: "red"
    closeButtonUrl: LoginPageStyle.closeButtonUrl_img
    hoverButtonUrl: LoginPageStyle.hoverButtonUrl_img
    pressedButtonUrl: LoginPageStyle.pressedButtonUrl_img
    closeImgWidth: 24
    closeImgHeight: 24
    logoVisiable: false

    function showResult(text) {
        resultText = text
        resultShown = true
    }

    function closeLoginPage() {
        isVisible = false
        closePage()
    }

    function failureText(result) {
        var R = OclEnum.LoginResult
        if (result === R.ePhoneOrEmailEmpty)
            return "手机号或邮箱为空!"
        if (result === R.ePhoneNumberError)
            return "手机号码错误"
        if (result === R.eMailError)
            return "邮箱错误"
        if (result === R.eNumberOrPwdError)
            return "账号或密码错误!"
        if (result === R.eAccountLock)
            return "账号被锁定!"
        if (result === R.eSystemError)
            return "连接服务器失败"
        return "登录失败"
    }

    // The press of "登 录".
    function signIn() {
        if (!loginObj || !accountField || !passwordField)
            return
        var account = accountField.editText
        var password = passwordField.editText
        if (account === "") {
            showResult("请输入账号")
            return
        }
        if (password === "") {
            showResult("请输入密码")
            return
        }
        var outer = signingIn
        signingIn = true
        var result = loginObj.login(account, password, rememberBox.checked)
        if (result === OclEnum.LoginResult.eLoginIng) {
            // Another request still waits; it owns the page's texts.
            signingIn = outer
            return
        }
        signingIn = false
        if (result !== OclEnum.LoginResult.eSuccess) {
            showResult(failureText(result))
            return
        }
        passwordField.theRightEyeIsOpen = false
        if (ConfigureManager.isFirstInstall) {
            needSafeAuth(account)
            return
        }
        ConfigureManager.isFirstInstall = false
        InformationNotifier.isLogin = true
        closeLoginPage()
        ConfigureManager.isFirstLogin = false
    }

    // Presses "登 录" as a click does: only while it is enabled.
    function pressSubmit() {
        if (canSubmit)
            signIn()
    }

    // Fills the remembered sign-in; at the first request of a run it also
    // signs in, 100 ms later.
    function autoLogin() {
        if (!ConfigureManager.isRemberPassWd || !accountField || !passwordField)
            return
        rememberBox.checked = true
        accountField.editTextField.text = ConfigureManager.userAccountText()
        passwordField.editTextField.text = ConfigureManager.userPasswdText()
        if (ConfigureManager.isFirstLogin)
            autoPressTimer.restart()
    }

    onCloseButtonClicked: closeLoginPage()

    Timer {
        id: autoPressTimer
        interval: 100
        repeat: false
        onTriggered: {
            ConfigureManager.isFirstLogin = false
            loginPage.pressSubmit()
        }
    }

    Timer {
        id: tipsTimer
        interval: 2000
        repeat: false
    }

    customContent: Rectangle {
        color: LoginPageStyle.contentBgColor
        Component.onCompleted: {
            loginPage.accountField = accountField
            loginPage.passwordField = passwordField
            loginPage.rememberBox = rememberBox
            loginPage.submitButton = submitButton
        }

        Text {
            id: resultLine
            objectName: "resultLine"
            anchors.horizontalCenter: parent.horizontalCenter
            y: 14
            width: parent.width - 80
            horizontalAlignment: Text.AlignHCenter
            visible: loginPage.resultShown
            text: loginPage.resultText
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.family: ScreenTools.fontFamily
            font.pixelSize: 14
            color: LoginPageStyle.resultTextColor
        }

        LineEdit {
            id: accountField
            objectName: "accountField"
            anchors.horizontalCenter: parent.horizontalCenter
            y: 44
            width: 320
            height: 42
            placeholderText: "请输入账号"
            iconUrl: editTextField.activeFocus ? LoginPageStyle.accountActiveIcon_img : LoginPageStyle.accountIcon_img
            isShowRightImage: false
            activeColor: LoginPageStyle.editActiveBorderColor
            enableColor: LoginPageStyle.editBorderColor
            editTextColor: LoginPageStyle.editTextColor
            placeholderTextColor: LoginPageStyle.placeholderColor
            editTextFontPixSize: 15
            buttonBorderWidth: 1
            textMargin: 34
            leftMargin: 10
            // A phone number, or an e-mail address while it can still grow
            // into one.
            validator: RegularExpressionValidator {
                regularExpression: /^[a-zA-Z0-9]+([_|.][a-zA-Z0-9]+)*@[a-zA-Z0-9]+([_|.][a-zA-Z0-9]+)*\.[a-zA-Z]{2,3}$/
            }
            onTextChanged: loginPage.resultShown = false
        }

        LineEdit {
            id: passwordField
            objectName: "passwordField"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: accountField.bottom
            anchors.topMargin: 18
            width: 320
            height: 42
            placeholderText: "请输入密码"
            isPwd: true
            iconUrl: editTextField.activeFocus ? LoginPageStyle.passwordActiveIcon_img : LoginPageStyle.passwordIcon_img
            rightOPenImageUrl: LoginPageStyle.eyeOpen_img
            rightCloseImageUrl: LoginPageStyle.eyeClose_img
            activeColor: LoginPageStyle.editActiveBorderColor
            enableColor: LoginPageStyle.editBorderColor
            editTextColor: LoginPageStyle.editTextColor
            placeholderTextColor: LoginPageStyle.placeholderColor
            editTextFontPixSize: 15
            buttonBorderWidth: 1
            textMargin: 34
            leftMargin: 10
            rightMargin: 10
            onTextChanged: loginPage.resultShown = false
        }

        CustomCheckBox {
            id: rememberBox
            objectName: "rememberBox"
            anchors.left: passwordField.left
            anchors.leftMargin: -6
            anchors.top: passwordField.bottom
            anchors.topMargin: 12
            checked: false
            boxText: "下次自动登录"
            textPixelSize: 13
            isImageBox: true
            checkedImageUrl: LoginPageStyle.boxChecked_img
            unCheckedImageUrl: LoginPageStyle.boxUnchecked_img
            hoverImageUrl: LoginPageStyle.boxHover_img
            boxBorderColor: LoginPageStyle.boxTextColor
            boxPressedBorderColor: LoginPageStyle.boxTextColor
        }

        CustomText {
            objectName: "forgetLink"
            anchors.right: passwordField.right
            anchors.verticalCenter: rememberBox.verticalCenter
            text: "忘记密码?"
            textPixelSize: 13
            textColor: LoginPageStyle.linkTextColor
            onClicked: loginPage.switchPage(1)
        }

        DrawButton {
            id: submitButton
            objectName: "submitButton"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: rememberBox.bottom
            anchors.topMargin: 18
            width: 320
            height: 42
            radius: 4
            borderWidth: 0
            isEnable: loginPage.canSubmit
            buttonText: loginPage.signingIn ? "登录中..." : "登 录"
            textPixelSize: 16
            normalBgColor: LoginPageStyle.buttonBgColor
            hoverBgColor: LoginPageStyle.buttonHoverColor
            pressedBgColor: LoginPageStyle.buttonBgColor
            disableBgColor: LoginPageStyle.buttonDisableColor
            disableBorderColor: LoginPageStyle.buttonDisableColor
            normalTextColor: LoginPageStyle.buttonTextColor
            hoverTextColor: LoginPageStyle.buttonTextColor
            pressedTextColor: LoginPageStyle.buttonTextColor
            disableTextColor: LoginPageStyle.buttonTextColor
            onClicked: loginPage.signIn()
        }

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: submitButton.bottom
            anchors.topMargin: 20
            spacing: 4
            Text {
                text: "没有帐号?"
                textFormat: Text.PlainText
                font.family: ScreenTools.fontFamily
                font.pixelSize: 13
                color: LoginPageStyle.hintTextColor
                anchors.verticalCenter: parent.verticalCenter
            }
            CustomText {
                objectName: "registerLink"
                anchors.verticalCenter: parent.verticalCenter
                text: "立即注册"
                textPixelSize: 13
                textColor: LoginPageStyle.linkTextColor
                onClicked: loginPage.switchPage(2)
            }
        }

        // The notice another page left, at the foot of the page.
        Rectangle {
            objectName: "noticeOverlay"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 12
            width: Math.min(parent.width - 40, noticeText.implicitWidth + 40)
            height: noticeText.implicitHeight + 20
            radius: 6
            color: LoginPageStyle.noticeBgColor
            opacity: 0.85
            visible: tipsTimer.running
            Text {
                id: noticeText
                objectName: "noticeText"
                anchors.centerIn: parent
                width: Math.min(implicitWidth, parent.parent.width - 80)
                text: loginPage.theLoginTipsText
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.family: ScreenTools.fontFamily
                font.pixelSize: 14
                color: LoginPageStyle.noticeTextColor
            }
        }
    }
}
