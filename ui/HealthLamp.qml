import QtQuick 2.7
import "style.js" as Style

// A machine's health at a glance: green ok, amber warning, red fault; hidden
// while nothing is known (virtual, orphan, not read yet). The reason shows
// on hover.
Rectangle {
    id: lamp

    property var health: null
    readonly property int state: health ? health.state : 0
    readonly property string stateName: health ? health.stateName : "unknown"

    objectName: "healthLamp"
    width: 10; height: 10
    radius: 5
    visible: state !== 0
    color: Style.healthColor(state)
    border { color: "#222"; width: 1 }

    MouseArea {
        id: hover
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.NoButton
    }
    Rectangle {
        objectName: "healthLampReason"
        visible: hover.containsMouse && lamp.health !== null && lamp.health.reason !== ""
        x: -width + lamp.width; y: lamp.height + 3
        z: 20
        width: reasonText.implicitWidth + 8; height: reasonText.implicitHeight + 4
        color: "#222"
        border.color: lamp.color
        Text {
            id: reasonText
            anchors.centerIn: parent
            text: lamp.health ? lamp.health.reason : ""
            color: "white"
            font { family: Style.fontFamily; pixelSize: 10 }
        }
    }
}
