import QtQuick 2.15
import QtQuick.Controls 2.15
import ScreenTools 1.0

// The buttons of the settings pages: primary (filled) or plain.
Button {
    id: settingButton

    property bool primary: false

    width: 96
    height: 34
    font.family: ScreenTools.fontFamily
    font.pixelSize: 14
    contentItem: Text {
        text: settingButton.text
        font: settingButton.font
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: !settingButton.enabled ? DeviceSettingStyle.buttonDisabledTextColor
                                      : (settingButton.primary ? DeviceSettingStyle.primaryButtonTextColor
                                                               : DeviceSettingStyle.buttonTextColor)
    }
    background: Rectangle {
        radius: 4
        border.width: settingButton.primary ? 0 : 1
        border.color: DeviceSettingStyle.buttonBorderColor
        color: !settingButton.enabled ? DeviceSettingStyle.buttonDisabledBgColor
                                      : (settingButton.primary
                                         ? (settingButton.down ? DeviceSettingStyle.primaryButtonPressedColor
                                                               : DeviceSettingStyle.primaryButtonColor)
                                         : (settingButton.down ? DeviceSettingStyle.buttonPressedColor
                                                               : DeviceSettingStyle.buttonColor))
    }
}
