import QtQuick 2.7
import "style.js" as Style

// A button of the command column and of the side panels.
Rectangle {
    id: button

    property alias text: label.text
    property alias bold: label.font.bold
    property int fontSize: 13
    readonly property bool hovered: area.containsMouse
    readonly property bool pressed: area.pressed
    // Shown after a short hover (the label unless told, with its key if it has one).
    property string toolTipText: label.text

    signal buttonClick()

    width: parent ? parent.width : 100
    height: 40
    color: area.pressed ? Qt.darker(Style.sessionMenu.buttonColor, 1.5)
         : area.containsMouse ? Qt.darker(Style.sessionMenu.buttonColor, 1.2) : "black"
    border { width: 0.5; color: Style.sessionMenu.buttonColor }

    Text {
        id: label
        anchors { fill: parent; margins: 2 }
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.WordWrap
        color: area.containsMouse || area.pressed ? Style.sessionMenu.buttonHighlightColor
                                                  : Style.sessionMenu.buttonTextColor
        font { family: Style.fontFamily; pixelSize: button.fontSize }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.buttonClick()
    }

    HoverTip {
        objectName: "buttonTip"
        area: area
        text: button.toolTipText
    }
}
