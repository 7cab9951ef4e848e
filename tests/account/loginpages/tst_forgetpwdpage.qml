import QtQuick 2.15
import QtTest 1.15

// The password-reset page ("忘记密码") of the own-account windows.
Item {
    width: 400
    height: 300

    FormPageCase {
        name: "ForgetPwdPage"
        pageIndex: 1
        pageObjectName: "forgetPwdPage"
        shotName: "forgetpwdpage"
        submitPath: "/v3/am/reset_password"
        account: "13800001111"
        successNotice: "重置密码成功，请登录!"
        successRows: [
            {tag: "phone", account: "13800001111", password: "newpass12", oldPassword: "abcd1234"},
            {tag: "e-mail", account: "own@example.com", password: "abcd5678", oldPassword: "abcd1234"}
        ]
        codeFailureRows: [
            {tag: "E_006_002", reply: {code: "E_006_002"}, text: "手机号不可用"},
            {tag: "E_006_003", reply: {code: "E_006_003"}, text: "邮箱不可用"},
            {tag: "E_006_004", reply: {code: "E_006_004"}, text: "发送sms错误"},
            {tag: "E_006_005", reply: {code: "E_006_005"}, text: "发送Email错误!"},
            {tag: "E_006_006", reply: {code: "E_006_006"}, text: "发送频率太快!"},
            {tag: "E_000_002", reply: {code: "E_000_002"}, text: "系统错误!"},
            {tag: "E_006_012", reply: {code: "E_006_012"}, text: "获取验证码失败"},
            {tag: "HTML 500", reply: {fault: "html500"}, text: "获取验证码失败"}
        ]
        submitFailureRows: [
            {tag: "E_006_001", reply: {code: "E_006_001"}, text: "手机号为空"},
            {tag: "E_006_002", reply: {code: "E_006_002"}, text: "手机号错误"},
            {tag: "E_006_003", reply: {code: "E_006_003"}, text: "email不可用"},
            {tag: "E_006_007", reply: {code: "E_006_007"}, text: "验证码错误"},
            {tag: "E_006_008", reply: {code: "E_006_008"}, text: "验证码错误!"},
            {tag: "E_006_009", reply: {code: "E_006_009"}, text: "密码错误!"},
            {tag: "E_006_015", reply: {code: "E_006_015"}, text: "手机号码未注册!"},
            {tag: "E_006_016", reply: {code: "E_006_016"}, text: "email未注册!"},
            {tag: "E_000_002", reply: {code: "E_000_002"}, text: "连接服务器失败!"},
            {tag: "E_006_010", reply: {code: "E_006_010"}, text: "修改密码失败"},
            {tag: "E_006_017", reply: {code: "E_006_017"}, text: "修改密码失败"},
            {tag: "not JSON", reply: {fault: "notJson"}, text: "修改密码失败"}
        ]

        // A phone number, or an e-mail address while it can still grow into one.
        function test_typed_data() {
            return [
                {tag: "phone", typed: "13800001111", kept: "13800001111"},
                {tag: "long e-mail", typed: "zhangsanfeng1234567890@qq.com", kept: "zhangsanfeng1234567890@qq.com"},
                {tag: "two dots", typed: "a..b", kept: "a.b"},
                {tag: "space", typed: "a b@c", kept: "ab@c"}
            ]
        }

        function test_typed(data) {
            showPage(pageIndex)
            type("accountField", data.typed)
            compare(text("accountField"), data.kept)
            if (data.tag === "long e-mail")
                shot("forgetpwdpage-email")
        }
    }
}
