import QtQuick 2.7
import QtQuick.Controls 2.2
import "style.js" as Style
import "presets.js" as Presets

// The settings of the displayed preset: what APPLY will do (or what is
// loaded), the variants, the cutoff fields of the loaded preset, APPLY.
Flickable {
    id: settings

    property var box: null
    readonly property var machine: box ? box.machine : null
    readonly property var output: box ? box.output : null
    readonly property int outIndex: box ? box.outIndex : 0
    readonly property var preset: box ? box.displayedPreset : null
    readonly property int checkIndex: box ? box.checkIndex : 0
    readonly property string presetName: preset ? preset.name : ""
    readonly property string variantName: preset && preset.variantNames.length > checkIndex ? preset.variantNames[checkIndex] : ""
    readonly property int outCount: box ? box.outCount : 1
    readonly property bool hasDirectRadiation: preset !== null && preset.variantNames.indexOf("DIRECT RADIATION") >= 0
    readonly property bool shortTitle: variantName === "DIRECT RADIATION" || variantName === "DOWN FILL"
    readonly property bool loaded: output !== null && preset !== null && output.modulePresetNumber === 0
                                   && String(output.presetName.value) === presetName
                                   && String(output.variantName.value) === variantName
    readonly property bool editable: loaded && !((outCount > 1 && outIndex % 2 === 1)
                                                 || (outCount > 3 && outIndex !== 0 && outIndex !== 4))
    readonly property string outputNumbers: {
        var n = []
        for (var i = 0; i < outCount; ++i)
            n.push(outIndex + i + 1)
        return n.join(", ")
    }
    readonly property var lastOutput: machine && outIndex + outCount - 1 < machine.outputs.length
                                      ? machine.outputs[outIndex + outCount - 1] : null
    property bool applying: false

    signal closeRequested()

    function departs(f, listValue) {
        return Math.abs(f - Number(listValue)) > 0.09
    }
    function linkVirtual() {
        if (machine.connectionStatus === 0)
            machine.actionLinkParametersforVirtualMachine()
    }
    function hpfEdited(f) {
        var n = outCount
        var departing = departs(f, preset.hpfList[checkIndex])
        if (((hasDirectRadiation && n > 1) || n > 3) && String(output.name.value) !== "MID") {
            var other = -1
            if (n === 4)
                other = outIndex + n - 3
            else if (outIndex % 2 === 0)
                other = outIndex + n - 1
            if (other >= 0 && other < machine.outputs.length) {
                machine.outputs[other].highPass.freq.actionSet(f)
                if (departing) {
                    output.highPass.type.actionSet("24dB Linkwitz-Riley")
                    machine.outputs[other].highPass.type.actionSet("24dB Linkwitz-Riley")
                }
            }
        } else if (departing) {
            output.highPass.type.actionSet("24dB Linkwitz-Riley")
        } else if (preset.hpfTypes.length > checkIndex) {
            output.highPass.type.actionSet(preset.hpfTypes[checkIndex])
        }
        linkVirtual()
    }
    function lpfEdited(f) {
        var n = outCount
        var last = outIndex + n - 1
        if (hasDirectRadiation && n > 1) {
            if (outIndex % 2 === 0 && last < machine.outputs.length)
                machine.outputs[last].lowPass.freq.actionSet(f)
        } else if (last < machine.outputs.length && n === 1 && departs(f, preset.lpfList[checkIndex])) {
            output.lowPass.type.actionSet("24dB Linkwitz-Riley")
        }
        linkVirtual()
    }
    function apply() {
        if (!machine.canApplyPresetStartingAtChannel(outIndex, presetName, checkIndex)) {
            box.flashNotEnoughOutputs()
            return
        }
        applying = true
        machine.actionApplyPresetStartingAtChannel(outIndex, presetName, variantName)
        var routing = output.routing.value
        if (String(machine.stereoLinkAb.value) === "true" && routing === "DSP A") {
            machine.actionAdjustPresetIdOnStereoLink(machine.stereoLinkAb.value, "A", "B")
            machine.actionApplyPresetToStereoLinkChannels(outIndex, presetName, variantName)
        } else if (String(machine.stereoLinkCd.value) === "true" && routing === "DSP C") {
            machine.actionAdjustPresetIdOnStereoLink(machine.stereoLinkCd.value, "C", "D")
            machine.actionApplyPresetToStereoLinkChannels(outIndex, presetName, variantName)
        }
        settings.closeRequested()
    }

    clip: true
    contentHeight: content.height
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar { width: 8 }

    Column {
        id: content
        width: settings.width - 10
        // Six variants and both cutoff fields fit without scrolling.
        spacing: 6

        Text {
            objectName: "presetSettingsText"
            width: parent.width
            wrapMode: Text.WordWrap
            color: "white"
            font { family: Style.fontFamily; pixelSize: 14; bold: true }
            text: {
                if (!settings.preset)
                    return ""
                if (settings.loaded)
                    return (settings.shortTitle ? "Preset " + settings.presetName + "\n" + settings.variantName
                                                : "Preset " + settings.presetName + " " + settings.variantName)
                           + "\nloaded on Output " + settings.outputNumbers
                return (settings.shortTitle ? "Click APPLY to load \nPreset\n" : "Click APPLY to load \nPreset ")
                       + settings.presetName + " " + settings.variantName + "\non Output " + settings.outputNumbers
            }
        }
        Repeater {
            model: settings.preset ? settings.preset.variantNames : []
            delegate: Checkable {
                objectName: "variant_" + modelData
                width: content.width; height: 30
                fontSize: 12
                name: modelData
                checked: index === settings.checkIndex
                onClickEvent: settings.box.checkIndex = index
            }
        }
        Column {
            visible: settings.editable
            spacing: 6
            Text { text: "Cutoff Frequencies"; color: "white"; font { family: Style.fontFamily; pixelSize: 13; bold: true } }
            PresetHighLowPass {
                label: "HPF"
                filter: settings.output ? settings.output.highPass : null
                low: settings.preset && settings.preset.hpfList.length > settings.checkIndex ? Number(settings.preset.hpfList[settings.checkIndex]) : 20
                // A high band's high pass lies above 250 Hz: it may only move up.
                high: settings.presetName === "FLAT" || low > 250 ? 25000 : 250
                onWritten: settings.hpfEdited(value)
            }
            PresetHighLowPass {
                label: "LPF"
                filter: {
                    var n = settings.outCount
                    if (((n === 2 && !settings.hasDirectRadiation) || n > 3) && settings.lastOutput)
                        return settings.lastOutput.lowPass
                    return settings.output ? settings.output.lowPass : null
                }
                low: settings.hasDirectRadiation ? 40 : 20
                high: settings.hasDirectRadiation ? 250
                    : settings.preset && settings.preset.lpfList.length > settings.checkIndex ? Number(settings.preset.lpfList[settings.checkIndex]) : 25000
                onWritten: settings.lpfEdited(value)
            }
        }
        Checkable {
            objectName: "presetApply"
            visible: !settings.loaded && settings.preset !== null
            width: content.width; height: 50
            name: "APPLY"
            bold: true
            onClickEvent: settings.apply()
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.NoButton
                cursorShape: settings.applying ? Qt.BusyCursor : Qt.PointingHandCursor
            }
        }
    }
}
