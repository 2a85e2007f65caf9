import QtQuick 2.7
import "style.js" as Style

// The frame of an EQ cell: its enable toggle with the cell's name on the
// first row and its fields on 30-pixel rows below, rows 2 and 4 shaded. While
// dragging one of its fields the cell shows a highlight with four arrows.
Rectangle {
    id: cell

    property string name: ""
    property var filter: null
    property bool dragging: false
    default property alias rows: fields.data

    width: 70
    height: 150
    color: "black"
    border.color: "#444"

    Rectangle { y: 60; width: parent.width; height: 30; color: "#222" }
    Rectangle { y: 120; width: parent.width; height: 30; color: "#222" }

    Checkable {
        objectName: "cellToggle_" + cell.name
        x: 3; y: 3
        width: parent.width - 6
        height: 24
        name: cell.name
        fontSize: 11
        checked: cell.filter && cell.filter.enabled ? cell.filter.enabled.value : false
        onClickEvent: if (cell.filter && cell.filter.enabled) cell.filter.enabled.actionSet(!cell.filter.enabled.value)
    }

    Column {
        id: fields
        y: 30
        width: parent.width
    }

    Item {
        anchors.fill: parent
        visible: cell.dragging
        Rectangle { anchors.fill: parent; color: Style.blueVossa; opacity: 0.3 }
        Text { anchors { left: parent.left; verticalCenter: parent.verticalCenter } text: "◀"; color: "white"; font.pixelSize: 10 }
        Text { anchors { right: parent.right; verticalCenter: parent.verticalCenter } text: "▶"; color: "white"; font.pixelSize: 10 }
        Text { anchors { top: parent.top; horizontalCenter: parent.horizontalCenter } text: "▲"; color: "white"; font.pixelSize: 10 }
        Text { anchors { bottom: parent.bottom; horizontalCenter: parent.horizontalCenter } text: "▼"; color: "white"; font.pixelSize: 10 }
    }
}
