import QtQuick 2.15
import OCL.Enum 1.0

// Password reset of an own account by phone number or e-mail address: a
// code sent to it, the new password typed twice and the agreement.
AccountFormPage {
    id: forgetPwdPage
    objectName: "forgetPwdPage"

    pageStyle: ForgetPwdPageStyle
    windowTitle: "忘记密码"
    isReset: true
    accountPlaceholder: "请输入手机号码或邮箱"
    // A phone number, or an e-mail address while it can still grow into one.
    accountValidator: RegularExpressionValidator {
        regularExpression: /^[a-zA-Z0-9]+([_|.][a-zA-Z0-9]+)*@[a-zA-Z0-9]+([_|.][a-zA-Z0-9]+)*\.[a-zA-Z]{2,3}$/
    }
    passwordPlaceholder: "请输入新密码"
    repeatPlaceholder: "请再次输入新密码"
    agreementFirst: "《用户协议》"
    agreementSecond: "《隐私政策》"
    submitText: "确 定"
    successNotice: "重置密码成功，请登录!"

    codeFailureTexts: [
        [OclEnum.LoginResult.ePhoneNumberError, "手机号不可用"],
        [OclEnum.LoginResult.eMailError, "邮箱不可用"],
        [OclEnum.LoginResult.eSendSmsError, "发送sms错误"],
        [OclEnum.LoginResult.eSendEmailError, "发送Email错误!"],
        [OclEnum.LoginResult.eRequestsRrequent, "发送频率太快!"],
        [OclEnum.LoginResult.eSystemError, "系统错误!"]
    ]
    submitFailureTexts: [
        [OclEnum.LoginResult.ePhoneOrEmailEmpty, "手机号为空"],
        [OclEnum.LoginResult.ePhoneNumberError, "手机号错误"],
        [OclEnum.LoginResult.eMailError, "email不可用"],
        [OclEnum.LoginResult.eVerifyCodeInvalid, "验证码错误"],
        [OclEnum.LoginResult.eVerifyCodeError, "验证码错误!"],
        [OclEnum.LoginResult.ePasswordInvalid, "密码错误!"],
        [OclEnum.LoginResult.ePhoneHaveRegistered, "手机号已注册!"],
        [OclEnum.LoginResult.ePhoneNotRegistered, "手机号码未注册!"],
        [OclEnum.LoginResult.eMailNotRegistered, "email未注册!"],
        [OclEnum.LoginResult.eSystemError, "连接服务器失败!"]
    ]
    submitFallbackText: "修改密码失败"
}
