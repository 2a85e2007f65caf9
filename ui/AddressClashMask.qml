import QtQuick 2.7
import "style.js" as Style

// Two devices claim the machine's handle: the machine stays with the one at
// its address until the user takes the other.
Rectangle {
    id: mask

    property var machine: null

    objectName: "addressClashMask"
    anchors.fill: parent
    visible: machine !== null && machine.clashAddress !== ""
    color: "#6e0000"

    Text {
        anchors { left: parent.left; top: parent.top; leftMargin: 5; topMargin: 3 }
        width: parent.width - 10
        elide: Text.ElideRight
        text: "TWO DEVICES CLAIM IT\nalso at " + (mask.machine ? mask.machine.clashAddress : "")
        color: "white"
        font { family: Style.fontFamily; pixelSize: 10; bold: true }
    }
    Rectangle {
        objectName: "acceptClashAddressButton"
        anchors { right: parent.right; bottom: parent.bottom; margins: 4 }
        width: useLabel.implicitWidth + 12
        height: 18
        color: useArea.containsMouse ? "#222" : "black"
        border.color: "white"
        Text {
            id: useLabel
            anchors.centerIn: parent
            text: "Use that one"
            color: "white"
            font { family: Style.fontFamily; pixelSize: 10 }
        }
        MouseArea {
            id: useArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: system.actionAcceptClashAddress(mask.machine)
        }
        HoverTip {
            area: useArea
            describe: function () { return mask.machine ? "Use this address for " + mask.machine.name : "" }
        }
    }
}
