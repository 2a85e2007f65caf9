import QtQuick 2.7
import "style.js" as Style

// A vertical fader: a grey slot, an accent fill up to the knob, and a knob at
// `travel` per cent. Dragging the knob emits valueChange(startValue, diff)
// with diff the upward distance divided by pixelsPerUnit. The wheel emits
// wheelSteps (one per notch, a tenth with Shift); a double click on the knob
// emits doubleClicked. A press on the knob gives the fader the keyboard
// focus (an accent frame): Up/Right and Down/Left then emit keySteps(1 or
// -1, a tenth with Shift), PageUp/PageDown ten steps.
Item {
    id: fader

    property real travel: 0          // 0 .. 100
    property real value: 0           // the value the drag starts from
    property real pixelsPerUnit: 4
    // Shown after a short hover on the knob.
    property string toolTipText: ""
    readonly property bool dragging: knobArea.pressed

    signal valueChange(real startValue, real diff)
    signal wheelSteps(real steps)
    signal doubleClicked()
    signal keySteps(real steps)

    Keys.onPressed: {
        var fine = (event.modifiers & Qt.ShiftModifier) ? 0.1 : 1
        var steps = 0
        switch (event.key) {
        case Qt.Key_Up: case Qt.Key_Right: steps = fine; break
        case Qt.Key_Down: case Qt.Key_Left: steps = -fine; break
        case Qt.Key_PageUp: steps = 10 * fine; break
        case Qt.Key_PageDown: steps = -10 * fine; break
        }
        if (steps !== 0 && !(event.modifiers & Qt.ControlModifier)) {
            fader.keySteps(steps)
            event.accepted = true
        }
    }

    width: 30
    height: 200

    readonly property real range: height - knob.height

    MouseArea {
        objectName: "faderWheel"
        anchors.fill: parent
        acceptedButtons: Qt.NoButton
        onWheel: {
            var notches = (wheel.angleDelta.y !== 0 ? wheel.angleDelta.y : wheel.angleDelta.x) / 120
            fader.wheelSteps(notches * ((wheel.modifiers & Qt.ShiftModifier) ? 0.1 : 1))
        }
    }

    Rectangle {
        id: slot
        anchors.horizontalCenter: parent.horizontalCenter
        y: knob.height / 2
        width: 4
        height: fader.range
        color: "grey"
    }

    Rectangle {
        anchors { horizontalCenter: slot.horizontalCenter; bottom: slot.bottom }
        width: 4
        height: Math.max(0, slot.height - (knob.y))
        color: Style.blueVossa
    }

    Rectangle {
        id: knob
        objectName: "faderKnob"
        anchors.horizontalCenter: parent.horizontalCenter
        width: 30
        height: 40
        y: fader.range * (1 - Math.max(0, Math.min(100, fader.travel)) / 100)
        color: "#111"
        border.color: "white"
        radius: 2
        Rectangle { anchors.centerIn: parent; width: parent.width - 8; height: 1; color: "grey" }

        MouseArea {
            id: knobArea
            property real startY: 0
            property real startValue: 0
            anchors.fill: parent
            cursorShape: Qt.SizeVerCursor
            hoverEnabled: true
            onPressed: {
                fader.forceActiveFocus()
                startY = mapToItem(fader, mouse.x, mouse.y).y
                startValue = fader.value
            }
            onPositionChanged: {
                var y = mapToItem(fader, mouse.x, mouse.y).y
                fader.valueChange(startValue, (startY - y) / fader.pixelsPerUnit)
            }
            onDoubleClicked: fader.doubleClicked()
        }
        HoverTip {
            objectName: "faderTip"
            area: knobArea
            text: fader.toolTipText
        }
    }

    Rectangle {
        objectName: "faderFocusFrame"
        anchors { fill: knob; margins: -3 }
        visible: fader.activeFocus
        color: "transparent"
        border { width: 2; color: Style.blueVossa }
    }
}
