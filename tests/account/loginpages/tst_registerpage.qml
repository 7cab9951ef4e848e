import QtQuick 2.15
import QtTest 1.15

// The registration page ("账号注册") of the own-account windows.
Item {
    width: 400
    height: 300

    FormPageCase {
        name: "RegisterPage"
        pageIndex: 2
        pageObjectName: "registerPage"
        shotName: "registerpage"
        submitPath: "/v3/am/register"
        account: "13900002222"
        successNotice: "注册成功，请登录!"
        successRows: [
            {tag: "new phone", account: "13900002222", password: "newpass12", oldPassword: ""}
        ]
        codeFailureRows: [
            {tag: "E_006_002", reply: {code: "E_006_002"}, text: "手机号不可用"},
            {tag: "E_006_003", reply: {code: "E_006_003"}, text: "邮箱不可用"},
            {tag: "E_006_004", reply: {code: "E_006_004"}, text: "发送验证码错误"},
            {tag: "E_006_005", reply: {code: "E_006_005"}, text: "发送Email错误!"},
            {tag: "E_006_006", reply: {code: "E_006_006"}, text: "发送频率太快!"},
            {tag: "E_000_002", reply: {code: "E_000_002"}, text: "连接服务器失败"},
            {tag: "E_006_012", reply: {code: "E_006_012"}, text: "获取验证码失败"},
            {tag: "not JSON", reply: {fault: "notJson"}, text: "获取验证码失败"}
        ]
        submitFailureRows: [
            {tag: "E_006_001", reply: {code: "E_006_001"}, text: "手机号为空"},
            {tag: "E_006_003", reply: {code: "E_006_003"}, text: "email不可用"},
            {tag: "E_006_007", reply: {code: "E_006_007"}, text: "验证码错误"},
            {tag: "E_006_008", reply: {code: "E_006_008"}, text: "验证码错误!"},
            {tag: "E_006_009", reply: {code: "E_006_009"}, text: "密码错误!"},
            {tag: "E_006_010", reply: {code: "E_006_010"}, text: "手机号已注册!"},
            {tag: "E_000_002", reply: {code: "E_000_002"}, text: "连接服务器失败!"},
            {tag: "E_006_002", reply: {code: "E_006_002"}, text: "注册失败"},
            {tag: "E_006_011", reply: {code: "E_006_011"}, text: "注册失败"},
            {tag: "HTML 500", reply: {fault: "html500"}, text: "注册失败"}
        ]

        // The phone field and the code field take digits only.
        function test_typed_data() {
            return [
                {tag: "phone", field: "accountField", typed: "13800001111", kept: "13800001111"},
                {tag: "phone with letters", field: "accountField", typed: "138a 0@0.1", kept: "138001"},
                {tag: "code", field: "codeField", typed: "12ab34", kept: "1234"}
            ]
        }

        function test_typed(data) {
            showPage(pageIndex)
            type(data.field, data.typed)
            compare(text(data.field), data.kept)
        }
    }
}
