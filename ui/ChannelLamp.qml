import QtQuick 2.7

// A meter lamp above a mute lamp, for one input or output of a machine.
Column {
    id: lamp

    property var channel: null
    property string label: ""
    property bool isInput: true
    property int machineStatus: 0
    readonly property real level: channel && channel.meter ? channel.meter.value : -200
    readonly property bool muted: channel && channel.mute ? channel.mute.value : false

    spacing: 1

    Rectangle {
        width: 9; height: 5; radius: 2
        anchors.horizontalCenter: parent.horizontalCenter
        visible: lamp.machineStatus !== 0
        color: {
            if (lamp.machineStatus === 2)
                return "#ddd"
            var off = lamp.isInput ? -60 : -41, green = lamp.isInput ? -14 : -6, orange = lamp.isInput ? -1 : 0
            if (lamp.level < off) return "#ddd"
            if (lamp.level < green) return "#00ff00"
            if (lamp.level < orange) return "#ff7900"
            return "#ff0000"
        }
    }

    Rectangle {
        width: 15; height: 15; radius: 7.5
        color: lamp.muted ? "#e00" : "#ddd"
        Text {
            anchors.centerIn: parent
            text: lamp.label
            font.pixelSize: 9
            color: "#222"
        }
    }
}
