import QtQuick 2.15
import QtQuick.Window 2.15
import OCL.Enum 1.0
import ConfigureManager 1.0
import InformationNotifier 1.0
import ScreenTools 1.0
import Component.Edit 1.0
import Component.Button 1.0

// The verification after the first sign-in on a new installation: a code
// sent to the account has to be confirmed before the user counts as signed
// in. Field texts are never logged.
ModalPage {
    id: safeAuthPage
    objectName: "safeAuthPage"

    signal closePage()

    readonly property var loginObj: typeof DispatchManager !== "undefined" && DispatchManager
                                    ? DispatchManager.loginObj : null

    // The account that signed in and receives the code.
    property string captchaAccount: ""
    // Seconds before another code may be asked for.
    property int countdownStart: 60
    property int countdownLeft: 0
    readonly property alias countdownTimer: countdownTimer
    property string resultText: ""
    property bool resultShown: false

    property var codeField: null

    width: 420
    height: 318
    windowTitle: "安全认证"
    titleBarBgColor: SafeAuthPageStyle.titleBarBgColor
    titleColor: SafeAuthPageStyle.titleColor
    closeBtnBgColor: "transparent"
    colseBtnHoverColor: "#EEEEEE"
    colseBtnPressedColor: "red"
    closeButtonUrl: SafeAuthPageStyle.closeButtonUrl_img
    hoverButtonUrl: SafeAuthPageStyle.hoverButtonUrl_img
    pressedButtonUrl: SafeAuthPageStyle.pressedButtonUrl_img
    closeImgWidth: 24
    closeImgHeight: 24
    logoVisiable: false

    function showResult(text) {
        resultText = text
        resultShown = true
    }

    function closeSafeAuthPage() {
        isVisible = false
        closePage()
    }

    function codeFailureText(result) {
        var R = OclEnum.LoginResult
        if (result === R.ePhoneNumberError)
            return "手机号不可用"
        if (result === R.eMailError)
            return "邮箱不可用"
        if (result === R.eSendSmsError)
            return "发送验证码错误"
        if (result === R.eSendEmailError)
            return "发送Email错误!"
        if (result === R.eRequestsRrequent)
            return "发送频率太快!"
        if (result === R.eSystemError)
            return "连接服务器失败!"
        return "获取验证码失败"
    }

    // The press of "获取验证码".
    function requestCode() {
        if (!loginObj || captchaAccount === "" || countdownTimer.running)
            return
        var result = loginObj.getRegisterVerificationCode(captchaAccount)
        if (result === OclEnum.LoginResult.eLoginIng)
            return
        if (result === OclEnum.LoginResult.eGetVerificationCodeSuccess) {
            countdownLeft = countdownStart
            countdownTimer.restart()
            return
        }
        showResult(codeFailureText(result))
    }

    // The press of "确 定".
    function confirm() {
        if (!loginObj || !codeField || codeField.editText === "")
            return
        var result = loginObj.safeAuth(captchaAccount, codeField.editText)
        if (result === OclEnum.LoginResult.eLoginIng)
            return
        if (result !== OclEnum.LoginResult.eAuthSuccess) {
            showResult("验证失败")
            return
        }
        ConfigureManager.isFirstInstall = false
        InformationNotifier.isLogin = true
        ConfigureManager.isFirstLogin = false
        closeSafeAuthPage()
    }

    onCloseButtonClicked: closeSafeAuthPage()

    // Counts the seconds down while the page is hidden too.
    Timer {
        id: countdownTimer
        interval: 1000
        repeat: true
        onTriggered: {
            safeAuthPage.countdownLeft -= 1
            if (safeAuthPage.countdownLeft <= 0) {
                safeAuthPage.countdownLeft = 0
                stop()
            }
        }
    }

    customContent: Rectangle {
        color: SafeAuthPageStyle.contentBgColor
        Component.onCompleted: safeAuthPage.codeField = codeField

        Text {
            objectName: "resultLine"
            anchors.horizontalCenter: parent.horizontalCenter
            y: 12
            width: parent.width - 80
            horizontalAlignment: Text.AlignHCenter
            visible: safeAuthPage.resultShown
            text: safeAuthPage.resultText
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.family: ScreenTools.fontFamily
            font.pixelSize: 14
            color: SafeAuthPageStyle.resultTextColor
        }

        Image {
            id: shield
            objectName: "shieldIcon"
            anchors.horizontalCenter: parent.horizontalCenter
            y: 38
            width: 40
            height: 40
            source: SafeAuthPageStyle.shieldIcon_img
        }

        Text {
            id: explainText
            objectName: "explainText"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: shield.bottom
            anchors.topMargin: 12
            width: 340
            wrapMode: Text.WrapAnywhere
            text: "    检测到在新的设备登录，为了保证帐号安全，需要进行身份验证，请输入%1获取到的验证码"
                  .arg(safeAuthPage.captchaAccount)
            textFormat: Text.PlainText
            lineHeight: 1.2
            font.family: ScreenTools.fontFamily
            font.pixelSize: 13
            color: SafeAuthPageStyle.explainTextColor
        }

        LineEdit {
            id: codeField
            objectName: "codeField"
            anchors.left: explainText.left
            anchors.top: explainText.bottom
            anchors.topMargin: 16
            width: 214
            height: 40
            placeholderText: "请输入验证码"
            iconUrl: editTextField.activeFocus ? SafeAuthPageStyle.codeActiveIcon_img : SafeAuthPageStyle.codeIcon_img
            isShowRightImage: false
            activeColor: SafeAuthPageStyle.editActiveBorderColor
            enableColor: SafeAuthPageStyle.editBorderColor
            editTextColor: SafeAuthPageStyle.editTextColor
            placeholderTextColor: SafeAuthPageStyle.placeholderColor
            editTextFontPixSize: 15
            buttonBorderWidth: 1
            textMargin: 34
            leftMargin: 10
            validator: RegularExpressionValidator { regularExpression: /^[0-9]*$/ }
            onTextChanged: safeAuthPage.resultShown = false
        }

        DrawButton {
            id: codeButton
            objectName: "codeButton"
            anchors.right: explainText.right
            anchors.verticalCenter: codeField.verticalCenter
            width: 114
            height: 40
            radius: 4
            borderWidth: 1
            isEnable: !countdownTimer.running
            buttonText: countdownTimer.running ? "再次获取 %1s".arg(safeAuthPage.countdownLeft) : "获取验证码"
            textPixelSize: 14
            normalBgColor: SafeAuthPageStyle.contentBgColor
            hoverBgColor: SafeAuthPageStyle.contentBgColor
            pressedBgColor: SafeAuthPageStyle.contentBgColor
            disableBgColor: SafeAuthPageStyle.contentBgColor
            normalBorderColor: SafeAuthPageStyle.buttonBgColor
            hoverBorderColor: SafeAuthPageStyle.buttonHoverColor
            pressedBorderColor: SafeAuthPageStyle.buttonBgColor
            disableBorderColor: SafeAuthPageStyle.editBorderColor
            normalTextColor: SafeAuthPageStyle.codeButtonTextColor
            hoverTextColor: SafeAuthPageStyle.codeButtonTextColor
            pressedTextColor: SafeAuthPageStyle.codeButtonTextColor
            disableTextColor: SafeAuthPageStyle.codeButtonDisableTextColor
            onClicked: safeAuthPage.requestCode()
        }

        DrawButton {
            objectName: "submitButton"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: codeField.bottom
            anchors.topMargin: 20
            width: 340
            height: 42
            radius: 4
            borderWidth: 0
            isEnable: codeField.editText !== ""
            buttonText: "确 定"
            textPixelSize: 16
            normalBgColor: SafeAuthPageStyle.buttonBgColor
            hoverBgColor: SafeAuthPageStyle.buttonHoverColor
            pressedBgColor: SafeAuthPageStyle.buttonBgColor
            disableBgColor: SafeAuthPageStyle.buttonDisableColor
            disableBorderColor: SafeAuthPageStyle.buttonDisableColor
            normalTextColor: SafeAuthPageStyle.buttonTextColor
            hoverTextColor: SafeAuthPageStyle.buttonTextColor
            pressedTextColor: SafeAuthPageStyle.buttonTextColor
            disableTextColor: SafeAuthPageStyle.buttonTextColor
            onClicked: safeAuthPage.confirm()
        }
    }
}
