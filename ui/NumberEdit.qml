import QtQuick 2.9
import QtQuick.Controls 2.2
import QtQuick.Window 2.3
import "style.js" as Style

// A number field bound to a number interface (`param`). It shows the value
// limited by `clamp` (converted when a converter is set) and its suffix.
// Typing writes on Enter or focus loss, but only when the text was edited:
// a field left alone never writes back its rounded display. Dragging
// horizontally writes limit(start * e^(0.1 * logStep * d) + linStep * d)
// with d the distance in steps of pixelsPerStep; a wheel notch counts as one
// step (a tenth with Shift). A typed value beyond the limits is shown limited
// before it is written, and the field says so for a moment.
// Keys while focused: Up/Down one step (a tenth with Shift), PageUp/PageDown
// ten, each written as a typed value is (limited, and said so). Tab and
// Shift+Tab move to the next field; Ctrl+Z and Ctrl+Shift+Z (Ctrl+Y) undo and
// redo edits as in the rest of the window unless the text is being edited.
Rectangle {
    id: field

    property var param: null
    property var clamp: function (v) { return String(v) }
    property var converter: null
    property var backConverter: null
    property string suffix: ""
    property real pixelsPerStep: 15
    property real logStep: 0
    property real linStep: 1
    property int fontSize: 13
    property bool framed: false
    property bool dragEnabled: true
    // In the Tab chain (false where a cover hides the field).
    property bool tabStop: true
    // Where Tab (true) or Shift+Tab (false) goes instead of the next field
    // in the view's own order: a function giving a field, or null for that order.
    property var tabNeighbour: null
    readonly property bool dragging: dragArea.dragging
    readonly property alias editing: input.activeFocus
    readonly property alias inputItem: input
    // Whose value it is, for the tooltip ("Output 2", ...); the machine shown is added.
    property string toolTipContext: ""
    // The unit the tooltip adds to a value shown without a suffix.
    property string toolTipUnit: ""
    readonly property string toolTipText: {
        var machine = typeof system !== "undefined" ? Style.ownerName(system) : ""
        var parts = [field.suffix === "" && field.toolTipUnit !== "" ? field.displayText + " " + field.toolTipUnit : field.displayText]
        if (field.toolTipContext !== "")
            parts.push(field.toolTipContext)
        if (machine !== "")
            parts.push(machine)
        return parts.join(" · ")
    }
    readonly property real value: param ? param.value : 0
    readonly property string displayText: {
        if (!param)
            return ""
        var limited = clamp(field.value)
        var shown = converter ? converter(Number(limited)) : limited
        return suffix === "" ? String(shown) : shown + " " + suffix
    }

    // Every write of the field (typed or dragged); focusChanged for focus moves.
    signal written(real value)
    signal focusMoved()

    function writeLimited(number) {
        var limited = Number(field.clamp(number))
        if (isNaN(limited) || !field.param)
            return
        // Noted first: a virtual machine's value follows within actionSet.
        stepRun.lastWritten = limited
        if (stepRun.running)
            stepRun.written.push(String(field.clamp(limited)))
        else
            stepRun.written = [String(field.clamp(limited))]
        field.param.actionSet(limited)
        field.written(limited)
    }

    // What the text means as a number for the parameter, or NaN.
    function parse(text) {
        var t = String(text).trim()
        if (field.suffix !== "" && t.length >= field.suffix.length
                && t.substring(t.length - field.suffix.length) === field.suffix)
            t = t.substring(0, t.length - field.suffix.length).trim()
        if (t === "")
            return NaN
        if (field.backConverter)
            return Number(field.backConverter(t))
        return Number(t)
    }

    // Drives the value as a drag of dx pixels from startValue does (the EQ
    // cells call it for the plain field).
    function dragTo(startValue, dx) {
        var d = dx / field.pixelsPerStep
        writeLimited(startValue * Math.exp(0.1 * field.logStep * d) + field.linStep * d)
    }

    // Whether the limit moved `number` by more than the display rounds.
    function beyondLimits(number) {
        var shown = String(field.clamp(number))
        var dot = shown.indexOf(".")
        var decimals = dot < 0 ? 0 : shown.length - dot - 1
        return Math.abs(Number(shown) - number) > 0.5 * Math.pow(10, -decimals) + 1e-9
    }

    // The value `steps` steps (wheel notches) from `start`.
    function stepped(start, steps) {
        return start * Math.exp(0.1 * field.logStep * steps) + field.linStep * steps
    }

    // A key's step or a wheel notch: from the number being typed, if any;
    // else from the last value written while the steps follow each other
    // (a device's echo of the one before may still be on its way), unless a
    // value not written here came in between; else from the value. Written like a typed value, so a step beyond the limits says so.
    function stepBy(steps) {
        if (!field.param)
            return
        var typed = input.edited ? parse(input.text) : NaN
        var start = !isNaN(typed) ? typed : stepRun.running ? stepRun.lastWritten : Number(field.clamp(field.value))
        var target = stepped(start, steps)
        if (beyondLimits(target))
            limitNotice.restart()
        input.edited = false
        writeLimited(target)
        stepRun.restart()
        input.text = Qt.binding(function () { return field.displayText })
        if (input.activeFocus)
            input.selectAll()
    }

    function commit() {
        if (input.edited) {
            var number = parse(input.text)
            if (!isNaN(number)) {
                if (beyondLimits(number))
                    limitNotice.restart()
                writeLimited(number)
            }
        }
        input.edited = false
        input.text = Qt.binding(function () { return field.displayText })
    }

    width: 80
    height: 25
    color: "transparent"
    border { width: framed ? 1 : 0; color: "white" }

    TextInput {
        id: input
        property bool edited: false
        anchors { fill: parent; leftMargin: 2; rightMargin: 2 }
        horizontalAlignment: TextInput.AlignHCenter
        verticalAlignment: TextInput.AlignVCenter
        clip: true
        color: "white"
        selectionColor: Style.blueVossa
        selectByMouse: true
        text: field.displayText
        font { family: Style.fontFamily; pixelSize: field.fontSize }
        activeFocusOnTab: field.tabStop && field.param !== null
        onTextEdited: edited = true
        Keys.onPressed: {
            var fine = (event.modifiers & Qt.ShiftModifier) ? 0.1 : 1
            var ctrl = (event.modifiers & Qt.ControlModifier) !== 0
            var steps = 0
            switch (event.key) {
            case Qt.Key_Up: steps = fine; break
            case Qt.Key_Down: steps = -fine; break
            case Qt.Key_PageUp: steps = 10 * fine; break
            case Qt.Key_PageDown: steps = -10 * fine; break
            }
            if (steps !== 0 && !ctrl) {
                field.stepBy(steps)
                event.accepted = true
                return
            }
            if ((event.key === Qt.Key_Tab || event.key === Qt.Key_Backtab) && field.tabNeighbour) {
                var next = field.tabNeighbour(event.key === Qt.Key_Tab && !(event.modifiers & Qt.ShiftModifier))
                if (next) {
                    next.inputItem.forceActiveFocus(Qt.TabFocusReason)
                    event.accepted = true
                    return
                }
            }
            // The field's own undo knows only its unfinished text: otherwise
            // the keys undo edits, as everywhere else in the window.
            if (ctrl && !input.edited && typeof system !== "undefined" && system && system.workspaceViewId !== 2) {
                var shift = (event.modifiers & Qt.ShiftModifier) !== 0
                if (event.key === Qt.Key_Z && !shift) {
                    system.editJournal.undo()
                    event.accepted = true
                } else if ((event.key === Qt.Key_Z && shift) || event.key === Qt.Key_Y) {
                    system.editJournal.redo()
                    event.accepted = true
                }
            }
        }
        onAccepted: focus = false
        onActiveFocusChanged: {
            if (activeFocus) {
                selectAll()
            } else {
                // A lock that takes the focus (PanelLocks) drops the unfinished edit.
                var taker = Window.activeFocusItem
                if (taker && taker.dropsEdits === true)
                    input.edited = false
                field.commit()
            }
            field.focusMoved()
        }
    }

    MouseArea {
        id: dragArea
        property bool dragging: false
        property real startX: 0
        property real startValue: 0
        anchors.fill: parent
        enabled: field.dragEnabled && !input.activeFocus
        cursorShape: Qt.PointingHandCursor
        onPressed: {
            startX = mouse.x
            startValue = field.value
            dragging = false
        }
        onPositionChanged: {
            if (!dragging && Math.abs(mouse.x - startX) < 3)
                return
            dragging = true
            field.dragTo(startValue, mouse.x - startX)
        }
        onReleased: {
            if (!dragging)
                input.forceActiveFocus()
            dragging = false
        }
        onCanceled: dragging = false
        onWheel: {
            var notches = (wheel.angleDelta.y !== 0 ? wheel.angleDelta.y : wheel.angleDelta.x) / 120
            field.stepBy(notches * ((wheel.modifiers & Qt.ShiftModifier) ? 0.1 : 1))
        }
    }

    // Keyboard focus: an accent frame just outside the field.
    Rectangle {
        objectName: "focusFrame"
        anchors { fill: parent; margins: -2 }
        visible: input.activeFocus
        color: "transparent"
        border { width: 2; color: Style.blueVossa }
    }

    HoverTip {
        objectName: "fieldTip"
        text: field.param !== null ? field.toolTipText : ""
        quiet: dragArea.dragging
    }

    Timer {
        id: stepRun
        property real lastWritten: 0
        // What this run wrote, as shown: their echoes do not end it.
        property var written: []
        interval: 1000
    }
    onValueChanged: {
        if (stepRun.running && stepRun.written.indexOf(String(field.clamp(field.value))) < 0)
            stepRun.stop()
    }
    Timer {
        id: limitNotice
        interval: 1500
    }
    Rectangle {
        objectName: "limitNotice"
        anchors { left: parent.left; right: parent.right; bottom: parent.top }
        height: limitText.implicitHeight + 4
        visible: limitNotice.running
        color: "#a00"
        Text {
            id: limitText
            anchors.centerIn: parent
            text: "LIMITED"
            color: "white"
            font { family: Style.fontFamily; pixelSize: 10; bold: true }
        }
    }

    // While dragging: a translucent accent highlight with a triangle at each side.
    Item {
        anchors.fill: parent
        visible: dragArea.dragging
        Rectangle { anchors.fill: parent; color: Style.blueVossa; opacity: 0.35 }
        Text { anchors { left: parent.left; verticalCenter: parent.verticalCenter } text: "◀"; color: "white"; font.pixelSize: 9 }
        Text { anchors { right: parent.right; verticalCenter: parent.verticalCenter } text: "▶"; color: "white"; font.pixelSize: 9 }
    }
}
