import QtQuick 2.7
import Cardela 1.0
import "style.js" as Style

// One processing module of a machine widget: its letter and input meter, the
// input's name and the outputs it feeds.
Rectangle {
    id: module

    property var machine: null
    property int moduleIndex: 0
    property bool checked: false
    property bool isCurrent: false
    readonly property var input: machine && moduleIndex < machine.inputs.length ? machine.inputs[moduleIndex] : null
    readonly property string letter: "ABCD".charAt(moduleIndex)
    readonly property string outputsText: {
        if (!machine)
            return ""
        var block = "DSP " + letter, numbers = []
        var outs = machine.outputs
        for (var i = 0; i < outs.length; ++i) {
            if (outs[i].routing && outs[i].routing.value === block)
                numbers.push(i + 1)
        }
        return numbers.join(", ")
    }
    readonly property color textColor: checked ? Style.blueVossa : "white"

    signal clickEvent()

    height: 35
    color: checked ? textColor : Style.machine.defaultMachineBorderColor
    Rectangle {
        anchors { fill: parent; margins: module.checked ? 2 : 1 }
        color: module.checked ? Style.machine.currentMachineColor : Style.machine.defaultMachineColor
    }

    Row {
        x: 4; y: 2
        spacing: 4
        Text {
            text: module.letter
            color: module.textColor
            font { family: Style.fontFamily; pixelSize: 10; bold: true }
        }
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 9; height: 5; radius: 2
            visible: module.machine && module.machine.connectionStatus !== 0
            color: !module.machine || module.machine.connectionStatus === 2 || !module.input || !module.input.meter
                   ? Style.meter.idle : Style.meterBandColor(inputBand.band)

            MeterBand {
                id: inputBand
                // Out of sight, it follows nothing.
                source: module.input && module.visible ? module.input.meter : null
                thresholds: Style.inputMeterBands
            }
        }
    }
    ElidingText {
        x: 4; y: 13
        width: module.width - 8
        // "name" is the factory placeholder of an input never named.
        text: module.input && module.input.name && module.input.name.value !== "name" ? module.input.name.value : ""
        color: module.textColor
        font.pixelSize: 9
    }
    ElidingText {
        x: 4; y: 23
        width: module.width - 8
        text: module.outputsText === "" ? "unused" : module.outputsText
        font { pixelSize: 9; italic: module.outputsText === "" }
        color: module.textColor
        opacity: module.outputsText === "" ? 0.7 : 1
    }

    MouseArea {
        id: moduleArea
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: module.clickEvent()
    }

    HoverTip {
        area: moduleArea
        describe: function () {
            var name = module.input && module.input.name ? String(module.input.name.value) : ""
            return "DSP " + module.letter + (name !== "" && name !== "name" ? " " + name : "")
                   + " → " + (module.outputsText === "" ? "no output" : "outputs " + module.outputsText)
                   + (module.machine ? " · " + module.machine.name : "")
        }
    }
}
