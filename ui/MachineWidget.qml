import QtQuick 2.7
import "style.js" as Style

// One machine of the session on the workspace (or an orphan in a side panel):
// name, model, connection state and address, and by workspace view either
// the mutes row (meters and mutes) or the modules row.
Rectangle {
    id: widget

    property var machine: null
    property string placeholderName: ""   // a widget standing for a new machine
    property bool showsBottomRow: true

    readonly property bool isCurrent: machine !== null && typeof system !== "undefined" && system !== null
                                      && system.currentMachine === machine
    readonly property int workspaceViewId: typeof system !== "undefined" && system ? system.workspaceViewId : 0
    readonly property int status: machine ? machine.connectionStatus : 0
    readonly property bool isProcessor: Style.isProcessorModel(machine ? machine.model : "Pelion")
    readonly property color frameColor: isCurrent ? Style.machine.currentMachineBorderColor
                                                  : Style.machine.defaultMachineBorderColor
    readonly property bool showsMutes: showsBottomRow && machine !== null && (workspaceViewId === 1 || workspaceViewId === 2)
    readonly property bool showsModules: showsBottomRow && machine !== null && (workspaceViewId === 0 || workspaceViewId === 3)
    readonly property var editingGroup: typeof system !== "undefined" && system ? system.editingGroup : null
    // Group indexes whose mute is on, for the blinking input lamps.
    readonly property var mutedGroups: {
        var muted = []
        if (typeof system === "undefined" || !system)
            return muted
        var groups = system.groups
        for (var i = 0; i < groups.length; ++i) {
            var g = groups[i]
            if (g && g.mute && g.mute.value && typeof g.index === "function")
                muted.push(g.index())
        }
        return muted
    }
    readonly property bool dirtyMaskShown: machine !== null && machine.isRefreshed && status === 4

    function groupMuted(input) {
        if (!input || mutedGroups.length === 0)
            return false
        var flags = input.groupMemberShip
        for (var i = 0; i < flags.length && i < 12; ++i) {
            if (flags[i] && mutedGroups.indexOf(i) >= 0)
                return true
        }
        return false
    }

    // A module's click: its membership of the group being edited, otherwise the selection.
    function moduleClicked(moduleIndex) {
        var g = editingGroup
        if (g && g.editing && typeof g.actionToggleMachineModule === "function")
            g.actionToggleMachineModule(machine, moduleIndex)
        else
            system.actionToggleMachineSelection(machine)
    }

    // A click at (x, y) of the widget: on the modules row it is that module's.
    function clickAt(x, y) {
        if (showsModules && y >= height - 35 && machine.inputs.length > 0) {
            var count = machine.inputs.length
            moduleClicked(Math.max(0, Math.min(count - 1, Math.floor(x / (width / count)))))
        } else {
            system.actionToggleMachineSelection(machine)
        }
    }

    function moduleChecked(input) {
        if (editingGroup && typeof editingGroup.index === "function")
            return input ? input.groupMemberShip[editingGroup.index()] === true : false
        return isCurrent
    }

    width: 200
    height: 50
    color: isCurrent ? Style.machine.currentMachineColor : Style.machine.defaultMachineColor
    border { color: frameColor; width: isCurrent ? 2 : 1 }

    ElidingText {
        id: nameText
        objectName: "machineName"
        x: 5; y: 2
        width: (healthLamp.visible ? healthLamp.x : statusText.visible ? statusText.x : statusImage.x) - x - 6
        text: machine ? machine.name : placeholderName
        color: widget.frameColor
        font { bold: true; pixelSize: 11 }
    }

    Text {
        id: modelText
        anchors { left: parent.left; bottom: parent.bottom; leftMargin: 5; bottomMargin: 4 }
        visible: widget.workspaceViewId === 0 && !widget.showsModules
        text: machine ? machine.model : "Pelion"
        color: widget.frameColor
        font { family: Style.fontFamily; pixelSize: 11 }
    }

    Image {
        id: statusImage
        x: widget.width - width - 4; y: 3
        width: 14; height: 14
        sourceSize { width: 28; height: 28 }
        source: {
            switch (widget.status) {
            case 1: return "images/connection-status-connected.png"
            case 3: return "images/refresh-vossa.png"
            case 4: return "images/refresh-danger.png"
            case 2: return "images/connection-status-virtual.png"
            default: return ""
            }
        }
    }

    HealthLamp {
        id: healthLamp
        health: widget.machine ? widget.machine.health : null
        x: (statusText.visible ? statusText.x : statusImage.x) - width - 4
        anchors.verticalCenter: statusImage.verticalCenter
    }

    Text {
        id: statusText
        x: statusImage.x - width - 4
        anchors.verticalCenter: statusImage.verticalCenter
        visible: widget.status === 1 || widget.status === 0
        text: widget.status === 1 ? (machine ? machine.ipAddress : "") : "virtual"
        color: widget.status === 1 ? (widget.isCurrent ? Style.blueVossa : "#ddd") : widget.frameColor
        font { family: Style.fontFamily; italic: true; bold: widget.status === 0; pixelSize: 9 }
    }

    // Mutes row: inputs on the left, outputs on the right.
    Row {
        id: inputLamps
        objectName: "inputLamps"
        anchors { left: parent.left; bottom: parent.bottom; leftMargin: 4; bottomMargin: 3 }
        spacing: 1
        visible: widget.showsMutes
        Repeater {
            model: widget.showsMutes ? widget.machine.inputs : 0
            delegate: ChannelLamp {
                channel: modelData
                label: "ABCD".charAt(index)
                isInput: true
                machineStatus: widget.status
                isProcessor: widget.isProcessor
                isCurrent: widget.isCurrent
                blinking: widget.groupMuted(modelData)
            }
        }
    }
    Row {
        id: outputLamps
        objectName: "outputLamps"
        anchors { right: parent.right; bottom: parent.bottom; rightMargin: 4; bottomMargin: 3 }
        spacing: 1
        visible: widget.showsMutes
        Repeater {
            model: widget.showsMutes ? widget.machine.outputs : 0
            delegate: ChannelLamp {
                channel: modelData
                label: String(index + 1)
                isInput: false
                machineStatus: widget.status
                isProcessor: widget.isProcessor
                isCurrent: widget.isCurrent
                blinking: typeof system !== "undefined" && system !== null && system.muteAll
            }
        }
    }
    // The machine: name, model, address and state (the rows below say more).
    HoverTip {
        objectName: "machineTip"
        describe: function () {
            var m = widget.machine
            if (!m)
                return widget.placeholderName
            var states = ["virtual", "connected", "disconnected", "refreshing", "online ≠ offline", "resolving conflicts"]
            var address = m.connectionStatus !== 0 && m.ipAddress ? " · " + m.ipAddress : ""
            return m.name + " · " + m.model + address + " · " + (states[m.connectionStatus] || "")
        }
    }

    // One tip for each row of lamps: the lamp under the pointer says its state.
    Repeater {
        model: widget.showsMutes ? [inputLamps, outputLamps] : []
        delegate: HoverTip {
            objectName: "lampTip"
            anchors.fill: modelData
            describe: function () {
                var lamp = modelData.childAt(pointerX, pointerY)
                if (!lamp || typeof lamp.describeState !== "function")
                    return ""
                return lamp.describeState() + (widget.machine ? " · " + widget.machine.name : "")
            }
        }
    }

    // Modules row: one button per input module.
    Item {
        objectName: "modulesRow"
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: 35
        z: 6
        visible: widget.showsModules
        Repeater {
            model: widget.showsModules ? widget.machine.inputs.length : 0
            delegate: ModuleButton {
                objectName: "module" + "ABCD".charAt(index)
                machine: widget.machine
                moduleIndex: index
                x: index * (widget.width - width) / 3
                width: widget.width / 4 + 5
                checked: widget.moduleChecked(input)
                isCurrent: widget.isCurrent
                z: checked ? 1 : 0
                onClickEvent: widget.moduleClicked(moduleIndex)
            }
        }
    }

    RefreshLine {
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        z: 7
        refreshing: widget.machine !== null && widget.status !== 2
                    && (!widget.machine.isRefreshed || !widget.machine.isDoneInitializingBank)
        color: widget.isCurrent ? "white" : Style.blueVossa
    }

    // Masks over the whole widget.
    Rectangle {
        objectName: "dirtyMask"
        anchors.fill: parent
        z: 8
        visible: widget.dirtyMaskShown
        color: Qt.rgba(1, 0, 0, 0.3)
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "≠"
            color: "white"
            font { family: Style.fontFamily; bold: true; pixelSize: 14 }
        }
    }
    // An amplifier asleep: it plays nothing until woken up.
    MachineWidgetMask {
        objectName: "asleepMask"
        z: 8
        visible: widget.machine !== null && !Style.isProcessorModel(widget.machine.model)
                 && widget.status !== 0 && widget.status !== 2 && !widget.machine.powerOn
                 && !widget.dirtyMaskShown
        color: Qt.rgba(0, 0, 0, 0.6)
        text: "ASLEEP"
    }
    MachineWidgetMask {
        z: 8
        visible: widget.machine !== null && widget.machine.isUpdating && widget.status === 1
        text: "UPDATING FIRMWARE"
    }
    MachineWidgetMask {
        z: 8
        visible: widget.machine !== null && widget.machine.hasIncompletePresetBank && widget.status !== 0
        text: "INIT PRESET BANK FAILED"
    }
    MachineWidgetMask {
        objectName: "resetFailedMask"
        z: 8
        visible: widget.machine !== null && widget.machine.hasIncompleteReset && widget.machine.isDoneReseting
                 && widget.status !== 0 && !widget.dirtyMaskShown
        text: "RESET TO DEFAULT FAILED"
    }
    AddressClashMask { z: 9; machine: widget.machine }
    // Another model's device on the handle: nothing is sent to it, over every other state.
    MachineWidgetMask {
        objectName: "modelMismatchMask"
        z: 9
        visible: widget.machine !== null && widget.machine.hasModelMismatch
        text: widget.machine ? "WRONG MODEL: " + widget.machine.deviceModel + "\nSESSION: " + widget.machine.model : ""
    }
}
