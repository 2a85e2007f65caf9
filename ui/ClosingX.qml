import QtQuick 2.7
import QtGraphicalEffects 1.0
import "style.js" as Style

// The close button of a panel or box.
Item {
    id: closer

    signal clickEvent()

    width: 17
    height: 17

    Image {
        id: cross
        anchors.fill: parent
        source: "images/close_preset_box.png"
        sourceSize { width: 34; height: 34 }
        smooth: true
        visible: !area.containsMouse && !area.pressed
    }

    ColorOverlay {
        anchors.fill: parent
        source: cross
        visible: area.containsMouse || area.pressed
        color: Qt.lighter(Style.blueVossa, area.pressed ? 1.5 : 1.2)
    }

    MouseArea {
        id: area
        anchors { fill: parent; margins: -4 }
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: closer.clickEvent()
    }
}
