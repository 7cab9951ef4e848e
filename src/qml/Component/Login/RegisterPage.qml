import QtQuick 2.15
import OCL.Enum 1.0

// Registration of an own account by phone number: a code sent to the
// phone, a password typed twice and the agreement.
AccountFormPage {
    id: registerPage
    objectName: "registerPage"

    pageStyle: RegisterPageStyle
    windowTitle: "账号注册"
    isReset: false
    accountPlaceholder: "请输入手机号"
    accountValidator: RegularExpressionValidator { regularExpression: /^[0-9]*$/ }
    passwordPlaceholder: "请输入密码"
    repeatPlaceholder: "请再次输入密码"
    agreementFirst: "用户协议、"
    agreementSecond: "隐私政策"
    submitText: "注 册"
    successNotice: "注册成功，请登录!"

    codeFailureTexts: [
        [OclEnum.LoginResult.ePhoneNumberError, "手机号不可用"],
        [OclEnum.LoginResult.eMailError, "邮箱不可用"],
        [OclEnum.LoginResult.eSendSmsError, "发送验证码错误"],
        [OclEnum.LoginResult.eSendEmailError, "发送Email错误!"],
        [OclEnum.LoginResult.eRequestsRrequent, "发送频率太快!"],
        [OclEnum.LoginResult.eSystemError, "连接服务器失败"]
    ]
    submitFailureTexts: [
        [OclEnum.LoginResult.ePhoneOrEmailEmpty, "手机号为空"],
        [OclEnum.LoginResult.eMailError, "email不可用"],
        [OclEnum.LoginResult.eVerifyCodeInvalid, "验证码错误"],
        [OclEnum.LoginResult.eVerifyCodeError, "验证码错误!"],
        [OclEnum.LoginResult.ePasswordInvalid, "密码错误!"],
        [OclEnum.LoginResult.ePhoneHaveRegistered, "手机号已注册!"],
        [OclEnum.LoginResult.eSystemError, "连接服务器失败!"]
    ]
    submitFallbackText: "注册失败"
}
