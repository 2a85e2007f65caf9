import QtQuick 2.7
import "style.js" as Style

// Covers a widget with a message.
Rectangle {
    property alias text: label.text

    anchors.fill: parent
    color: Qt.rgba(0, 0, 0, 0.8)

    Text {
        id: label
        anchors.centerIn: parent
        horizontalAlignment: Text.AlignHCenter
        color: "white"
        font { family: Style.fontFamily; pixelSize: 14; bold: true }
    }

    MouseArea { anchors.fill: parent; acceptedButtons: Qt.NoButton }
}
