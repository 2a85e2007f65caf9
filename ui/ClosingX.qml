import QtQuick 2.8
import QtGraphicalEffects 1.0
import "style.js" as Style

// The close button of a panel or box.
Item {
    id: closer

    signal clickEvent()
    property string toolTipText: "Close"

    width: 17
    height: 17

    readonly property bool highlighted: area.containsMouse || area.pressed
    readonly property color highlightColor: Qt.lighter(Style.blueVossa, area.pressed ? 1.5 : 1.2)
    // Qt Quick's software renderer draws no shader effects: there the cross
    // stays and a halo behind it shows the pointer.
    readonly property bool overlayDraws: GraphicsInfo.api !== GraphicsInfo.Software

    Rectangle {
        objectName: "closerHalo"
        anchors { fill: parent; margins: -2 }
        radius: width / 2
        visible: closer.highlighted && !closer.overlayDraws
        color: closer.highlightColor
    }

    Image {
        id: cross
        anchors.fill: parent
        source: "images/close_preset_box.png"
        sourceSize { width: 34; height: 34 }
        smooth: true
        visible: !closer.highlighted || !closer.overlayDraws
    }

    ColorOverlay {
        anchors.fill: parent
        source: cross
        visible: closer.highlighted && closer.overlayDraws
        color: closer.highlightColor
    }

    MouseArea {
        id: area
        anchors { fill: parent; margins: -4 }
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: closer.clickEvent()
    }

    HoverTip {
        anchors { fill: parent; margins: -4 }
        area: area
        text: closer.toolTipText
    }
}
