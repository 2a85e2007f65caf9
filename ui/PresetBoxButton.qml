import QtQuick 2.7
import "style.js" as Style
import "presets.js" as Presets

// The preset of an output: preset and variant name, the feeding module's
// preset in grey italics when the output has none, and "inconsistent preset"
// when the two outputs of a multi-output variant disagree.
Rectangle {
    id: button

    property var machine: null
    property int outIndex: 0
    readonly property var output: machine ? machine.outputs[outIndex] : null
    readonly property string presetName: output ? String(output.presetName.value) : ""
    readonly property string variantName: output ? String(output.variantName.value) : ""
    readonly property string feedingPreset: {
        if (!output)
            return ""
        var module = ["DSP A", "DSP B", "DSP C", "DSP D"].indexOf(output.routing.value)
        return module >= 0 && module < machine.inputs.length ? String(machine.inputs[module].presetName.value) : ""
    }
    readonly property bool inconsistent: {
        if (!output || presetName === "")
            return false
        var preset = Presets.get_preset_by_name(system.presets, presetName)
        if (!preset)
            return false
        var count = preset.variantOutCounts[Presets.get_variant_id_from_name(preset.variantNames, variantName)]
        if (!(count > 1))
            return false
        var other = outIndex % 2 === 1 ? outIndex - 1 : outIndex + 1
        if (other < 0 || other >= machine.outputs.length)
            return false
        var o = machine.outputs[other]
        return String(o.presetName.value) !== presetName || String(o.variantName.value) !== variantName
    }

    signal clickEvent()

    width: 220; height: 25
    color: area.containsMouse ? "#222" : "black"
    border.color: "white"

    Text {
        id: label
        objectName: "presetButtonText"
        anchors { fill: parent; leftMargin: 6; rightMargin: button.inconsistent ? 110 : 6 }
        verticalAlignment: Text.AlignVCenter
        horizontalAlignment: button.inconsistent ? Text.AlignLeft : Text.AlignHCenter
        elide: Text.ElideRight
        opacity: button.inconsistent ? 0.5 : 1
        text: button.presetName !== "" ? button.presetName + " " + button.variantName : button.feedingPreset
        color: button.presetName !== "" ? "white" : "lightgrey"
        font { family: Style.fontFamily; pixelSize: 12; italic: button.presetName === "" }
    }
    Rectangle {
        anchors { fill: parent; margins: 1 }
        visible: button.inconsistent
        color: Qt.rgba(0.5, 0.5, 0.5, 0.6)
        Text {
            objectName: "inconsistentText"
            anchors { fill: parent; rightMargin: 6 }
            horizontalAlignment: Text.AlignRight
            verticalAlignment: Text.AlignVCenter
            text: "inconsistent preset"
            color: "white"
            font { family: Style.fontFamily; pixelSize: 14; bold: true; italic: true }
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: {
            var o = button.output
            var module = ["DSP A", "DSP B", "DSP C", "DSP D"].indexOf(o.routing.value)
            var input = module >= 0 && module < button.machine.inputs.length ? button.machine.inputs[module] : null
            console.debug("modulePresetNumber " + o.modulePresetNumber + " presetId " + o.presetId
                          + " input presetNumber " + (input ? input.presetNumber : "-")
                          + " input presetName " + (input ? input.presetName.value : "-")
                          + " output presetName " + o.presetName.value)
            button.clickEvent()
        }
    }

    HoverTip {
        area: area
        describe: function () {
            var o = button.output
            return "Output " + (button.outIndex + 1) + ": "
                   + (button.presetName !== "" ? button.presetName + " " + button.variantName : "no preset")
                   + (button.machine ? " · " + button.machine.name : "")
        }
    }
}
