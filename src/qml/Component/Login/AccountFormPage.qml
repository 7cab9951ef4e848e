import QtQuick 2.15
import QtQuick.Window 2.15
import OCL.Enum 1.0
import ScreenTools 1.0
import Component.Edit 1.0
import Component.Button 1.0

// The form the registration and the password reset share: an account, a
// code sent to it, a password typed twice and the agreement box. The page
// that derives from it gives its texts, its style and its result tables.
// Field texts are never logged.
ModalPage {
    id: formPage

    signal closePage()
    signal switchPage(int index)
    // Done: the sign-in page shows this notice.
    signal showLoginNotice(string text)

    readonly property var loginObj: typeof DispatchManager !== "undefined" && DispatchManager
                                    ? DispatchManager.loginObj : null

    // The page's style map (its sheet's keys).
    property var pageStyle: ({})
    // True for the password reset, false for the registration.
    property bool isReset: false

    property string accountPlaceholder: ""
    property var accountValidator: null
    property string passwordPlaceholder: "请输入密码"
    property string repeatPlaceholder: "请再次输入密码"
    property string agreementFirst: ""
    property string agreementSecond: ""
    property string submitText: ""
    property string successNotice: ""
    // [result, text] pairs for a failed code request and a failed submit;
    // a result in neither table gets the fallback.
    property var codeFailureTexts: []
    property var submitFailureTexts: []
    property string submitFallbackText: ""

    // Seconds before another code may be asked for.
    property int countdownStart: 60
    property int countdownLeft: 0
    readonly property alias countdownTimer: countdownTimer
    property string resultText: ""
    property bool resultShown: false
    property string noticeMessage: ""
    readonly property alias noticeTimer: noticeTimer

    // The items of the form below the title bar.
    property var accountField: null
    property var codeField: null
    property var passwordField: null
    property var repeatField: null
    property var agreeBox: null

    readonly property string accountText: accountField ? accountField.editText : ""
    readonly property string codeText: codeField ? codeField.editText : ""
    readonly property string passwordText: passwordField ? passwordField.editText : ""
    readonly property string repeatText: repeatField ? repeatField.editText : ""

    readonly property bool canRequestCode: accountText !== "" && !countdownTimer.running
    readonly property bool canSubmit: accountText !== "" && codeText !== "" && lengthFits(passwordText)
                                      && lengthFits(repeatText)
    // The hint under the password turns red while the password breaks the rule.
    readonly property bool hintIsError: passwordText !== "" && !formatFits(passwordText)

    width: 400
    height: 410
    titleBarBgColor: pageStyle.titleBarBgColor
    titleColor: pageStyle.titleColor
    closeBtnBgColor: "transparent"
    colseBtnHoverColor: "#EEEEEE"
    colseBtnPressedColor: "red"
    closeButtonUrl: pageStyle.closeButtonUrl_img
    hoverButtonUrl: pageStyle.hoverButtonUrl_img
    pressedButtonUrl: pageStyle.pressedButtonUrl_img
    closeImgWidth: 24
    closeImgHeight: 24
    logoVisiable: false
    backBtnVisiable: true
    backImage: pageStyle.backButtonUrl_img
    backHoverImage: pageStyle.backHoverUrl_img
    backPressImage: pageStyle.backPressedUrl_img

    function lengthFits(text) {
        return text.length >= 8 && text.length <= 20
    }

    // 8 to 20 letters and digits, at least one of each.
    function formatFits(text) {
        return /^(?=.*[A-Za-z])(?=.*[0-9])[A-Za-z0-9]{8,20}$/.test(text)
    }

    function textFor(table, result, fallback) {
        for (var i = 0; i < table.length; ++i) {
            if (table[i][0] === result)
                return table[i][1]
        }
        return fallback
    }

    function showResult(text) {
        resultText = text
        resultShown = true
    }

    function showNotice(text) {
        noticeMessage = text
        noticeTimer.restart()
    }

    function closeFormPage() {
        isVisible = false
        closePage()
    }

    // The press of "获取验证码".
    function requestCode() {
        if (!loginObj || !canRequestCode)
            return
        var result = loginObj.getRegisterVerificationCode(accountText)
        if (result === OclEnum.LoginResult.eLoginIng)
            return
        if (result === OclEnum.LoginResult.eGetVerificationCodeSuccess) {
            countdownLeft = countdownStart
            countdownTimer.restart()
            return
        }
        showResult(textFor(codeFailureTexts, result, "获取验证码失败"))
    }

    // The press of the submit button.
    function submit() {
        if (!loginObj || !canSubmit)
            return
        if (!formatFits(passwordText)) {
            showResult("输入的密码格式不正确，请检查")
            return
        }
        if (passwordText !== repeatText) {
            showResult("两次输入的密码不一致，请检查")
            return
        }
        if (!agreeBox.checked) {
            showNotice("请阅读并同意协议")
            return
        }
        var result = isReset ? loginObj.forgetPwd(accountText, repeatText, codeText)
                             : loginObj.registerAccount(accountText, passwordText, codeText)
        if (result === OclEnum.LoginResult.eLoginIng)
            return
        var done = isReset ? result === OclEnum.LoginResult.eForgetSuccess
                           : result === OclEnum.LoginResult.eRegisterSuccess
        if (!done) {
            showResult(textFor(submitFailureTexts, result, submitFallbackText))
            return
        }
        countdownTimer.stop()
        countdownLeft = 0
        accountField.editTextField.text = ""
        codeField.editTextField.text = ""
        passwordField.editTextField.text = ""
        repeatField.editTextField.text = ""
        passwordField.theRightEyeIsOpen = false
        repeatField.theRightEyeIsOpen = false
        agreeBox.checked = false
        resultShown = false
        showLoginNotice(successNotice)
    }

    onCloseButtonClicked: closeFormPage()
    onLeftButtonClicked: switchPage(0)

    // Counts the seconds down while the page is hidden too.
    Timer {
        id: countdownTimer
        interval: 1000
        repeat: true
        onTriggered: {
            formPage.countdownLeft -= 1
            if (formPage.countdownLeft <= 0) {
                formPage.countdownLeft = 0
                stop()
            }
        }
    }

    Timer {
        id: noticeTimer
        interval: 2000
        repeat: false
    }

    customContent: Rectangle {
        color: formPage.pageStyle.contentBgColor
        Component.onCompleted: {
            formPage.accountField = accountField
            formPage.codeField = codeField
            formPage.passwordField = passwordField
            formPage.repeatField = repeatField
            formPage.agreeBox = agreeBox
        }

        Text {
            objectName: "resultLine"
            anchors.horizontalCenter: parent.horizontalCenter
            y: 12
            width: parent.width - 80
            horizontalAlignment: Text.AlignHCenter
            visible: formPage.resultShown
            text: formPage.resultText
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.family: ScreenTools.fontFamily
            font.pixelSize: 14
            color: formPage.pageStyle.resultTextColor
        }

        LineEdit {
            id: accountField
            objectName: "accountField"
            anchors.horizontalCenter: parent.horizontalCenter
            y: 40
            width: 320
            height: 40
            placeholderText: formPage.accountPlaceholder
            iconUrl: editTextField.activeFocus ? formPage.pageStyle.accountActiveIcon_img
                                               : formPage.pageStyle.accountIcon_img
            isShowRightImage: false
            activeColor: formPage.pageStyle.editActiveBorderColor
            enableColor: formPage.pageStyle.editBorderColor
            editTextColor: formPage.pageStyle.editTextColor
            placeholderTextColor: formPage.pageStyle.placeholderColor
            editTextFontPixSize: 15
            buttonBorderWidth: 1
            textMargin: 34
            leftMargin: 10
            validator: formPage.accountValidator
            onTextChanged: formPage.resultShown = false
        }

        LineEdit {
            id: codeField
            objectName: "codeField"
            anchors.left: accountField.left
            anchors.top: accountField.bottom
            anchors.topMargin: 14
            width: 200
            height: 40
            placeholderText: "请输入验证码"
            iconUrl: editTextField.activeFocus ? formPage.pageStyle.codeActiveIcon_img : formPage.pageStyle.codeIcon_img
            isShowRightImage: false
            activeColor: formPage.pageStyle.editActiveBorderColor
            enableColor: formPage.pageStyle.editBorderColor
            editTextColor: formPage.pageStyle.editTextColor
            placeholderTextColor: formPage.pageStyle.placeholderColor
            editTextFontPixSize: 15
            buttonBorderWidth: 1
            textMargin: 34
            leftMargin: 10
            validator: RegularExpressionValidator { regularExpression: /^[0-9]*$/ }
            onTextChanged: formPage.resultShown = false
        }

        DrawButton {
            id: codeButton
            objectName: "codeButton"
            anchors.right: accountField.right
            anchors.verticalCenter: codeField.verticalCenter
            width: 110
            height: 40
            radius: 4
            borderWidth: 1
            isEnable: formPage.canRequestCode
            buttonText: countdownTimer.running ? "再次获取 %1s".arg(formPage.countdownLeft) : "获取验证码"
            textPixelSize: 14
            normalBgColor: formPage.pageStyle.contentBgColor
            hoverBgColor: formPage.pageStyle.contentBgColor
            pressedBgColor: formPage.pageStyle.contentBgColor
            disableBgColor: formPage.pageStyle.contentBgColor
            normalBorderColor: formPage.pageStyle.buttonBgColor
            hoverBorderColor: formPage.pageStyle.buttonHoverColor
            pressedBorderColor: formPage.pageStyle.buttonBgColor
            disableBorderColor: formPage.pageStyle.editBorderColor
            normalTextColor: formPage.pageStyle.codeButtonTextColor
            hoverTextColor: formPage.pageStyle.codeButtonTextColor
            pressedTextColor: formPage.pageStyle.codeButtonTextColor
            disableTextColor: formPage.pageStyle.codeButtonDisableTextColor
            onClicked: formPage.requestCode()
        }

        LineEdit {
            id: passwordField
            objectName: "passwordField"
            anchors.left: accountField.left
            anchors.top: codeField.bottom
            anchors.topMargin: 14
            width: 320
            height: 40
            placeholderText: formPage.passwordPlaceholder
            isPwd: true
            iconUrl: editTextField.activeFocus ? formPage.pageStyle.passwordActiveIcon_img
                                               : formPage.pageStyle.passwordIcon_img
            rightOPenImageUrl: formPage.pageStyle.eyeOpen_img
            rightCloseImageUrl: formPage.pageStyle.eyeClose_img
            activeColor: formPage.pageStyle.editActiveBorderColor
            enableColor: formPage.pageStyle.editBorderColor
            editTextColor: formPage.pageStyle.editTextColor
            placeholderTextColor: formPage.pageStyle.placeholderColor
            editTextFontPixSize: 15
            buttonBorderWidth: 1
            textMargin: 34
            leftMargin: 10
            rightMargin: 10
            // Typed or pasted, a password keeps its first 20 characters.
            editTextField.maximumLength: 20
            onTextChanged: formPage.resultShown = false
        }

        Text {
            id: passwordHint
            objectName: "passwordHint"
            anchors.left: accountField.left
            anchors.top: passwordField.bottom
            anchors.topMargin: 5
            text: "请输入由英文字母和数字组成的 8~20位密码"
            textFormat: Text.PlainText
            font.family: ScreenTools.fontFamily
            font.pixelSize: 12
            color: formPage.hintIsError ? formPage.pageStyle.hintErrorColor : formPage.pageStyle.hintTextColor
        }

        LineEdit {
            id: repeatField
            objectName: "repeatField"
            anchors.left: accountField.left
            anchors.top: passwordHint.bottom
            anchors.topMargin: 8
            width: 320
            height: 40
            placeholderText: formPage.repeatPlaceholder
            isPwd: true
            iconUrl: editTextField.activeFocus ? formPage.pageStyle.passwordActiveIcon_img
                                               : formPage.pageStyle.passwordIcon_img
            rightOPenImageUrl: formPage.pageStyle.eyeOpen_img
            rightCloseImageUrl: formPage.pageStyle.eyeClose_img
            activeColor: formPage.pageStyle.editActiveBorderColor
            enableColor: formPage.pageStyle.editBorderColor
            editTextColor: formPage.pageStyle.editTextColor
            placeholderTextColor: formPage.pageStyle.placeholderColor
            editTextFontPixSize: 15
            buttonBorderWidth: 1
            textMargin: 34
            leftMargin: 10
            rightMargin: 10
            editTextField.maximumLength: 20
            onTextChanged: formPage.resultShown = false
        }

        Row {
            id: agreeRow
            anchors.left: accountField.left
            anchors.leftMargin: -6
            anchors.top: repeatField.bottom
            anchors.topMargin: 10
            spacing: 0

            CustomCheckBox {
                id: agreeBox
                objectName: "agreeBox"
                anchors.verticalCenter: parent.verticalCenter
                checked: false
                boxText: "我已阅读并同意"
                textPixelSize: 13
                isImageBox: true
                checkedImageUrl: formPage.pageStyle.boxChecked_img
                unCheckedImageUrl: formPage.pageStyle.boxUnchecked_img
                hoverImageUrl: formPage.pageStyle.boxHover_img
                boxBorderColor: formPage.pageStyle.boxTextColor
                boxPressedBorderColor: formPage.pageStyle.boxTextColor
            }
            CustomText {
                objectName: "agreementFirst"
                anchors.verticalCenter: parent.verticalCenter
                text: formPage.agreementFirst
                textPixelSize: 13
                isLinkText: false
                textColor: formPage.pageStyle.agreeTextColor
            }
            CustomText {
                objectName: "agreementSecond"
                anchors.verticalCenter: parent.verticalCenter
                text: formPage.agreementSecond
                textPixelSize: 13
                isLinkText: false
                textColor: formPage.pageStyle.agreeTextColor
            }
        }

        DrawButton {
            objectName: "submitButton"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: agreeRow.bottom
            anchors.topMargin: 12
            width: 320
            height: 42
            radius: 4
            borderWidth: 0
            isEnable: formPage.canSubmit
            buttonText: formPage.submitText
            textPixelSize: 16
            normalBgColor: formPage.pageStyle.buttonBgColor
            hoverBgColor: formPage.pageStyle.buttonHoverColor
            pressedBgColor: formPage.pageStyle.buttonBgColor
            disableBgColor: formPage.pageStyle.buttonDisableColor
            disableBorderColor: formPage.pageStyle.buttonDisableColor
            normalTextColor: formPage.pageStyle.buttonTextColor
            hoverTextColor: formPage.pageStyle.buttonTextColor
            pressedTextColor: formPage.pageStyle.buttonTextColor
            disableTextColor: formPage.pageStyle.buttonTextColor
            onClicked: formPage.submit()
        }

        // The notice of the form, over the middle of the page.
        Rectangle {
            objectName: "noticeOverlay"
            anchors.centerIn: parent
            width: Math.min(parent.width - 40, noticeText.implicitWidth + 40)
            height: noticeText.implicitHeight + 20
            radius: 6
            color: formPage.pageStyle.noticeBgColor
            opacity: 0.85
            visible: noticeTimer.running
            Text {
                id: noticeText
                objectName: "noticeText"
                anchors.centerIn: parent
                width: Math.min(implicitWidth, parent.parent.width - 80)
                text: formPage.noticeMessage
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.family: ScreenTools.fontFamily
                font.pixelSize: 14
                color: formPage.pageStyle.noticeTextColor
            }
        }
    }
}
