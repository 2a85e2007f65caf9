import QtQuick 2.7
import "style.js" as Style
import "clamp.js" as Clamp

// I/O: the type, fallover and trims of each input; the output types
// (processors) or bridges (amplifiers).
Item {
    id: view

    property var machine: null
    readonly property bool isAmplifier: machine !== null && !Style.isProcessorModel(machine.model)
    property bool typeListOpen: false
    property bool falloverListOpen: false

    signal closePopups()

    function closeAll() {
        closePopups()
        typeListOpen = false
        falloverListOpen = false
        if (typeof window !== "undefined" && window.closePanels)
            window.closePanels()
        view.forceActiveFocus()
    }

    MouseArea { anchors.fill: parent; onPressed: view.closeAll() }

    SetupGroupBox {
        id: inputBox
        objectName: "inputSetupBox"
        x: 102; y: 20
        title: "Input setup"
        Column {
            spacing: 6
            Row {
                spacing: 10
                Item { width: 20; height: 30 }
                Text { width: 140; height: 30; text: "Type"; color: "white"; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignBottom }
                Text { visible: view.isAmplifier; width: 110; height: 30; text: "Fallover"; color: "white"; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignBottom }
                Text { width: 80; height: 30; text: "AES \ntrim"; color: "white"; horizontalAlignment: Text.AlignHCenter }
                Text { width: 80; height: 30; text: "DANTE \ntrim"; color: "white"; horizontalAlignment: Text.AlignHCenter }
            }
            Repeater {
                model: view.machine ? view.machine.inputs : []
                delegate: Row {
                    spacing: 10
                    z: typeCombo.opened || falloverCombo.opened ? 50 : 0
                    Text { width: 20; height: 25; text: index + 1; color: "white"; verticalAlignment: Text.AlignVCenter; font.pixelSize: 13 }
                    CustomComboBox {
                        id: typeCombo
                        objectName: "inputType_" + (index + 1)
                        width: 140; height: 25
                        entryHeight: 25
                        listHeight: variable ? variable.enumeration.length * 29 : 0
                        variable: modelData.sourceType
                        toolTipContext: "Input " + (index + 1) + " source"
                        onClosingAllComboBoxes: view.closeAll()
                        onOpenedChanged: view.typeListOpen = opened
                        Connections { target: view; function onClosePopups() { typeCombo.close() } }
                    }
                    CustomComboBox {
                        id: falloverCombo
                        objectName: "inputFallover_" + (index + 1)
                        visible: view.isAmplifier
                        opacity: view.typeListOpen ? 0 : 1
                        width: 110; height: 25
                        entryHeight: 25
                        variable: modelData.fallover
                        toolTipContext: "Input " + (index + 1) + " fallover"
                        list: view.machine && view.machine.lindexCardType > 0 && index < 2 && variable
                              ? variable.enumeration : ["Manual", "Auto"]
                        listHeight: list.length * 29
                        onClosingAllComboBoxes: view.closeAll()
                        onOpenedChanged: view.falloverListOpen = opened
                        Connections { target: view; function onClosePopups() { falloverCombo.close() } }
                    }
                    NumberEdit {
                        objectName: "aesTrim_" + (index + 1)
                        visible: !view.typeListOpen && !view.falloverListOpen
                        width: 80; height: 25
                        framed: true
                        param: modelData.aesTrim
                        toolTipContext: "AES trim · Input " + (index + 1)
                        clamp: Clamp.gain
                        linStep: 0.5
                    }
                    NumberEdit {
                        objectName: "danteTrim_" + (index + 1)
                        visible: !view.typeListOpen && !view.falloverListOpen
                        width: 80; height: 25
                        framed: true
                        param: modelData.danteTrim
                        toolTipContext: "Dante trim · Input " + (index + 1)
                        clamp: Clamp.gain
                        linStep: 0.5
                    }
                }
            }
        }
    }

    SetupGroupBox {
        objectName: "outputSetupBox"
        x: inputBox.x + inputBox.width + 60; y: 20
        width: 200
        title: "Output setup"
        Column {
            spacing: 6
            visible: !view.isAmplifier
            Repeater {
                model: view.machine && !view.isAmplifier ? view.machine.oddOutputs : []
                delegate: Row {
                    spacing: 10
                    z: outCombo.opened ? 50 : 0
                    Text { width: 40; height: 25; text: (2 * index + 1) + "+" + (2 * index + 2); color: "white"; verticalAlignment: Text.AlignVCenter; font.pixelSize: 13 }
                    CustomComboBox {
                        id: outCombo
                        objectName: "outputType_" + (2 * index + 1)
                        width: 140; height: 25
                        entryHeight: 25
                        variable: modelData.type
                        toolTipContext: "Outputs " + (2 * index + 1) + "+" + (2 * index + 2) + " type"
                        listHeight: variable ? variable.enumeration.length * 29 : 0
                        onClosingAllComboBoxes: view.closeAll()
                        Connections { target: view; function onClosePopups() { outCombo.close() } }
                    }
                }
            }
        }
        Row {
            visible: view.isAmplifier
            spacing: 10
            Column {
                spacing: 10
                Repeater {
                    model: 4
                    delegate: Text { height: 30; text: index + 1; color: "white"; verticalAlignment: Text.AlignVCenter; font.pixelSize: 13 }
                }
            }
            Column {
                spacing: 50
                y: 20
                Repeater {
                    model: [0, 2]
                    delegate: Checkable {
                        readonly property var output: view.machine && view.machine.outputs.length > modelData
                                                      ? view.machine.outputs[modelData] : null
                        objectName: "bridge_" + (modelData + 1)
                        width: 110; height: 30
                        name: "Bridge " + (modelData + 1) + "-" + (modelData + 2)
                        checked: output !== null && output.bridge.value === true
                        onClickEvent: if (output) output.bridge.actionSet(!output.bridge.value)
                    }
                }
            }
        }
    }
}
