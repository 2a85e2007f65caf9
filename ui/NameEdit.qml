import QtQuick 2.7
import "style.js" as Style

// A short name field: at most 12 characters unless told otherwise (the
// length the device keeps, so the name shows while typing as it will be
// stored). Enter ends the edit, drops the focus and emits
// editingFinished(text); the field then shows `text` again.
Rectangle {
    id: field

    property string text: ""
    property int fontSize: 11
    property alias maximumLength: input.maximumLength
    readonly property alias editing: input.activeFocus
    readonly property alias inputItem: input
    // Keyboard focus: an accent frame.
    Rectangle {
        anchors { fill: parent; margins: -2 }
        visible: input.activeFocus
        color: "transparent"
        border { width: 2; color: Style.blueVossa }
    }

    signal editingFinished(string text)

    width: 150
    height: 20
    color: "black"
    border.color: "white"

    TextInput {
        id: input
        anchors { fill: parent; leftMargin: 4; rightMargin: 4 }
        verticalAlignment: TextInput.AlignVCenter
        horizontalAlignment: TextInput.AlignHCenter
        clip: true
        color: "white"
        selectionColor: Style.blueVossa
        selectByMouse: true
        // A stop of the Tab chain, like the number fields; a Tab away drops
        // the unfinished name, as a click elsewhere does (Enter keeps it).
        activeFocusOnTab: true
        maximumLength: 12
        // What the device stores: printable ASCII without "?".
        validator: RegExpValidator { regExp: /[\x20-\x3E\x40-\x7E]*/ }
        text: field.text
        font { family: Style.fontFamily; pixelSize: field.fontSize }
        onAccepted: {
            var typed = text
            focus = false
            field.editingFinished(typed)
            text = Qt.binding(function () { return field.text })
        }
        onActiveFocusChanged: if (!activeFocus) text = Qt.binding(function () { return field.text })
    }
}
