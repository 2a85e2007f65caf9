import QtQuick 2.7
import QtQuick.Window 2.3
import "style.js" as Style

// Every lock and mask of the bottom panels, in one layer above whichever view
// is in front (SETUP to LIMITERS, MIXER, EQ, the group panel's tabs): while
// one of its masks is shown no view below it takes a press, drag, wheel or
// key. More masks are added as PanelMask children (here or where the layer is
// used); the last one declared is drawn on top.
Item {
    id: locks

    // The machine whose settings panel is shown, or null.
    property var machine: null
    // Merge was chosen in the "Online ≠ Offline" question: the window shows the difference.
    signal mergeRequested(var machine)
    // The group panel is shown.
    property bool groupShown: false
    // The EQ tab is in front: its channel selector stays usable while monitoring.
    property bool eqSelectorOpen: false
    // The content the locks guard: a focused field in it loses its focus
    // (and its unfinished edit) when a mask shows.
    property Item guarded: parent

    default property alias masks: stack.data

    readonly property bool monitoring: typeof system !== "undefined" && system !== null && system.workspaceViewId === 2
    readonly property int status: machine ? machine.connectionStatus : 2
    readonly property bool isPairing: machine !== null && system.toPairMachine === machine && !system.isDonePairing
    readonly property bool bankInitializing: machine !== null && !machine.isDoneInitializingBank
    readonly property bool resetting: machine !== null && !machine.isDoneReseting
    readonly property bool refreshing: machine !== null && status !== 2 && !machine.isRefreshed
    readonly property bool progressMaskShown: refreshing || bankInitializing || isPairing || resetting
    // Also while the device reboots into the new firmware (away, then refreshing).
    readonly property bool firmwareMaskShown: machine !== null && machine.isUpdating && status !== 0
    readonly property bool dirtyMaskShown: machine !== null && status === 4 && !progressMaskShown

    // Some mask is shown.
    readonly property bool locked: {
        var all = stack.children
        for (var i = 0; i < all.length; ++i) {
            if (all[i].shown === true)
                return true
        }
        return false
    }

    function isGuarded(item) {
        for (var it = item; it; it = it.parent) {
            if (it === keyCatcher)
                return false
            if (it === locks.guarded)
                return true
        }
        return false
    }

    // Keys go nowhere while locked: the focus leaves the guarded views.
    function takeFocus() {
        if (locked && isGuarded(Window.activeFocusItem))
            keyCatcher.forceActiveFocus()
    }

    onLockedChanged: takeFocus()
    Connections {
        target: Window.window
        function onActiveFocusItemChanged() { locks.takeFocus() }
    }

    Item {
        id: keyCatcher
        objectName: "panelLockFocus"
        // A field losing its focus to a lock drops what was typed.
        readonly property bool dropsEdits: true
        Keys.onPressed: event.accepted = true
        Keys.onReleased: event.accepted = true
    }

    Item {
        id: stack
        anchors.fill: parent

        // Monitoring: nothing can be changed (the EQ channel selector stays usable).
        PanelMask {
            objectName: "monitoringCatcher"
            shown: locks.monitoring && (locks.machine !== null || locks.groupShown)
            color: "transparent"
            openTop: locks.eqSelectorOpen && !locks.groupShown ? 40 : 0
        }

        // Online and offline values differ: the user chooses which side wins.
        PanelMask {
            objectName: "dirtyMask"
            shown: locks.dirtyMaskShown && !locks.groupShown
            color: Qt.rgba(0, 0, 0, 0.8)
            Column {
                anchors.centerIn: parent
                spacing: 30
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Online ≠ Offline"
                    color: "white"
                    font { family: Style.fontFamily; pixelSize: 26; bold: true }
                }
                Row {
                    spacing: 40
                    Repeater {
                        model: [{ label: "⇧ Apply ⇧\non network", name: "resolveApply", action: "actionResolveConflictApply" },
                                { label: "⇩ Load ⇩\nfrom network", name: "resolveLoad", action: "actionResolveConflictLoad" },
                                { label: "⇕ Merge ⇕\nline by line", name: "resolveMerge", action: "merge" }]
                        delegate: Rectangle {
                            objectName: modelData.name
                            width: 200; height: 70
                            color: "white"
                            border { width: 3; color: Style.blueVossa }
                            Text {
                                anchors.centerIn: parent
                                horizontalAlignment: Text.AlignHCenter
                                text: modelData.label
                                color: "black"
                                font { family: Style.fontFamily; pixelSize: 16; bold: true }
                            }
                            MouseArea {
                                anchors.fill: parent
                                cursorShape: Qt.PointingHandCursor
                                onClicked: {
                                    var m = locks.machine
                                    if (m && modelData.action === "merge")
                                        locks.mergeRequested(m)
                                    else if (m && typeof m[modelData.action] === "function")
                                        m[modelData.action]()
                                    else
                                        console.warn(modelData.action + " is not available")
                                }
                            }
                        }
                    }
                }
            }
        }

        // Refresh, bank initialisation, reset or pairing in progress.
        PanelMask {
            objectName: "progressMask"
            shown: locks.progressMaskShown && !locks.groupShown
            Column {
                anchors.centerIn: parent
                spacing: 20
                Text {
                    objectName: "progressMaskText"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: text !== ""
                    text: locks.bankInitializing || locks.resetting
                          ? "Reseting machine to factory default parameters. Please wait..."
                          : locks.isPairing ? "Pairing to machine. Please wait..." : ""
                    color: "white"
                    font { family: Style.fontFamily; pixelSize: 16 }
                }
                CustomProgressBar {
                    objectName: "progressMaskBar"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: locks.bankInitializing || locks.isPairing
                    progressValue: !locks.machine ? 0
                        : locks.bankInitializing ? Math.round(locks.machine.initBankProgress / 310)
                        : Math.round(system.pairingProgress / 160)
                }
                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: !locks.bankInitializing && !locks.isPairing
                    width: 500; height: 20
                    color: "transparent"
                    border.color: "white"
                    RefreshLine {
                        anchors { fill: parent; margins: 2 }
                        refreshing: parent.visible && locks.progressMaskShown
                    }
                }
            }
        }

        // Firmware update in progress.
        PanelMask {
            objectName: "firmwareMask"
            shown: locks.firmwareMaskShown && !locks.groupShown
            Column {
                anchors.centerIn: parent
                spacing: 20
                Text {
                    objectName: "firmwareMaskText"
                    anchors.horizontalCenter: parent.horizontalCenter
                    horizontalAlignment: Text.AlignHCenter
                    text: locks.machine ? "Updating firmware from version " + locks.machine.firmwareVersion / 1000 + " to "
                                          + Style.embeddedFirmwareVersion(system, locks.machine.model)
                                          + "\nMachine will reboot to install the new firmware\nPLEASE DO NOT DISTURB UNTIL UPDATE IS COMPLETE"
                                        : ""
                    color: "white"
                    font { family: Style.fontFamily; pixelSize: 24 }
                }
                Text {
                    objectName: "firmwareStepText"
                    anchors.horizontalCenter: parent.horizontalCenter
                    readonly property int progress: locks.machine ? locks.machine.firmwareUpdateProgress : 0
                    text: progress < 100 ? "sending firmware file to machine ..." : "firmware file sent to machine. Performing update ..."
                    color: "white"
                    font { family: Style.fontFamily; pixelSize: 16 }
                }
                CustomProgressBar {
                    objectName: "firmwareProgressBar"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: locks.machine !== null && locks.machine.firmwareUpdateProgress < 100
                    progressValue: locks.machine ? locks.machine.firmwareUpdateProgress : 0
                }
            }
        }
    }
}
