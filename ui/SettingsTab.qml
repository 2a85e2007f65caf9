import QtQuick 2.7
import "style.js" as Style

// The content of the machine settings panel: the chosen view of the current
// machine, and the masks over it (online/offline question, refresh, bank and
// pairing progress, firmware update), plus the end-of-procedure notices.
Item {
    id: settings

    readonly property var machine: system ? system.currentMachine : null
    readonly property int viewId: system ? system.settingsViewId : 0
    readonly property int workspaceViewId: system ? system.workspaceViewId : 0
    readonly property int status: machine ? machine.connectionStatus : 2
    readonly property bool isPairing: machine !== null && system.toPairMachine === machine && !system.isDonePairing
    readonly property bool bankInitializing: machine !== null && !machine.isDoneInitializingBank
    readonly property bool progressMaskShown: machine !== null
                                              && ((status !== 2 && !machine.isRefreshed) || bankInitializing || isPairing)
    readonly property bool firmwareMaskShown: machine !== null && machine.isUpdating && status === 1
    readonly property bool dirtyMaskShown: machine !== null && status === 4 && !progressMaskShown

    // The version carried by the application for a model (a number like 1.434).
    function embeddedFirmwareVersion(model) {
        var v = 0
        if (model === "Pelion")
            v = system.pelionFirmwareVersion
        else if (model === "PelionF")
            v = system.pelionfFirmwareVersion
        else if (model === "ArcoS" || model === "ArcoL")
            v = system.arcoFirmwareVersion
        else if (model === "ArcoSF" || model === "ArcoLF")
            v = system.arcofFirmwareVersion
        console.debug("FIRMWARE VERSION: " + v)
        return v
    }
    function isFirmwareUpToDate(machine) {
        return Math.round(machine.firmwareVersion) === Math.round(embeddedFirmwareVersion(machine.model) * 1000)
    }
    function showResult(text, failed) {
        resultNotice.show(text, failed)
    }

    MouseArea {
        anchors.fill: parent
        onPressed: { settings.forceActiveFocus(); mouse.accepted = false }
    }

    Loader {
        id: view
        objectName: "settingsView"
        anchors.fill: parent
        // Mixer and EQ views are hooked in by their own panel content.
        source: {
            if (!settings.machine)
                return ""
            switch (settings.viewId) {
            case 0: return "SetupTab.qml"
            case 1: return "InOutTab.qml"
            case 2: return "RoutingTab.qml"
            case 3: return "PresetTab.qml"
            case 6: return "LimitersTab.qml"
            }
            return ""
        }
        onLoaded: item.machine = Qt.binding(function () { return settings.machine })
    }

    // In monitoring nothing can be changed (the EQ channel selector stays usable).
    MouseArea {
        objectName: "monitoringCatcher"
        anchors { fill: parent; topMargin: settings.viewId === 5 ? 40 : 0 }
        visible: settings.workspaceViewId === 2
        hoverEnabled: true
        preventStealing: true
        onWheel: wheel.accepted = true
    }

    // Online and offline values differ: the user chooses which side wins.
    Rectangle {
        objectName: "dirtyMask"
        anchors.fill: parent
        anchors.leftMargin: -18
        visible: settings.dirtyMaskShown
        color: Qt.rgba(0, 0, 0, 0.8)
        MouseArea { anchors.fill: parent; hoverEnabled: true; onWheel: wheel.accepted = true }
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
                            { label: "⇩ Load ⇩\nfrom network", name: "resolveLoad", action: "actionResolveConflictLoad" }]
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
                                var m = settings.machine
                                if (m && typeof m[modelData.action] === "function")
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

    // Refresh, bank initialisation or pairing in progress.
    Rectangle {
        objectName: "progressMask"
        anchors.fill: parent
        anchors.leftMargin: -18
        visible: settings.progressMaskShown
        color: "black"
        MouseArea { anchors.fill: parent; hoverEnabled: true; onWheel: wheel.accepted = true }
        Column {
            anchors.centerIn: parent
            spacing: 20
            Text {
                objectName: "progressMaskText"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: text !== ""
                text: settings.bankInitializing ? "Reseting machine to factory default parameters. Please wait..."
                    : settings.isPairing ? "Pairing to machine. Please wait..." : ""
                color: "white"
                font { family: Style.fontFamily; pixelSize: 16 }
            }
            CustomProgressBar {
                objectName: "progressMaskBar"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: settings.bankInitializing || settings.isPairing
                progressValue: !settings.machine ? 0
                    : settings.bankInitializing ? Math.round(settings.machine.initBankProgress / 310)
                    : Math.round(system.pairingProgress / 160)
            }
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                visible: !settings.bankInitializing && !settings.isPairing
                width: 500; height: 20
                color: "transparent"
                border.color: "white"
                RefreshLine {
                    anchors { fill: parent; margins: 2 }
                    refreshing: parent.visible
                }
            }
        }
    }

    // Firmware update in progress.
    Rectangle {
        objectName: "firmwareMask"
        anchors.fill: parent
        anchors.leftMargin: -18
        visible: settings.firmwareMaskShown
        color: "black"
        MouseArea { anchors.fill: parent; hoverEnabled: true; onWheel: wheel.accepted = true }
        Column {
            anchors.centerIn: parent
            spacing: 20
            Text {
                objectName: "firmwareMaskText"
                anchors.horizontalCenter: parent.horizontalCenter
                horizontalAlignment: Text.AlignHCenter
                text: settings.machine ? "Updating firmware from version " + settings.machine.firmwareVersion / 1000 + " to "
                                         + settings.embeddedFirmwareVersion(settings.machine.model)
                                         + "\nMachine will reboot to install the new firmware\nPLEASE DO NOT DISTURB UNTIL UPDATE IS COMPLETE"
                                       : ""
                color: "white"
                font { family: Style.fontFamily; pixelSize: 24 }
            }
            Text {
                objectName: "firmwareStepText"
                anchors.horizontalCenter: parent.horizontalCenter
                readonly property int progress: settings.machine ? settings.machine.firmwareUpdateProgress : 0
                text: progress < 100 ? "sending firmware file to machine ..." : "firmware file sent to machine. Performing update ..."
                color: "white"
                font { family: Style.fontFamily; pixelSize: 16 }
            }
            CustomProgressBar {
                objectName: "firmwareProgressBar"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: settings.machine !== null && settings.machine.firmwareUpdateProgress < 100
                progressValue: settings.machine ? settings.machine.firmwareUpdateProgress : 0
            }
        }
    }

    // How a firmware update, a reset or a pairing ended: shown until dismissed.
    Connections {
        target: settings.machine
        ignoreUnknownSignals: true
        property bool wasUpdating: false
        property int versionBefore: 0
        function onIsUpdatingChanged() {
            var m = settings.machine
            if (m.isUpdating) {
                wasUpdating = true
                versionBefore = m.firmwareVersion
                resultNotice.visible = false
                return
            }
            if (!wasUpdating)
                return
            wasUpdating = false
            if (settings.isFirmwareUpToDate(m))
                settings.showResult("Firmware update succeeded\n" + m.name + " now runs version " + m.firmwareVersion / 1000, false)
            else
                settings.showResult("Firmware update FAILED\n" + m.name + " still runs version " + m.firmwareVersion / 1000
                                    + "\nSee the log for details", true)
        }
        property bool wasInitializing: false
        function onIsDoneInitializingBankChanged() {
            var m = settings.machine
            if (!m.isDoneInitializingBank) {
                wasInitializing = true
                resultNotice.visible = false
                return
            }
            if (!wasInitializing)
                return
            wasInitializing = false
            if (m.hasIncompletePresetBank)
                settings.showResult("Factory reset FAILED\nThe preset bank of " + m.name + " is incomplete", true)
            else
                settings.showResult("Factory reset of " + m.name + " completed", false)
        }
    }
    Connections {
        target: system
        ignoreUnknownSignals: true
        function onIsDonePairingChanged() {
            if (!system.isDonePairing || !settings.machine || system.toPairMachine !== settings.machine)
                return
            if (system.hasIncompletePairing)
                settings.showResult("Pairing FAILED\nThe machine could not be paired", true)
            else
                settings.showResult("Pairing of " + settings.machine.name + " completed", false)
        }
    }
    onMachineChanged: resultNotice.visible = false

    ResultNotice {
        id: resultNotice
        objectName: "resultNotice"
        anchors.centerIn: parent
    }
}
