import QtQuick 2.7
import QtQuick.Controls 2.2
import "style.js" as Style

// The add-machine panel: a new virtual machine, or a machine found on the
// network taken into the session.
SidePanel {
    id: panel

    property var chosenOrphan: null
    // How long the window shows its progress animation after an addition.
    property int additionAnimationMs: 8000

    signal progressRequested(int durationMs, bool workspaceVisible)

    onVisibleChanged: if (!visible) chosenOrphan = null

    Column {
        x: 10
        width: parent.width - 20
        spacing: 8

        SectionTitle { text: "Add virtual machine" }

        MachineWidget {
            objectName: "newMachineWidget"
            placeholderName: "New machine"
            showsBottomRow: false
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: system.actionAddVirtualMachine()
            }
            HoverTip { text: "Add a virtual machine to the session"; z: 10 }
        }

        Item { width: 1; height: 6 }
        SectionTitle { text: "Add from network" }
        Text {
            // Shrinks a little where the font's face is wider than the panel allows.
            width: parent.width
            text: "Machine Overlays will be flushed.\nFlushing Overlay completion \nmay take a few seconds."
            color: Style.sessionMenu.buttonTextColor
            font { family: Style.fontFamily; bold: true; italic: true; pixelSize: 13 }
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 10
        }
    }

    ListView {
        id: orphanList
        objectName: "orphanList"
        x: 0; y: 190
        width: 220
        height: Math.min(300, panel.bodyItem.height - y)
        clip: true
        spacing: 5
        visible: count > 0
        boundsBehavior: Flickable.StopAtBounds
        model: system ? system.orphanModel : 0
        ScrollBar.vertical: ScrollBar { width: 20; policy: orphanList.contentHeight > orphanList.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }
        delegate: MachineWidget {
            objectName: "orphanWidget_" + modelData.name
            x: 10
            machine: modelData
            showsBottomRow: false
            border.color: panel.chosenOrphan === modelData ? Style.blueVossa : Style.machine.defaultMachineBorderColor
            border.width: panel.chosenOrphan === modelData ? 2 : 1
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: panel.chosenOrphan = modelData
            }
            HoverTip {
                z: 10
                describe: function () {
                    return modelData.name + " · " + modelData.model + (modelData.ipAddress ? " · " + modelData.ipAddress : "") + ": click to choose"
                }
            }
        }
    }

    // The question before an orphan joins the session.
    ConfirmBlock {
        objectName: "addOrphanConfirmation"
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: Math.max(200, panel.bodyItem.height - 190 - 100)
        visible: panel.chosenOrphan !== null
        fontSize: 13
        buttonHeight: 40
        text: panel.chosenOrphan ? "Adding " + panel.chosenOrphan.name
                                   + "\nto the session will reset\nits Overlays to default.\nAre you sure\nyou want to proceed?"
                                 : ""
        onYes: {
            var orphan = panel.chosenOrphan
            panel.chosenOrphan = null
            panel.progressRequested(panel.additionAnimationMs, true)
            system.actionAddOrphanMachineToSession(orphan)
            panel.closeRequested()
        }
        onNo: panel.chosenOrphan = null
    }
}
