import QtQuick 2.7
import QtQuick.Controls 2.3
import "style.js" as Style

// The session panel: new, save, retrieve and load sessions, recent files,
// the network switch and the working mode.
SidePanel {
    id: panel

    // What the save dialog does once the session is saved.
    property bool isOpeningNewSession: false
    property bool isLoadingSession: false
    property bool isLoadingFromFile: false
    // A recent session chosen for loading ("" when none).
    property string recentFileToLoad: ""
    property bool askingSaveFirst: false
    readonly property int buttonHeight: height > 768 ? 40 : 30
    readonly property string shortName: {
        var name = system ? system.filename : ""
        var cut = Math.max(name.lastIndexOf("/"), name.lastIndexOf("\\"))
        return cut >= 0 ? name.substring(cut + 1) : name
    }
    readonly property var recentFiles: typeof recentSessions !== "undefined" && recentSessions ? recentSessions.files : []

    signal saveDialogRequested()
    signal openDialogRequested()
    signal saveRequested(string filename)
    signal loadFileRequested(string filename)
    // Retrieve the session from the network (the window asks first when it overwrites devices).
    signal retrieveRequested()
    signal progressRequested(int durationMs, bool workspaceVisible)

    function setRequest(newSession, retrieve, fromFile) {
        isOpeningNewSession = newSession
        isLoadingSession = retrieve
        isLoadingFromFile = fromFile
    }

    function deselect() {
        if (system.currentMachine)
            system.actionToggleMachineSelection(system.currentMachine)
        if (system.currentGroup)
            system.actionToggleGroupSelection(system.currentGroup)
    }

    onVisibleChanged: if (!visible) askingSaveFirst = false

    // The session's commands, recent files and undo history scroll when they
    // are taller than the panel; the network switch and the working mode
    // stay at its foot, always in reach.
    Flickable {
        id: scroller
        objectName: "sessionPanelScroller"
        anchors { top: parent.top; left: parent.left; right: parent.right; bottom: footer.top; bottomMargin: 6 }
        contentWidth: width
        contentHeight: content.height
        boundsBehavior: Flickable.StopAtBounds
        clip: true

    Column {
        id: content
        x: 10
        width: scroller.width - 20
        spacing: 6

        Text {
            text: "CURRENT SESSION: "
            color: "white"
            font { family: Style.fontFamily; pixelSize: 12 }
        }
        ElidingText {
            objectName: "sessionFileName"
            width: parent.width
            text: panel.shortName
            color: "white"
            font { italic: true; pixelSize: 12 }
        }
        Rectangle { width: parent.width / 2; height: 2; color: Style.blueVossa }

        Item {
            width: parent.width
            height: buttons.height
            // The save-first question may be taller than the buttons: it
            // stands over what follows.
            z: 1

            Column {
                id: buttons
                width: parent.width
                spacing: 4

                MenuButton {
                    objectName: "newSessionButton"
                    height: panel.buttonHeight
                    text: "New session"
                    toolTipText: "A new, empty session (Ctrl+N)"
                    onButtonClick: {
                        panel.setRequest(true, false, false)
                        panel.askingSaveFirst = true
                    }
                }
                MenuButton {
                    objectName: "saveSessionButton"
                    height: panel.buttonHeight
                    text: "Save session"
                    toolTipText: "Save the session to its file (Ctrl+S)"
                    onButtonClick: {
                        console.debug("Save session")
                        panel.setRequest(false, false, false)
                        if (system.filename === "- unsaved -") {
                            panel.saveDialogRequested()
                        } else {
                            panel.saveRequested(system.filename)
                            panel.closeRequested()
                        }
                    }
                }
                MenuButton {
                    objectName: "saveSessionAsButton"
                    height: panel.buttonHeight
                    text: "Save session as..."
                    toolTipText: "Save the session to a new file (Ctrl+Shift+S)"
                    onButtonClick: {
                        console.debug("Save session as...")
                        panel.setRequest(false, false, false)
                        panel.saveDialogRequested()
                        panel.closeRequested()
                    }
                }
                MenuButton {
                    objectName: "retrieveSessionButton"
                    height: panel.buttonHeight
                    text: "Retrieve session from network"
                    fontSize: 12
                    onButtonClick: {
                        if (!system.networkEnabled) {
                            networkNotice.start()
                            return
                        }
                        panel.setRequest(false, true, false)
                        panel.askingSaveFirst = true
                    }
                    PopupMessage {
                        id: networkNotice
                        objectName: "networkDisabledNotice"
                        anchors.fill: parent
                        textFont: 11
                        text: "NETWORK IS CURRENTLY DISABLED"
                    }
                }
                MenuButton {
                    objectName: "loadSessionButton"
                    height: panel.buttonHeight
                    text: "Load session from file"
                    toolTipText: "Load a session file (Ctrl+O)"
                    onButtonClick: {
                        console.debug("Load session...")
                        panel.recentFileToLoad = ""
                        panel.setRequest(false, false, true)
                        panel.askingSaveFirst = true
                    }
                }

                MenuButton {
                    objectName: "systemCheckButton"
                    height: panel.buttonHeight
                    text: "System check and event log"
                    fontSize: 12
                    onButtonClick: healthPanel.open()
                    HealthPanel { id: healthPanel }
                }

                MenuButton {
                    objectName: "snapshotsButton"
                    height: panel.buttonHeight
                    text: "Snapshots"
                    fontSize: 12
                    onButtonClick: snapshotsPopup.open()
                    Popup {
                        id: snapshotsPopup
                        parent: Overlay.overlay
                        x: parent ? (parent.width - width) / 2 : 0
                        y: parent ? (parent.height - height) / 2 : 0
                        width: 760
                        height: 560
                        padding: 0
                        closePolicy: Popup.CloseOnEscape
                        background: Item {}
                        SnapshotsView {
                            objectName: "snapshotsView"
                            anchors.fill: parent
                        }
                        Text {
                            objectName: "snapshotsClose"
                            anchors { top: parent.top; right: parent.right; margins: 8 }
                            text: "✕"
                            color: "white"
                            font { family: Style.fontFamily; pixelSize: 16; bold: true }
                            MouseArea {
                                anchors.fill: parent
                                cursorShape: Qt.PointingHandCursor
                                onClicked: snapshotsPopup.close()
                            }
                        }
                    }
                }

                Text {
                    visible: panel.recentFiles.length > 0
                    topPadding: 6
                    text: "RECENT SESSIONS"
                    color: Style.sessionMenu.buttonTextColor
                    font { family: Style.fontFamily; pixelSize: 11; bold: true }
                }
                Repeater {
                    model: panel.recentFiles
                    delegate: MenuButton {
                        objectName: "recentSession" + index
                        height: 24
                        fontSize: 11
                        text: {
                            var cut = Math.max(modelData.lastIndexOf("/"), modelData.lastIndexOf("\\"))
                            return cut >= 0 ? modelData.substring(cut + 1) : modelData
                        }
                        onButtonClick: {
                            panel.recentFileToLoad = modelData
                            panel.setRequest(false, false, true)
                            panel.askingSaveFirst = true
                        }
                    }
                }
            }

            // Save first? The same question for every request.
            Rectangle {
                objectName: "saveFirstQuestion"
                anchors { left: parent.left; right: parent.right; top: parent.top }
                // Tall enough for its text and its three buttons, inside its frame.
                height: Math.max(parent.height, saveFirstColumn.height + 12)
                visible: panel.askingSaveFirst
                color: "black"
                border { width: 1; color: Style.blueVossa }
                MouseArea { anchors.fill: parent }
                Column {
                    id: saveFirstColumn
                    anchors { left: parent.left; right: parent.right; top: parent.top; margins: 6 }
                    spacing: 6
                    Text {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        text: "You are about to create\na new session\nDo you want to save\n the current loaded session\nfirst?"
                        color: "white"
                        font { family: Style.fontFamily; pixelSize: 13; bold: true }
                    }
                    MenuButton {
                        objectName: "saveFirstSave"
                        height: panel.buttonHeight
                        text: "Save session"
                        bold: true
                        onButtonClick: {
                            panel.deselect()
                            panel.askingSaveFirst = false
                            panel.saveDialogRequested()
                            panel.closeRequested()
                        }
                    }
                    MenuButton {
                        objectName: "saveFirstCancel"
                        height: panel.buttonHeight
                        text: "Cancel"
                        onButtonClick: panel.askingSaveFirst = false
                    }
                    MenuButton {
                        objectName: "saveFirstDiscard"
                        height: panel.buttonHeight
                        text: "Don't save"
                        onButtonClick: {
                            panel.askingSaveFirst = false
                            if (panel.isLoadingSession) {
                                if (system.networkEnabled) {
                                    panel.closeRequested()
                                    panel.deselect()
                                    panel.retrieveRequested()
                                } else {
                                    console.debug("please enable network")
                                }
                            } else if (panel.isOpeningNewSession) {
                                system.actionNewSession()
                            } else if (panel.isLoadingFromFile) {
                                if (panel.recentFileToLoad !== "")
                                    panel.loadFileRequested(panel.recentFileToLoad)
                                else
                                    panel.openDialogRequested()
                            }
                            panel.closeRequested()
                        }
                    }
                }
            }
        }

        Rectangle { width: parent.width / 2; height: 2; color: Style.blueVossa }
        UndoHistory { width: parent.width; journal: system ? system.editJournal : null }
    }
    }

    Column {
        id: footer
        x: 10
        width: parent.width - 20
        anchors { bottom: parent.bottom; bottomMargin: 10 }
        spacing: 6

        Rectangle { width: parent.width / 2; height: 2; color: Style.blueVossa }

        Item {
            width: parent.width
            height: 26
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: system && system.networkEnabled ? "NETWORK ENABLED" : "NETWORK DISABLED"
                color: "white"
                font { family: Style.fontFamily; pixelSize: 12; italic: true }
            }
            Rectangle {
                objectName: "networkSwitch"
                anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                width: 60; height: 20; radius: 2
                color: system && system.networkEnabled ? Style.blueVossa : "#333"
                border { width: 0.5; color: "#333" }
                Rectangle {
                    width: 26; height: parent.height - 4; radius: 2; y: 2
                    x: system && system.networkEnabled ? parent.width - width - 2 : 2
                    color: "#eee"
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: system.actionSetNetworkEnabled(!system.networkEnabled)
                }
                HoverTip {
                    describe: function () {
                        return system && system.networkEnabled ? "Network on: click to go offline" : "Network off: click to go online"
                    }
                }
            }
        }

        Rectangle { width: parent.width / 2; height: 2; color: Style.blueVossa }

        ModeSelector {
            objectName: "modeSelector"
            width: parent.width
            buttonHeight: panel.buttonHeight
            onModeChanged: panel.closeRequested()
        }
    }
}
