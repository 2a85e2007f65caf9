import QtQuick 2.7
import "style.js" as Style

// The frame of a side panel: black with a "#333" frame, the "<<<<   " link
// that closes it, and a catcher so clicks never reach the workspace behind.
Rectangle {
    id: panel

    default property alias content: body.data
    property alias bodyItem: body

    signal closeRequested()

    width: 220
    clip: true
    color: "black"
    border.color: "#333"

    MouseArea { anchors.fill: parent; onPressed: panel.forceActiveFocus() }

    Text {
        id: closeLink
        objectName: "panelCloseLink"
        x: 10; y: 8
        text: "<<<<   "
        color: Style.sessionMenu.buttonTextColor
        font { family: Style.fontFamily; pixelSize: 14; bold: true }
        MouseArea {
            anchors { fill: parent; margins: -4 }
            cursorShape: Qt.PointingHandCursor
            onClicked: panel.closeRequested()
        }
        HoverTip {
            anchors { fill: parent; margins: -4 }
            text: "Close the panel (Esc)"
        }
    }

    Item {
        id: body
        anchors { left: parent.left; right: parent.right; top: closeLink.bottom; bottom: parent.bottom; topMargin: 10 }
    }
}
