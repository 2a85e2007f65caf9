import QtQuick 2.7
import "style.js" as Style

// The content of the machine settings panel: the chosen view of the current
// machine, and the end-of-procedure notices. The masks over it are the
// panels' locks (PanelLocks), above every view.
Item {
    id: settings

    readonly property var machine: system ? system.currentMachine : null
    readonly property int viewId: system ? system.settingsViewId : 0
    readonly property int workspaceViewId: system ? system.workspaceViewId : 0
    // Where the outcome of a procedure is told (above the panel's locks).
    property var notice: null

    // The version carried by the application for a model (a number like 1.434).
    function embeddedFirmwareVersion(model) {
        var v = Style.embeddedFirmwareVersion(system, model)
        console.debug("FIRMWARE VERSION: " + v)
        return v
    }
    function isFirmwareUpToDate(machine) {
        return Math.round(machine.firmwareVersion) === Math.round(embeddedFirmwareVersion(machine.model) * 1000)
    }
    function hideNotice() {
        if (notice)
            notice.visible = false
    }
    function showResult(text, failed) {
        if (notice)
            notice.show(text, failed)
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
                settings.hideNotice()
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
                settings.hideNotice()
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
    onMachineChanged: settings.hideNotice()
}
