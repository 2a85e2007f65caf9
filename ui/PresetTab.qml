import QtQuick 2.7
import QtQuick.Controls 2.2
import "style.js" as Style

// PRESETS: one box per processing module with the outputs it feeds, their
// crossover and preset; the preset box of one output at a time.
Item {
    id: view

    property var machine: null
    property int presetBoxOutput: -1    // output whose preset box is open
    property int assignOutput: -1       // output whose routing popup is open
    readonly property var moduleNames: ["DSP A", "DSP B", "DSP C", "DSP D"]

    function closeAssign() {
        if (assignOutput < 0)
            return
        var module = machine.outputs[assignOutput].routing.value
        assignOutput = -1
        adjustStereoLinks(module)
    }
    function adjustStereoLinks(module) {
        if (module === "DSP A")
            machine.actionAdjustPresetIdOnStereoLink(machine.stereoLinkAb.value, "A", "B")
        else if (module === "DSP C")
            machine.actionAdjustPresetIdOnStereoLink(machine.stereoLinkCd.value, "C", "D")
    }
    function togglePresetBox(index) {
        presetBoxOutput = presetBoxOutput === index ? -1 : index
    }
    function closeAll() {
        closeAssign()
        presetBoxOutput = -1
        system.actionSetPresetViewId(0)
        if (typeof window !== "undefined" && window.closePanels)
            window.closePanels()
        view.forceActiveFocus()
    }

    MouseArea { anchors.fill: parent; onPressed: view.closeAll() }

    Flickable {
        id: flick
        objectName: "presetModules"
        x: 102; y: 20
        width: 650 + 24
        height: parent.height - 30
        contentHeight: modules.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
            width: 20
            visible: view.presetBoxOutput < 0
            policy: flick.contentHeight > flick.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
        }

        Column {
            id: modules
            spacing: 20
            Repeater {
                model: view.machine ? view.machine.inputs.length + 1 : 0
                delegate: SetupGroupBox {
                    id: moduleBox
                    readonly property bool isNone: index === (view.machine ? view.machine.inputs.length : 0)
                    readonly property var input: isNone ? null : view.machine.inputs[index]
                    readonly property string entry: isNone ? "None" : view.moduleNames[index]
                    readonly property bool linkedAway: (entry === "DSP B" && String(view.machine.stereoLinkAb.value) === "true")
                                                       || (entry === "DSP D" && String(view.machine.stereoLinkCd.value) === "true")
                    objectName: "presetModule_" + entry
                    width: 650
                    z: view.assignOutput >= 0 && String(view.machine.outputs[view.assignOutput].routing.value) === entry ? 10 : 0
                    title: isNone ? "None" : entry + "   " + (input ? input.name.value : "")
                    titleEditVisible: false

                    Item {
                        width: 650
                        height: Math.max(25, rows.height)
                        NameEdit {
                            objectName: "presetModuleName_" + moduleBox.entry
                            visible: !moduleBox.isNone
                            width: 110; height: 25
                            text: moduleBox.input ? moduleBox.input.name.value : ""
                            onEditingFinished: moduleBox.input.name.actionSet(text)
                        }
                        Column {
                            id: rows
                            anchors.right: parent.right
                            spacing: 4
                            Repeater {
                                model: view.machine ? view.machine.outputs : []
                                delegate: Row {
                                    id: outRow
                                    readonly property bool here: String(modelData.routing.value) === moduleBox.entry
                                    readonly property string outName: String(modelData.name.value)
                                    visible: here
                                    height: 25
                                    spacing: 6
                                    Item {
                                        width: 80; height: 25
                                        z: 5
                                        Checkable {
                                            objectName: "presetOut_" + (index + 1)
                                            anchors.fill: parent
                                            name: "OUT " + (index + 1)
                                            checked: view.assignOutput === index
                                            onClickEvent: {
                                                var wasOpen = view.assignOutput === index
                                                view.closeAssign()
                                                if (!wasOpen)
                                                    view.assignOutput = index
                                            }
                                        }
                                        Image {
                                            anchors { right: parent.left; verticalCenter: parent.verticalCenter }
                                            visible: view.presetBoxOutput === index
                                            source: "images/left_arrow.png"
                                            height: 20; fillMode: Image.PreserveAspectFit
                                        }
                                        OutputAssign {
                                            anchors { right: parent.left; rightMargin: 6; top: parent.top }
                                            visible: view.assignOutput === index
                                            output: modelData
                                            outputNumber: index + 1
                                            onAssigned: view.closeAssign()
                                        }
                                    }
                                    CrossoverButton {
                                        objectName: "crossoverHigh_" + (index + 1)
                                        filter: modelData.highPass
                                        dashed: outRow.outName === "HI"
                                        checked: view.presetBoxOutput === index
                                        onClickEvent: view.togglePresetBox(index)
                                    }
                                    CrossoverButton {
                                        objectName: "crossoverLow_" + (index + 1)
                                        filter: modelData.lowPass
                                        dashed: outRow.outName === "LO"
                                        checked: view.presetBoxOutput === index
                                        onClickEvent: view.togglePresetBox(index)
                                    }
                                    PresetBoxButton {
                                        objectName: "presetButton_" + (index + 1)
                                        machine: view.machine
                                        outIndex: index
                                        onClickEvent: view.togglePresetBox(index)
                                    }
                                    Text {
                                        width: 80; height: 25
                                        verticalAlignment: Text.AlignVCenter
                                        elide: Text.ElideRight
                                        text: outRow.outName
                                        color: "white"
                                        font { family: Style.fontFamily; pixelSize: 12; italic: true }
                                    }
                                }
                            }
                        }
                    }
                    Rectangle {
                        objectName: "stereoLinkCover_" + moduleBox.entry
                        parent: moduleBox
                        anchors.fill: parent
                        visible: moduleBox.linkedAway
                        color: Qt.rgba(0, 0, 0, 0.6)
                        z: 20
                        MouseArea { anchors.fill: parent; hoverEnabled: true }
                    }
                }
            }
        }
    }

    Loader {
        objectName: "presetBoxLoader"
        anchors { right: parent.right; top: parent.top; rightMargin: 10 }
        z: 50
        active: view.presetBoxOutput >= 0
        sourceComponent: PresetBox {
            objectName: "presetBox"
            machine: view.machine
            outIndex: view.presetBoxOutput
            onCloseRequested: view.presetBoxOutput = -1
        }
    }
}
