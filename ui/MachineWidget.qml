import QtQuick 2.7

// One machine of the session (or an orphan in the add-machine panel).
Rectangle {
    id: widget

    property var machine: null
    property string placeholderName: ""   // a widget standing for a new machine
    property bool isCurrent: machine !== null && typeof system !== "undefined" && system
                             && system.currentMachine === machine
    property int workspaceViewId: system ? system.workspaceViewId : 0
    readonly property color accent: "#2878b9"
    readonly property color frameColor: isCurrent ? accent : "#fff"
    readonly property int status: machine ? machine.connectionStatus : 0

    signal clicked()

    width: 200
    height: 50
    color: isCurrent ? "#eee" : "#333"
    border.color: frameColor
    border.width: isCurrent ? 2 : 1

    Text {
        id: nameText
        x: 5; y: 3
        width: parent.width - 80
        text: machine ? machine.name : placeholderName
        color: widget.isCurrent ? "#333" : "#fff"
        font.bold: true
        font.pixelSize: 11
        elide: Text.ElideRight
    }

    readonly property bool showsMutes: workspaceViewId === 1 || workspaceViewId === 2

    Text {
        anchors { left: parent.left; bottom: parent.bottom; leftMargin: 5; bottomMargin: 4 }
        visible: !widget.showsMutes
        text: machine ? machine.model : "Pelion"
        color: nameText.color
        font.pixelSize: 11
    }

    Image {
        id: statusImage
        anchors { right: parent.right; top: parent.top; margins: 4 }
        width: 14; height: 14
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

    Text {
        anchors { right: statusImage.left; rightMargin: 4; verticalCenter: statusImage.verticalCenter }
        visible: widget.status === 1 || widget.status === 0
        text: widget.status === 1 ? (machine ? machine.ipAddress : "") : "virtual"
        font.italic: true
        font.bold: widget.status === 0
        font.pixelSize: 9
        color: widget.isCurrent ? widget.accent : "#ddd"
    }

    // Channel lamps: inputs on the left, outputs on the right.
    Row {
        anchors { left: parent.left; bottom: parent.bottom; leftMargin: 4; bottomMargin: 3 }
        spacing: 1
        visible: widget.machine !== null && widget.showsMutes
        Repeater {
            model: widget.machine ? widget.machine.inputs : 0
            delegate: ChannelLamp {
                channel: modelData
                label: "ABCD".charAt(index)
                isInput: true
                machineStatus: widget.status
            }
        }
    }

    Row {
        anchors { right: parent.right; bottom: parent.bottom; rightMargin: 4; bottomMargin: 3 }
        spacing: 1
        visible: widget.machine !== null && widget.showsMutes
        Repeater {
            model: widget.machine ? widget.machine.outputs : 0
            delegate: ChannelLamp {
                channel: modelData
                label: String(index + 1)
                isInput: false
                machineStatus: widget.status
            }
        }
    }

    // Sweeping line while the machine reads its settings.
    Item {
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: 1
        visible: widget.machine !== null && widget.status !== 2
                 && (!widget.machine.isRefreshed || !widget.machine.isDoneInitializingBank)
        Rectangle {
            id: sweep
            width: parent.width / 10
            height: 1
            color: widget.isCurrent ? "white" : widget.accent
            SequentialAnimation on x {
                running: sweep.parent.visible
                loops: Animation.Infinite
                NumberAnimation { from: 0; to: widget.width - sweep.width; duration: 2000; easing.type: Easing.InOutQuad }
                NumberAnimation { to: 0; duration: 2000; easing.type: Easing.InOutQuad }
            }
        }
    }

    Rectangle {
        anchors.fill: parent
        visible: widget.machine !== null && widget.machine.isRefreshed && widget.status === 4
        color: "red"
        opacity: 0.3
        Text { anchors.horizontalCenter: parent.horizontalCenter; text: "≠"; font.bold: true; font.pixelSize: 14 }
    }
}
