import QtQuick 2.7
import QtQuick.Controls 2.2
import "style.js" as Style

// EQ: the choice of input and of an output fed by it, and the equaliser of
// the channel chosen with its strip and, for an input, its member table.
Rectangle {
    id: tab

    property var machine: null
    readonly property int eqId: typeof system !== "undefined" && system ? system.settingsEqId : 0
    readonly property int subEqId: typeof system !== "undefined" && system ? system.subSettingsEqId : 0
    readonly property var inputs: machine ? machine.inputs : []
    readonly property var outputs: machine ? machine.outputs : []
    readonly property var input: eqId >= 0 && eqId < inputs.length ? inputs[eqId] : null
    readonly property var output: subEqId > 0 && subEqId - 1 < outputs.length ? outputs[subEqId - 1] : null
    readonly property bool showsOutput: subEqId > 0 && output !== null
    // The outputs fed by the chosen input's module, as a JavaScript array (a
    // Repeater makes no delegates of a C++ list of numbers) that follows
    // every routing change.
    readonly property var routedOutputs: {
        var module = "DSP " + String.fromCharCode(65 + eqId)
        var list = []
        for (var i = 0; i < outputs.length; ++i) {
            var routing = outputs[i].routing
            if (routing && String(routing.value) === module)
                list.push(i)
        }
        return list
    }
    readonly property string letter: String.fromCharCode(65 + eqId)

    color: "black"

    Row {
        id: selector
        x: 19
        z: 1
        height: 40
        spacing: 6

        Repeater {
            model: tab.inputs.length
            delegate: Checkable {
                objectName: "eqInput_" + String.fromCharCode(65 + index)
                width: 40; height: 40
                name: String.fromCharCode(65 + index)
                checked: index === tab.eqId
                onClickEvent: {
                    console.debug("Switching to input EQ", index + 1, "on", tab.machine.name)
                    system.actionSetSettingsEqId(index)
                    system.actionSetSubSettingsEqId(0)
                }
                Rectangle { anchors.fill: parent; color: "black"; opacity: 0.5; visible: parent.checked && tab.showsOutput }
            }
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: tab.input ? String(tab.input.name.value) : ""
            color: "#eee"
            font.pixelSize: tab.showsOutput ? 18 : 20
            font.bold: !tab.showsOutput
        }
        Repeater {
            model: tab.routedOutputs
            delegate: Checkable {
                objectName: "eqOutput_" + (modelData + 1)
                width: 40; height: 40
                name: String(modelData + 1)
                checked: tab.subEqId === modelData + 1
                onClickEvent: {
                    console.debug("Switching to output EQ", modelData + 1, "on", tab.machine.name)
                    system.actionSetSubSettingsEqId(modelData + 1)
                }
            }
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            visible: tab.showsOutput
            text: {
                if (!tab.output)
                    return ""
                var preset = String(tab.output.presetName.value)
                if (preset === "FLAT")
                    return "FLAT MONO"
                return [preset, tab.output.variantName ? String(tab.output.variantName.value) : "",
                        String(tab.output.name.value)].join(" ")
            }
            color: "#eee"
            font.pixelSize: 18
            font.bold: true
        }
    }

    Flickable {
        id: view
        // The equaliser's graph keeps 25 pixels free above it: 20 of them go
        // under the selector bar, so the cell table fits in the panel.
        anchors { left: parent.left; right: parent.right; top: selector.bottom; topMargin: -20; bottom: parent.bottom }
        contentWidth: width + 400
        contentHeight: height
        clip: true
        interactive: false
        ScrollBar.horizontal: ScrollBar { height: 20; policy: ScrollBar.AsNeeded }

        Equalizer {
            id: equalizer
            objectName: "equalizer"
            kind: tab.showsOutput ? "output" : "input"
            channel: tab.showsOutput ? tab.output : tab.input
            passEditable: tab.showsOutput ? String(tab.output.presetName.value) === "FLAT" : true
        }
        VolumeSlice {
            objectName: "eqSlice"
            x: equalizer.buttons.x + equalizer.buttons.width + 40
            y: 0
            showName: false
            kind: equalizer.kind
            model: tab.machine ? tab.machine.model : ""
            connectionStatus: tab.machine ? tab.machine.connectionStatus : 0
            readonly property var ch: equalizer.channel
            indexLabel: tab.showsOutput ? String(tab.subEqId) : tab.letter
            presetNameParam: tab.showsOutput && ch ? ch.presetName : null
            muteParam: ch ? ch.mute : null
            gainParam: ch ? ch.gain : null
            delayParam: ch ? ch.delay : null
            meterParam: ch ? ch.meter : null
            polarityParam: ch ? ch.polarity : null
            limiter: tab.showsOutput && ch ? ch.limiter : null
            groupMemberShip: !tab.showsOutput && ch ? ch.groupMemberShip : []
        }
        MemberTable {
            objectName: "memberTable"
            visible: !tab.showsOutput
            x: equalizer.buttons.x + equalizer.buttons.width + 40 + 70 + 30
            input: tab.input
        }
    }
}
