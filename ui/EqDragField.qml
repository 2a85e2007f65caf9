import QtQuick 2.9
import "style.js" as Style

// A frequency or gain field of an EQ cell. Dragging on it moves both values
// of the cell at once: horizontally the frequency (start × e^(0.1 × dx), dx
// in steps of 20 pixels), upwards the gain (start + dy dB, dy in steps of 50
// pixels), each through its own field's limits. A press without movement
// puts the keyboard focus into the field.
NumberEdit {
    id: dragField

    property var freqField: null
    property var gainField: null

    readonly property bool moving: area.moved && area.pressed

    dragEnabled: false
    height: 30
    width: parent ? parent.width : 70
    fontSize: 11

    MouseArea {
        id: area
        property bool moved: false
        property real startX: 0
        property real startY: 0
        property real startFreq: 0
        property real startGain: 0
        anchors.fill: parent
        enabled: !dragField.editing
        cursorShape: Qt.SizeAllCursor
        preventStealing: true
        onPressed: {
            startX = mouse.x
            startY = mouse.y
            startFreq = dragField.freqField && dragField.freqField.param ? dragField.freqField.param.value : 0
            startGain = dragField.gainField && dragField.gainField.param ? dragField.gainField.param.value : 0
            moved = false
        }
        onPositionChanged: {
            var dx = (mouse.x - startX) / 20
            var dy = (startY - mouse.y) / 50
            if (!moved && Math.abs(mouse.x - startX) < 3 && Math.abs(mouse.y - startY) < 3)
                return
            moved = true
            if (Math.abs(dx) > 0.1 && dragField.freqField)
                dragField.freqField.writeLimited(startFreq * Math.exp(0.1 * dx))
            if (Math.abs(dy) > 0.1 && dragField.gainField)
                dragField.gainField.writeLimited(startGain + dy)
        }
        onReleased: {
            if (!moved)
                dragField.inputItem.forceActiveFocus()
            moved = false
        }
        onCanceled: moved = false
    }
}
