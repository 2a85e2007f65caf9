import QtQuick 2.7

// The command column on the left of the window.
Rectangle {
    id: column

    property color accentColor: "#2878b9"
    property int buttonHeight: 100

    width: 100
    color: Qt.lighter("black", 3)

    Column {
        anchors.fill: parent

        Image {
            width: 100
            height: 100
            source: "images/logo.png"
        }

        Repeater {
            model: ["SESSION", "Add\nmachine", "Add\ngroup", "Delete", "MUTE ALL"]
            delegate: Rectangle {
                width: column.width
                height: column.buttonHeight
                color: area.pressed ? column.accentColor : "#333"
                border.color: "#222"

                Text {
                    anchors.centerIn: parent
                    horizontalAlignment: Text.AlignHCenter
                    text: modelData
                    color: "#eee"
                    font.bold: modelData === "MUTE ALL"
                    font.pixelSize: 14
                }

                MouseArea {
                    id: area
                    anchors.fill: parent
                }
            }
        }
    }
}
