import QtQuick 2.7
import "style.js" as Style
import "presets.js" as Presets

// The preset box of one output: the loudspeaker list and the settings of the
// chosen preset.
Rectangle {
    id: boxRoot

    property var machine: null
    property int outIndex: 0
    readonly property var output: machine && outIndex >= 0 && outIndex < machine.outputs.length ? machine.outputs[outIndex] : null
    readonly property bool isEvenOutput: outIndex % 2 === 1
    readonly property var loadedPreset: output && output.modulePresetNumber === 0
                                        ? Presets.get_preset_by_name(system.presets, String(output.presetName.value)) : null
    property int currentRow: -1
    property int checkIndex: 0
    readonly property var displayedPreset: currentRow >= 0 && currentRow < speakers.model.count
                                           ? Presets.get_preset_by_name(system.presets, speakers.model.get(currentRow).presetName) : null
    readonly property string displayedVariantName: displayedPreset && displayedPreset.variantNames.length > checkIndex
                                                   ? displayedPreset.variantNames[checkIndex] : ""
    readonly property int outCount: displayedPreset && displayedPreset.variantOutCounts.length > checkIndex
                                    ? displayedPreset.variantOutCounts[checkIndex] : 1

    signal closeRequested()

    // Whether the preset's variant of the displayed variant's name needs more than one output.
    function needsMoreOutputs(name) {
        var p = Presets.get_preset_by_name(system.presets, name)
        if (!p)
            return false
        return p.variantOutCounts[Presets.get_variant_id_from_name(p.variantNames, displayedVariantName)] > 1
    }
    function setExpanded(row) {
        for (var i = 0; i < speakers.model.count; ++i)
            speakers.model.setProperty(i, "expanded", i === row)
        currentRow = row
    }
    function chooseRow(row) {
        var name = speakers.model.get(row).presetName
        setExpanded(row)
        checkIndex = loadedPreset && loadedPreset.name === name
                ? Presets.get_variant_id_from_name(loadedPreset.variantNames, String(output.variantName.value)) : 0
    }
    function showOutput() {
        speakers.fill()
        if (!output)
            return
        if (loadedPreset) {
            var row = Presets.find_preset_model_in_list(speakers.model, loadedPreset.name)
            setExpanded(row >= 0 ? row : 0)
            checkIndex = Presets.get_variant_id_from_name(loadedPreset.variantNames, String(output.variantName.value))
        } else {
            console.debug("no CRD preset currently loaded on output " + (outIndex + 1))
            setExpanded(0)
            checkIndex = 0
        }
        speakers.positionAt(currentRow)
    }
    function flashNotEnoughOutputs() {
        notEnough.start()
    }

    onOutIndexChanged: showOutput()
    Component.onCompleted: showOutput()

    width: 700; height: 450
    color: "black"
    border { width: 2; color: Style.blueVossa }
    MouseArea { anchors.fill: parent; onPressed: boxRoot.forceActiveFocus() }

    ClosingX {
        objectName: "presetBoxClose"
        anchors { right: parent.right; top: parent.top; margins: 8 }
        onClickEvent: boxRoot.closeRequested()
    }
    Checkable {
        x: 10; y: 10
        width: 140; height: 30
        name: "LOUDSPEAKERS"
        checked: system.presetViewId === 0
        onClickEvent: system.actionSetPresetViewId(0)
    }
    LoudspeakersPresetsTab {
        id: speakers
        x: 10; y: 45
        width: parent.width * 0.7 - 20
        height: parent.height * 0.9 - 10
        box: boxRoot
    }
    SetupGroupBox {
        x: parent.width * 0.7
        y: 45
        width: parent.width * 0.3 - 20
        title: "Preset Settings"
        LoudspeakerPresetSettings {
            objectName: "presetSettings"
            width: parent.width
            height: 350
            box: boxRoot
            onCloseRequested: boxRoot.closeRequested()
        }
    }
    PopupMessage {
        id: notEnough
        objectName: "notEnoughOutputsNotice"
        anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter }
        height: 90
        textFont: 16
        text: "Can't load Preset\nThere is not enough consecutive Outputs\navailable in this Module"
    }
}
