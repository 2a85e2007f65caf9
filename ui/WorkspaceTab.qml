import QtQuick 2.7
import "style.js" as Style

// The command column on the left of the window.
Rectangle {
    id: column

    property int buttonHeight: 100
    readonly property int workspaceViewId: system ? system.workspaceViewId : 0
    readonly property int orphanCount: system ? system.orphans.length : 0
    readonly property bool inMonitoring: workspaceViewId === 2
    // "delete", "muteAll" or "sleepAll": the button shown as its question.
    property string confirming: ""
    // Whether an amplifier of the session is on the network (SLEEP ALL is shown).
    readonly property bool hasLiveAmplifier: {
        if (!system)
            return false
        var machines = system.machines
        for (var i = 0; i < machines.length; ++i) {
            var m = machines[i]
            if (!Style.isProcessorModel(m.model) && m.connectionStatus !== 0 && m.connectionStatus !== 2)
                return true
        }
        return false
    }
    readonly property string selectedName: {
        if (!system)
            return ""
        if (system.currentMachine)
            return system.currentMachine.name
        var g = system.currentGroup
        return g && g.name ? (g.name.value !== undefined ? g.name.value : String(g.name)) : ""
    }

    signal sessionClicked()
    signal addMachineClicked()
    signal logoClicked()
    signal closePanels()
    // The settings panel's power button relabels itself at once.
    signal sleepAllToggled()

    function leaveConfirmation() {
        confirming = ""
    }

    width: 100
    color: Style.commandColumnColor

    // A click anywhere on the column closes the side panels.
    MouseArea {
        anchors.fill: parent
        onPressed: column.closePanels()
    }

    Column {
        anchors { left: parent.left; right: parent.right; top: parent.top }

        Image {
            objectName: "logoButton"
            width: 100
            height: column.buttonHeight
            source: "images/logo.png"
            fillMode: Image.PreserveAspectFit
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: column.logoClicked()
            }
            HoverTip { text: "Preferences" }
        }

        MenuButton {
            objectName: "sessionButton"
            height: column.buttonHeight
            text: "SESSION"
            onButtonClick: { column.leaveConfirmation(); column.sessionClicked() }
            Image {
                anchors { right: parent.right; bottom: parent.bottom; margins: 4 }
                width: 14; height: 14
                visible: column.inMonitoring
                source: "images/lock.png"
            }
        }

        MenuButton {
            objectName: "addMachineButton"
            height: visible ? column.buttonHeight : 0
            visible: column.workspaceViewId === 0
            text: "Add\nmachine"
            onButtonClick: { column.leaveConfirmation(); column.addMachineClicked() }

            Rectangle {
                id: badge
                objectName: "orphanBadge"
                x: 4; y: 4
                width: 22; height: 22; radius: 11
                visible: column.orphanCount > 0
                color: Style.blueVossa
                Text {
                    objectName: "orphanBadgeText"
                    anchors.centerIn: parent
                    text: column.orphanCount
                    color: "white"
                    font { family: Style.fontFamily; bold: true; pixelSize: 12 }
                }
                // The pulse, 1 -> 0.6 -> 1 over two seconds, in steps of
                // 50 ms: a running animation would have the window drawn at
                // the display's full rate for as long as orphans are there,
                // which costs a software renderer most of a core.
                property real pulseMs: 0
                opacity: 1 - 0.4 * (pulseMs < 1000 ? pulseMs : 2000 - pulseMs) / 1000
                Timer {
                    interval: 50
                    repeat: true
                    running: badge.visible
                    onTriggered: badge.pulseMs = (badge.pulseMs + interval) % 2000
                    onRunningChanged: badge.pulseMs = 0
                }
            }
        }

        MenuButton {
            objectName: "addGroupButton"
            height: visible ? column.buttonHeight : 0
            visible: column.workspaceViewId === 0
            text: "Add\ngroup"
            onButtonClick: {
                column.leaveConfirmation()
                column.closePanels()
                system.actionAddGroup()
            }
        }

        Item {
            width: parent.width
            height: visible ? (column.confirming === "delete" ? 2 * column.buttonHeight : column.buttonHeight) : 0
            visible: column.workspaceViewId === 0

            MenuButton {
                objectName: "deleteButton"
                anchors.fill: parent
                visible: column.confirming !== "delete"
                text: "Delete"
                toolTipText: "Delete the selection, after a question (Del)"
                onButtonClick: {
                    column.closePanels()
                    if (!system.currentMachine && !system.currentGroup) {
                        column.leaveConfirmation()
                        deleteNotice.start()
                    } else {
                        column.confirming = "delete"
                    }
                }
            }

            ConfirmBlock {
                objectName: "deleteConfirmation"
                anchors.fill: parent
                visible: column.confirming === "delete"
                text: "Delete\n " + column.selectedName + " \n?"
                onYes: {
                    column.leaveConfirmation()
                    system.actionDeleteSelected()
                }
                onNo: column.leaveConfirmation()
            }

            PopupMessage {
                id: deleteNotice
                objectName: "deleteNotice"
                anchors.fill: parent
                text: "Select\n an item\n to delete\nfirst"
                duration: 500
            }
        }

        Item {
            width: parent.width
            height: column.confirming === "muteAll" ? 2 * column.buttonHeight : column.buttonHeight

            MenuButton {
                objectName: "muteAllButton"
                anchors.fill: parent
                visible: column.confirming !== "muteAll"
                text: system && system.muteAll ? "UNMUTE ALL" : "MUTE ALL"
                bold: true
                onButtonClick: {
                    column.closePanels()
                    if (column.inMonitoring) {
                        column.confirming = "muteAll"
                    } else {
                        column.leaveConfirmation()
                        system.actionToggleMuteAll()
                    }
                }
            }

            ConfirmBlock {
                objectName: "muteAllConfirmation"
                anchors.fill: parent
                visible: column.confirming === "muteAll"
                yesText: "YES"
                noText: "NO"
                text: "You are about to\n" + (system && system.muteAll ? "UNMUTE" : "MUTE")
                      + "\nall outputs\nWould you like\nto continue?"
                onYes: {
                    column.leaveConfirmation()
                    system.actionToggleMuteAll()
                }
                onNo: column.leaveConfirmation()
            }
        }

        Item {
            width: parent.width
            visible: column.hasLiveAmplifier
            height: visible ? (column.confirming === "sleepAll" ? 2 * column.buttonHeight : column.buttonHeight) : 0

            MenuButton {
                objectName: "sleepAllButton"
                anchors.fill: parent
                visible: column.confirming !== "sleepAll"
                text: system && system.sleepAll ? "WAKE UP ALL" : "SLEEP ALL"
                bold: true
                onButtonClick: {
                    column.closePanels()
                    column.confirming = "sleepAll"
                }
            }

            ConfirmBlock {
                objectName: "sleepAllConfirmation"
                anchors.fill: parent
                visible: column.confirming === "sleepAll"
                yesText: "YES"
                noText: "NO"
                text: system && system.sleepAll
                      ? "You are about to\nwake all\namplifiers up.\nWould you like\nto continue?"
                      : "You are about to\nput all amplifiers\nto sleep.\nWould you like\nto continue?"
                onYes: {
                    column.leaveConfirmation()
                    system.actionToggleSleepAll()
                    column.sleepAllToggled()
                }
                onNo: column.leaveConfirmation()
            }
        }
    }
}
