import QtQuick 2.7
import "style.js" as Style

// A column of level segments, top to bottom, each lit while the level in dB
// is at least its threshold, with scale labels beside it. The meters of a
// virtual or disconnected machine are fed -195 dB, so they stay dark.
Item {
    id: meter

    property var segments: []       // [{ threshold, colour: "red"|"orange"|"green" }]
    property var labels: []
    property real level: -195
    property bool active: true
    readonly property real shownLevel: active ? level : -195

    width: 30
    height: segments.length * 22

    Column {
        id: lamps
        spacing: 5
        Repeater {
            model: meter.segments
            delegate: Rectangle {
                objectName: "meterSegment"
                readonly property bool lit: meter.shownLevel >= modelData.threshold
                width: 6
                height: 17
                color: lit ? Style.meter[modelData.colour + "On"] : Style.meter[modelData.colour + "Off"]
            }
        }
    }
    Column {
        anchors { left: lamps.right; leftMargin: 2; top: lamps.top; bottom: lamps.bottom }
        Repeater {
            model: meter.labels
            delegate: Text {
                height: lamps.height / meter.labels.length
                text: modelData
                color: "#ddd"
                font.pixelSize: 9
                font.family: "Courier"
                verticalAlignment: Text.AlignVCenter
            }
        }
    }
}
