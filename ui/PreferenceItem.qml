import QtQuick 2.7
import "style.js" as Style

// A labelled switch showing a bound state; a click runs the item's action.
Item {
    id: switchItem

    property string label: ""
    property string offCaption: "off"
    property string onCaption: "on"
    property bool checked: false

    signal toggled()

    width: 200
    height: 40

    Text {
        anchors { left: parent.left; verticalCenter: track.verticalCenter }
        text: switchItem.label
        color: "white"
        font { family: Style.fontFamily; pixelSize: 12 }
    }

    Rectangle {
        id: track
        objectName: "switchTrack"
        anchors.right: parent.right
        y: 2
        width: 60; height: 20; radius: 2
        color: switchItem.checked ? Style.blueVossa : "#333"
        border { width: 0.5; color: "#333" }
        Rectangle {
            width: 26; height: parent.height - 4; radius: 2
            y: 2
            x: switchItem.checked ? parent.width - width - 2 : 2
            color: "#eee"
            Behavior on x { NumberAnimation { duration: 120 } }
        }
    }

    Row {
        anchors { right: track.right; top: track.bottom; topMargin: 2 }
        spacing: 6
        Text {
            text: switchItem.offCaption
            color: "white"
            font { family: Style.fontFamily; pixelSize: 10; bold: !switchItem.checked }
        }
        Text {
            text: switchItem.onCaption
            color: "white"
            font { family: Style.fontFamily; pixelSize: 10; bold: switchItem.checked }
        }
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: switchItem.toggled()
    }

    HoverTip {
        objectName: "switchTip"
        describe: function () {
            return switchItem.label + ": " + (switchItem.checked ? switchItem.onCaption : switchItem.offCaption) + " (click to switch)"
        }
    }
}
