import QtQuick 2.7

// A number field without its own drag; the EQ cells drive it through dragTo().
NumberEdit {
    dragEnabled: false
    pixelsPerStep: 7
    MouseArea {
        anchors.fill: parent
        enabled: !parent.editing
        onClicked: parent.inputItem.forceActiveFocus()
    }
}
