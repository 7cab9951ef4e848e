import QtQuick 2.15
import QtQuick.Controls 2.15
import ScreenTools 1.0

// The picture page: night vision, flip and the camera's two volumes. A
// typed volume must be a whole number; it is clamped to 0..100 and moves
// its slider (1..100).
Item {
    id: imagePage
    objectName: "imagePage"

    property var setting: null
    property bool micInvalid: false
    property bool speakInvalid: false
    readonly property bool volumeInvalid: micInvalid || speakInvalid
    readonly property string volumeError: volumeInvalid ? "请输入0到100的整数" : ""

    // Takes a field's text into its slider; false when it is no whole number.
    function commitVolume(field, slider, property) {
        var text = field.text
        if (!/^[0-9]+$/.test(text))
            return false
        var n = Math.max(0, Math.min(100, Number(text)))
        slider.value = n
        setting[property] = Math.round(slider.value)
        field.text = String(Math.round(slider.value))
        return true
    }

    function commitMic() {
        micInvalid = !commitVolume(micField, micSlider, "micVolume")
    }

    function commitSpeak() {
        speakInvalid = !commitVolume(speakField, speakSlider, "speakVolume")
    }

    function save() {
        if (setting.isVolumeSet) {
            if (micField.text !== String(Math.round(micSlider.value)))
                commitMic()
            if (speakField.text !== String(Math.round(speakSlider.value)))
                commitSpeak()
            if (volumeInvalid)
                return
        }
        setting.deviceSetWaiting("SetImageInfoData")
        setting.managerModel.setImageInfoData(setting.deviceUid, setting.nightVisionMode, setting.imageFlip,
                                              Math.round(micSlider.value), Math.round(speakSlider.value))
    }

    Connections {
        target: imagePage.setting
        function onMicVolumeChanged() {
            micSlider.value = imagePage.setting.micVolume
            micField.text = String(Math.round(micSlider.value))
            imagePage.micInvalid = false
        }
        function onSpeakVolumeChanged() {
            speakSlider.value = imagePage.setting.speakVolume
            speakField.text = String(Math.round(speakSlider.value))
            imagePage.speakInvalid = false
        }
    }

    Component.onCompleted: {
        micSlider.value = setting.micVolume
        speakSlider.value = setting.speakVolume
        micField.text = String(Math.round(micSlider.value))
        speakField.text = String(Math.round(speakSlider.value))
    }

    Column {
        x: 40
        y: 24
        spacing: 14

        Text {
            text: "画面设置"
            font.family: ScreenTools.fontFamily
            font.pixelSize: 15
            font.bold: true
            color: ImageInformationStyle.titleTextColor
        }
        Row {
            spacing: 10
            Text {
                width: 90
                anchors.verticalCenter: parent.verticalCenter
                text: "夜视模式:"
                font.family: ScreenTools.fontFamily
                font.pixelSize: 14
                color: ImageInformationStyle.labelTextColor
            }
            Repeater {
                model: ["普通夜视", "定时全彩", "智能全彩"]
                RadioButton {
                    objectName: "nightMode_" + index
                    text: modelData
                    font.family: ScreenTools.fontFamily
                    font.pixelSize: 14
                    checked: imagePage.setting && imagePage.setting.nightVisionMode === index
                    onClicked: imagePage.setting.nightVisionMode = index
                }
            }
        }
        Row {
            spacing: 10
            visible: imagePage.setting ? imagePage.setting.isImageRollovers : false
            Text {
                width: 90
                anchors.verticalCenter: parent.verticalCenter
                text: "图像翻转:"
                font.family: ScreenTools.fontFamily
                font.pixelSize: 14
                color: ImageInformationStyle.labelTextColor
            }
            Switch {
                objectName: "flipSwitch"
                checked: imagePage.setting ? imagePage.setting.imageFlip === 1 : false
                onToggled: imagePage.setting.imageFlip = checked ? 1 : 0
            }
        }
        Text {
            visible: audio.visible
            text: "音频设置"
            font.family: ScreenTools.fontFamily
            font.pixelSize: 15
            font.bold: true
            color: ImageInformationStyle.titleTextColor
        }
        Column {
            id: audio
            objectName: "audioSection"
            visible: imagePage.setting ? imagePage.setting.isVolumeSet : false
            spacing: 8
            Row {
                spacing: 10
                Text {
                    width: 90
                    anchors.verticalCenter: parent.verticalCenter
                    text: "输入音量:"
                    font.family: ScreenTools.fontFamily
                    font.pixelSize: 14
                    color: ImageInformationStyle.labelTextColor
                }
                Slider {
                    id: micSlider
                    objectName: "micSlider"
                    width: 300
                    from: 1
                    to: 100
                    stepSize: 1
                    onMoved: {
                        imagePage.setting.micVolume = Math.round(value)
                        micField.text = String(Math.round(value))
                        imagePage.micInvalid = false
                    }
                }
                TextField {
                    id: micField
                    objectName: "micField"
                    width: 64
                    height: 30
                    selectByMouse: true
                    font.pixelSize: 13
                    onEditingFinished: imagePage.commitMic()
                }
            }
            Row {
                spacing: 10
                Text {
                    width: 90
                    anchors.verticalCenter: parent.verticalCenter
                    text: "输出音量:"
                    font.family: ScreenTools.fontFamily
                    font.pixelSize: 14
                    color: ImageInformationStyle.labelTextColor
                }
                Slider {
                    id: speakSlider
                    objectName: "speakSlider"
                    width: 300
                    from: 1
                    to: 100
                    stepSize: 1
                    onMoved: {
                        imagePage.setting.speakVolume = Math.round(value)
                        speakField.text = String(Math.round(value))
                        imagePage.speakInvalid = false
                    }
                }
                TextField {
                    id: speakField
                    objectName: "speakField"
                    width: 64
                    height: 30
                    selectByMouse: true
                    font.pixelSize: 13
                    onEditingFinished: imagePage.commitSpeak()
                }
            }
            Text {
                objectName: "volumeErrorText"
                x: 100
                height: 14
                text: imagePage.volumeError
                font.family: ScreenTools.fontFamily
                font.pixelSize: 12
                color: ImageInformationStyle.errorTextColor
            }
        }
    }

    Row {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 30
        spacing: 20
        SettingButton {
            objectName: "cancelButton"
            text: "取消"
            onClicked: imagePage.setting.closeWindow()
        }
        SettingButton {
            objectName: "saveButton"
            text: "保存"
            primary: true
            onClicked: imagePage.save()
        }
    }
}
