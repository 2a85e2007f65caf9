import QtQuick 2.7

// A button of the command column.
Rectangle {
    property alias text: label.text
    property alias bold: label.font.bold
    property int buttonHeight: 100
    property color accentColor: "#2878b9"
    signal clicked()

    width: parent ? parent.width : 100
    height: visible ? buttonHeight : 0
    color: area.pressed ? accentColor : "#333"
    border.color: "#222"

    Text {
        id: label
        anchors.centerIn: parent
        horizontalAlignment: Text.AlignHCenter
        color: "#eee"
        font.pixelSize: 14
    }

    MouseArea {
        id: area
        anchors.fill: parent
        onClicked: parent.clicked()
    }
}
