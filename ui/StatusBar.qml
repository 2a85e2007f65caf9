import QtQuick 2.7
import "style.js" as Style

// A black bar with a centred bold upper-case message.
Rectangle {
    property alias text: label.text

    height: 25
    width: label.implicitWidth + 40
    color: "black"

    Text {
        id: label
        anchors.centerIn: parent
        color: "white"
        font { family: Style.fontFamily; pixelSize: 16; bold: true; capitalization: Font.AllUppercase }
    }
}
