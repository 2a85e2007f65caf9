import QtQuick 2.7
import QtQuick.Controls 2.2

// The add-machine panel: a new virtual machine, or a machine found on the network.
Rectangle {
    id: panel

    property color accentColor: "#2878b9"
    property var chosenOrphan: null

    signal closeRequested()

    width: 220
    clip: true
    color: "black"
    border.color: "#333"

    MouseArea { anchors.fill: parent } // keeps clicks from the workspace behind

    Column {
        x: 10; y: 10
        width: parent.width - 20
        spacing: 8

        Text {
            text: "<<<<   "
            color: "#eee"
            font.pixelSize: 14
            MouseArea { anchors.fill: parent; onClicked: panel.closeRequested() }
        }

        Text { text: "Add virtual machine"; color: "#eee"; font.pixelSize: 15 }
        Rectangle { width: parent.width / 2; height: 2; color: panel.accentColor }

        MachineWidget {
            objectName: "newMachineWidget"
            placeholderName: "New machine"
            MouseArea { anchors.fill: parent; onClicked: system.actionAddVirtualMachine() }
        }

        Text { text: "Add from network"; color: "#eee"; font.pixelSize: 15 }
        Rectangle { width: parent.width / 2; height: 2; color: panel.accentColor }
        Text {
            text: "Machine Overlays will be flushed.\nFlushing Overlay completion \nmay take a few seconds."
            color: "#eee"
            font { bold: true; italic: true; pixelSize: 13 }
        }

        ListView {
            id: orphanList
            objectName: "orphanList"
            width: 220 - 10
            height: 300
            clip: true
            spacing: 5
            visible: count > 0
            model: system ? system.orphans : 0
            ScrollBar.vertical: ScrollBar { width: 20 }
            delegate: MachineWidget {
                machine: modelData
                MouseArea { anchors.fill: parent; onClicked: panel.chosenOrphan = modelData }
            }
        }
    }

    // Confirmation before an orphan joins the session.
    Rectangle {
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: parent.height / 2
        visible: panel.chosenOrphan !== null
        color: "black"
        border.color: "#333"

        Column {
            anchors.centerIn: parent
            spacing: 12
            Text {
                text: panel.chosenOrphan ? "Adding " + panel.chosenOrphan.name
                                           + "\nto the session will reset\nits Overlays to default.\nAre you sure\nyou want to proceed?"
                                         : ""
                color: "#eee"
                horizontalAlignment: Text.AlignHCenter
                font { bold: true; pixelSize: 13 }
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 10
                Button {
                    text: "Yes"
                    onClicked: {
                        system.actionAddOrphanMachineToSession(panel.chosenOrphan)
                        panel.chosenOrphan = null
                        panel.closeRequested()
                    }
                }
                Button { text: "No"; onClicked: panel.chosenOrphan = null }
            }
        }
    }
}
