import QtQuick 2.7
import QtQuick.Controls 2.2
import "style.js" as Style

// ROUTING: one box per processing module (input) with its source and the
// outputs it feeds, and a last box for the outputs fed by none.
Item {
    id: view

    property var machine: null
    property int openOutput: -1         // output whose "from" list is open
    property int openSourceModule: -1   // module whose source list is open
    readonly property var moduleNames: ["DSP A", "DSP B", "DSP C", "DSP D"]

    signal closePopups()

    function closeAll() {
        closePopups()
        openOutput = -1
        if (typeof window !== "undefined" && window.closePanels)
            window.closePanels()
        view.forceActiveFocus()
    }

    // Scrolls so that `height` pixels from the top of `item` can be seen.
    function ensureVisible(item, height) {
        var top = item.mapToItem(flick.contentItem, 0, 0).y
        if (top + height > flick.contentY + flick.height)
            flick.contentY = Math.min(top + height - flick.height, flick.contentHeight - flick.height)
    }

    MouseArea { anchors.fill: parent; onPressed: view.closeAll() }

    SetupGroupBox {
        objectName: "routingBox"
        x: 102; y: 20
        title: "Routing"
        Flickable {
            id: flick
            width: 315 + 200
            height: view.height - 80
            contentHeight: modules.height + 110 // room for the last "from" list
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            // Shown whenever the modules do not fit, not only while scrolling.
            ScrollBar.vertical: ScrollBar {
                width: 12
                policy: flick.contentHeight > flick.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
            }
            Column {
                id: modules
                spacing: 18
                Repeater {
                    model: view.machine ? view.machine.inputs.length + 1 : 0
                    delegate: Item {
                        id: moduleBox
                        readonly property bool isNone: index === (view.machine ? view.machine.inputs.length : 0)
                        readonly property var input: isNone ? null : view.machine.inputs[index]
                        readonly property string entry: isNone ? "None" : view.moduleNames[index]
                        objectName: "routingModule_" + entry
                        width: 315 + 190
                        height: frame.height
                        z: view.openOutput >= 0 && outputsOfModule.containsOpen ? 50 : (sourceCombo.opened ? 40 : 0)

                        Rectangle {
                            id: frame
                            width: 315
                            height: Math.max(45, header.height + outputsColumn.height + 20)
                            color: "black"
                            border.color: "#555"
                            Row {
                                id: header
                                x: 8; y: 8
                                spacing: 8
                                Text {
                                    width: 50; height: 25
                                    text: moduleBox.entry
                                    color: Style.blueVossa
                                    verticalAlignment: Text.AlignVCenter
                                    font { family: Style.fontFamily; pixelSize: 13; bold: true }
                                }
                                NameEdit {
                                    objectName: "moduleName_" + moduleBox.entry
                                    visible: !moduleBox.isNone
                                    width: 110; height: 25
                                    text: moduleBox.input ? moduleBox.input.name.value : ""
                                    onEditingFinished: moduleBox.input.name.actionSet(text)
                                }
                                Text {
                                    visible: !moduleBox.isNone
                                    height: 25
                                    text: "Source"
                                    color: "white"
                                    verticalAlignment: Text.AlignVCenter
                                    font.pixelSize: 12
                                }
                            }
                            CustomComboBox {
                                id: sourceCombo
                                objectName: "moduleSource_" + moduleBox.entry
                                anchors { right: parent.right; rightMargin: 8; top: parent.top; topMargin: 8 }
                                width: 80; height: 25
                                entryHeight: 25
                                fontSize: 12
                                visible: !moduleBox.isNone && (view.openSourceModule < 0 || view.openSourceModule === index)
                                variable: moduleBox.input ? moduleBox.input.routing : null
                                toolTipContext: "Source of " + moduleBox.entry
                                listHeight: variable ? variable.enumeration.length * 29 : 0
                                onClosingAllComboBoxes: view.closeAll()
                                onOpenedChanged: view.openSourceModule = opened ? index : (view.openSourceModule === index ? -1 : view.openSourceModule)
                                Connections { target: view; function onClosePopups() { sourceCombo.close() } }
                            }
                            Column {
                                id: outputsColumn
                                x: 8
                                y: header.y + header.height + 8
                                spacing: 4
                                Repeater {
                                    id: outputsOfModule
                                    readonly property bool containsOpen: {
                                        for (var i = 0; i < count; ++i) {
                                            var it = itemAt(i)
                                            if (it && it.visible && it.outIndex === view.openOutput)
                                                return true
                                        }
                                        return false
                                    }
                                    model: view.machine ? view.machine.outputs : []
                                    delegate: Item {
                                        readonly property int outIndex: index
                                        readonly property bool here: modelData.routing.value === moduleBox.entry
                                        visible: here
                                        width: 300
                                        height: here ? 30 : 0
                                        z: view.openOutput === index ? 10 : 0
                                        Checkable {
                                            id: outButton
                                            objectName: "routingOut_" + (index + 1)
                                            width: 90; height: 30
                                            name: "OUT " + (index + 1)
                                            checked: view.openOutput === index
                                            onClickEvent: {
                                                var wasOpen = view.openOutput === index
                                                view.closeAll()
                                                view.openOutput = wasOpen ? -1 : index
                                                if (!wasOpen)
                                                    view.ensureVisible(outButton, 104)
                                            }
                                        }
                                        Row {
                                            anchors { left: outButton.right; leftMargin: 8 }
                                            visible: view.openOutput === index
                                            spacing: 6
                                            Text { text: "from"; color: "white"; height: 30; verticalAlignment: Text.AlignVCenter; font.pixelSize: 12 }
                                            Rectangle {
                                                width: 84; height: 100
                                                color: "black"
                                                border.color: Style.blueVossa
                                                ListView {
                                                    anchors { fill: parent; margins: 2 }
                                                    clip: true
                                                    spacing: 2
                                                    model: ["DSP A", "DSP B", "DSP C", "DSP D", "None"]
                                                    ScrollBar.vertical: ScrollBar { width: 6 }
                                                    delegate: Checkable {
                                                        objectName: "routeTo_" + modelData
                                                        width: 70; height: 22
                                                        fontSize: 11
                                                        name: modelData
                                                        checked: view.machine.outputs[view.openOutput >= 0 ? view.openOutput : 0].routing.value === modelData
                                                        onClickEvent: {
                                                            view.machine.outputs[view.openOutput].routing.actionSet(modelData)
                                                            view.openOutput = -1
                                                        }
                                                    }
                                                }
                                            }
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
