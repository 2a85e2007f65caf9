import QtQuick 2.7
import "style.js" as Style

// The console strip of a channel: index, name, MUTE, limiter lamps (outputs),
// the gain fader with its meter and field, POL Ø and the delay field. Every
// interface is optional; absent ones leave their control out.
Rectangle {
    id: slice

    property string indexLabel: ""
    property var nameParam: null
    property var presetNameParam: null
    property var muteParam: null
    property var gainParam: null
    property var delayParam: null
    property var meterParam: null
    property var polarityParam: null
    property var limiter: null
    property string kind: "input"          // "input" or "output"
    property string model: ""
    property int connectionStatus: 1
    property bool showName: true
    property var groupMemberShip: []       // inputs: the membership flags

    readonly property bool isOutput: kind === "output"
    // "Input A", "Output 3" and whose: for the tooltips.
    readonly property string channelCaption: (isOutput ? "Output " : "Input ") + indexLabel
    function owned(text) {
        var owner = typeof system !== "undefined" ? Style.ownerName(system) : ""
        return text + " · " + slice.channelCaption + (owner !== "" ? " · " + owner : "")
    }
    readonly property string presetName: presetNameParam ? String(presetNameParam.value) : ""
    readonly property string channelName: {
        if (isOutput)
            return presetName === "FLAT" ? "FLAT MONO"
                                         : presetName + " " + (nameParam ? String(nameParam.value) : "")
        return nameParam ? String(nameParam.value) : ""
    }
    readonly property bool groupMuted: {
        if (isOutput || typeof system === "undefined" || !system)
            return false
        var groups = system.groups
        for (var i = 0; i < groups.length; ++i) {
            var g = groups[i]
            if (groupMemberShip[g.index()] === true && g.mute.value)
                return true
        }
        return false
    }

    width: 70
    height: 435
    color: "black"
    border.color: "white"

    Column {
        anchors { fill: parent; margins: 4 }
        spacing: 4

        Text {
            width: parent.width
            text: slice.indexLabel
            color: "#eee"
            font.pixelSize: 9
            horizontalAlignment: Text.AlignHCenter
        }
        ElidingText {
            visible: slice.showName
            width: parent.width
            height: 12
            text: slice.channelName
            color: "#eee"
            font.pixelSize: 9
            font.italic: slice.presetName === "" && slice.isOutput
        }
        Rectangle { visible: slice.showName; width: parent.width; height: 1; color: Style.blueVossa }

        Checkable {
            objectName: "muteButton"
            visible: slice.muteParam !== null
            width: parent.width
            height: 30
            name: "MUTE"
            fontSize: 11
            checked: slice.muteParam ? slice.muteParam.value : false
            checkedColor: Style.muteOnColor
            blinking: slice.isOutput ? (typeof system !== "undefined" && system && system.muteAll) : slice.groupMuted
            blinkInterval: slice.isOutput ? 600 : 700
            toolTipDescribe: function () {
                return slice.owned(slice.muteParam && slice.muteParam.value ? "Muted (click to unmute)" : "Not muted (click to mute)")
            }
            onClickEvent: if (slice.muteParam) slice.muteParam.actionSet(!slice.muteParam.value)
        }

        Row {
            visible: slice.isOutput && slice.limiter !== null
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 6
            Repeater {
                model: {
                    var l = slice.limiter
                    if (!l)
                        return []
                    if (Style.isProcessorModel(slice.model))
                        return [{ caption: "Tmax", lit: l.tmaxHaveGainReduction.value },
                                { caption: "Xmax", lit: l.xmaxHaveGainReduction.value }]
                    return [{ caption: "Amp", lit: l.ampProtecGainReduction.value !== 0 },
                            { caption: "Driver", lit: l.driverProtecGainReduction.value !== 0 }]
                }
                delegate: Column {
                    Rectangle {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 12; height: 12; radius: 6
                        color: modelData.lit ? "#e00" : Qt.darker("#e00", 4)
                        HoverTip {
                            objectName: "limiterLampTip"
                            describe: function () {
                                return slice.owned(modelData.caption + " limiter " + (modelData.lit ? "reducing the gain" : "idle"))
                            }
                        }
                    }
                    Text { text: modelData.caption; color: "#eee"; font.pixelSize: 9 }
                }
            }
        }

        Item {
            width: parent.width
            height: gainFader.height
            Loader {
                active: slice.meterParam !== null
                visible: active
                // Level with the fader's travel, clear of the gain field below it.
                y: Math.max(0, gainFader.faderHeight - (item ? item.height : 0))
                sourceComponent: slice.isOutput ? outMeter : inMeter
            }
            GainFader {
                id: gainFader
                objectName: "gainFader"
                width: parent.width
                fieldWidth: parent.width
                faderOffset: slice.meterParam !== null ? 14 : 0
                faderHeight: slice.isOutput ? 190 : 215
                param: slice.gainParam
                toolTipContext: slice.channelCaption
            }
        }

        Checkable {
            objectName: "polarityButton"
            visible: slice.polarityParam !== null
            width: parent.width
            height: 30
            name: "POL Ø"
            fontSize: 11
            checked: slice.polarityParam ? slice.polarityParam.value : false
            toolTipDescribe: function () {
                return slice.owned("Polarity " + (slice.polarityParam && slice.polarityParam.value ? "inverted" : "normal"))
            }
            onClickEvent: if (slice.polarityParam) slice.polarityParam.actionSet(!slice.polarityParam.value)
        }

        DelayEdit {
            objectName: "delayField"
            visible: slice.delayParam !== null
            width: parent.width
            param: slice.delayParam
            toolTipContext: "Delay · " + slice.channelCaption
        }
    }

    Component {
        id: inMeter
        InMeter {
            level: slice.meterParam ? slice.meterParam.value : -195
            active: slice.connectionStatus !== 0 && slice.connectionStatus !== 2
        }
    }
    Component {
        id: outMeter
        OutMeter {
            level: slice.meterParam ? slice.meterParam.value : -195
            active: slice.connectionStatus !== 0 && slice.connectionStatus !== 2
        }
    }
}
