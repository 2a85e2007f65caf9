import QtQuick 2.7

// The command column on the left of the window.
Rectangle {
    id: column

    property color accentColor: "#2878b9"
    property int buttonHeight: 100
    property int workspaceViewId: system ? system.workspaceViewId : 0
    property int orphanCount: system ? system.orphans.length : 0

    signal sessionClicked()
    signal addMachineClicked()
    signal logoClicked()

    width: 100
    color: Qt.lighter("black", 3)

    Column {
        anchors.fill: parent

        Image {
            width: 100
            height: 100
            source: "images/logo.png"
            MouseArea { anchors.fill: parent; onClicked: column.logoClicked() }
        }

        CommandButton {
            buttonHeight: column.buttonHeight
            accentColor: column.accentColor
            text: "SESSION"
            onClicked: column.sessionClicked()
            Image {
                anchors { right: parent.right; bottom: parent.bottom; margins: 4 }
                width: 14; height: 14
                visible: column.workspaceViewId === 2
                source: "images/lock.png"
            }
        }

        CommandButton {
            buttonHeight: column.buttonHeight
            accentColor: column.accentColor
            visible: column.workspaceViewId === 0
            objectName: "addMachineButton"
            text: "Add\nmachine"
            onClicked: column.addMachineClicked()

            Rectangle {
                id: badge
                objectName: "orphanBadge"
                x: 4; y: 4
                width: 22; height: 22; radius: 11
                visible: column.orphanCount > 0
                color: column.accentColor
                Text {
                    anchors.centerIn: parent
                    text: column.orphanCount
                    color: "white"
                    font { bold: true; pixelSize: 12 }
                }
                SequentialAnimation on opacity {
                    running: badge.visible
                    loops: Animation.Infinite
                    NumberAnimation { from: 1; to: 0.6; duration: 1000 }
                    NumberAnimation { from: 0.6; to: 1; duration: 1000 }
                }
            }
        }

        CommandButton {
            buttonHeight: column.buttonHeight
            accentColor: column.accentColor
            visible: column.workspaceViewId === 0
            text: "Add\ngroup"
        }

        CommandButton {
            buttonHeight: column.buttonHeight
            accentColor: column.accentColor
            visible: column.workspaceViewId === 0
            text: "Delete"
        }

        CommandButton {
            buttonHeight: column.buttonHeight
            accentColor: column.accentColor
            text: system && system.muteAll ? "UNMUTE ALL" : "MUTE ALL"
            bold: true
            onClicked: if (system) system.actionToggleMuteAll()
        }
    }
}
