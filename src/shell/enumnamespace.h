/*
 * Defines the numeric codes that cross the program's interfaces as plain ints and registers them
 * with Qt's meta-object system. ConfigureManager, for example, takes an int index and compares it
 * with toInt of an enumerator. The values are written out because they are the contract:
 * renumbering one changes what a stored or passed int means.
 */
#pragma once

#include <QObject>

// The enums the program's objects and the QML pages share. QML sees them as
// OclEnum.<Enum>.<key> (module "OCL.Enum" 1.0). C++ passes them as int
// wherever they cross an interface.
namespace EnumNameSpace {
// Gives the namespace a meta-object of its own; the Q_ENUM_NS lines below need it to register
// their enums.
Q_NAMESPACE

enum class LanguageType { eEnglish = 0, eChina = 1 };
Q_ENUM_NS(LanguageType)

enum class TaskType {
    eBaseType = 0,
    eLoginType = 1,
    ePreviewType = 2,
    eDeviceType = 3,
    eCloundType = 4,
    ePageStyleType = 5,
};
Q_ENUM_NS(TaskType)

enum class VideoPageMode { eOneMode = 0, eFourMode = 1, eNineMode = 2, eSixtyFourMode = 3 };
// The values are positions in the list, not tile counts: eNineMode is 2, not 9.
Q_ENUM_NS(VideoPageMode)

enum class NetWorkModeType { eOnLineType = 0, eOffLineType = 1 };
Q_ENUM_NS(NetWorkModeType)

enum class DeviceType { eMonocularType = 0, eBinocularType = 1 };
Q_ENUM_NS(DeviceType)

enum class LoginType { eHaveLogin = 0, eNotLogin = 1 };
// Being signed in is 0 here, so the int must not be tested as a boolean.
Q_ENUM_NS(LoginType)

enum class ServerQuestUrl {
    eLoginUrl = 0,
    eLoginOutUrl = 1,
    eRegisterUrl = 2,
    eVerificationCode = 3,
    eModifyPassword = 4,
    eCheckVerifyCode = 5,
    eGetUserDeviceList = 6,
    eGetEventImageList = 7,
    eDeleteImageList = 8,
    eGetEventVideo = 9,
    // The numbering jumps from 9 to 11. serverUrl returns an empty string for 10, so keep the gap
    // rather than shifting the later values.
    eQueryWarnMsgList = 11,
    eCheckDeviceVersion = 12,
    eDeviceBindOrUnbind = 13,
    eModifyDeviceName = 14,
    eQueryDeviceMqttCluster = 15,
    eQueryApplicationUpdate = 16,
    eCorvaneLoginUrl = 17,
};
Q_ENUM_NS(ServerQuestUrl)

enum class LoginResult {
    // Zero stands for empty data and success is 1, unlike the common convention of zero for
    // success.
    eResultDataEmpty = 0,
    eSuccess = 1,
    ePhoneOrEmailEmpty = 2,
    ePhoneNumberError = 3,
    eMailError = 4,
    eNumberOrPwdError = 5,
    eAccountLock = 6,
    eSystemError = 7,
    eGetVerificationCodeFail = 8,
    eGetVerificationCodeSuccess = 9,
    eSendSmsError = 10,
    eSendEmailError = 11,
    eRequestsRrequent = 12,
    eVerifyCodeInvalid = 13,
    eRegisterFail = 14,
    eRegisterSuccess = 15,
    eVerifyCodeError = 16,
    ePasswordInvalid = 17,
    ePhoneHaveRegistered = 18,
    eMailHaveRegistered = 19,
    eForgetPwdFail = 20,
    eForgetPwdSuccess = 21,
    ePhoneNotRegistered = 22,
    eMailNotRegistered = 23,
    eForgetSuccess = 24,
    eAuthFail = 25,
    eAuthSuccess = 26,
    eLoginOutFail = 27,
    eLoginOutSuccess = 28,
    eLoginFail = 29,
    eLoginQuitApp = 30,
    eLoginIng = 31,
    eLoginFunctionCallFinished = 32,
    eLoginCorvaneCloseUi = 33,
};
Q_ENUM_NS(LoginResult)

enum class DeviceQuestUrl { eGetDeviceInfoList = 0, eGetDeviceFeatures = 1, eGetDeviceInfo = 2 };
Q_ENUM_NS(DeviceQuestUrl)

enum class AppDir {
    eGetCapturePictureDir = 0,
    eGetDeviceMessageDir = 1,
    eGetVideoDir = 2,
    eGetCertificateDir = 3,
    eGetAppUpdateDir = 4,
};
Q_ENUM_NS(AppDir)

enum class CloudRequestResult { eRequestFail = 0, eRequestSuccess = 1, eRequestTimeOut = 2, eRequestEmpty = 3 };
// Only 1 means success; 2 and 3 are non-zero too, so compare with the enumerator instead of
// testing for non-zero.
Q_ENUM_NS(CloudRequestResult)

enum class DeviceOperateMode { ePreviewMode = 0, ePlayBackMode = 1 };
Q_ENUM_NS(DeviceOperateMode)

enum class CustomObjCmd {
    eReNameResultCmd = 0,
    eMainWindowBusyIndicatorStatus = 1,
    eLoginCorvaneToPellorResult = 2,
};
Q_ENUM_NS(CustomObjCmd)

enum class ConfigureManagerGeneralCmd { eCorvaneCallBack = 1 };
Q_ENUM_NS(ConfigureManagerGeneralCmd)

} // namespace EnumNameSpace

namespace OclEnum = EnumNameSpace;

// The int value of an enumerator, for interfaces that carry plain ints.
template <typename E>
constexpr int toInt(E e) { return static_cast<int>(e); }
