import QtQuick 2.7

// One mask of the bottom panels (PanelLocks): while `shown` it covers the
// whole content of whatever view is in front and swallows every press, drag,
// hover and wheel. `openTop` leaves a strip at the top usable (the EQ channel
// selector while monitoring).
Rectangle {
    id: mask

    property bool shown: false
    property real openTop: 0

    anchors.fill: parent
    visible: shown
    color: "black"

    MouseArea {
        objectName: mask.objectName + "Catcher"
        anchors { fill: parent; topMargin: mask.openTop }
        hoverEnabled: true
        preventStealing: true
        acceptedButtons: Qt.AllButtons
        onWheel: wheel.accepted = true
    }
}
