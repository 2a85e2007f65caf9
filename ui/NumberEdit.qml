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
    readonly property bool dragging: dragArea.dragging
    readonly property alias editing: input.activeFocus
    readonly property alias inputItem: input
    // Whose value it is, for the tooltip ("Output 2", ...); the machine shown is added.
    property string toolTipContext: ""
    readonly property string toolTipText: {
        var machine = typeof system !== "undefined" && system && system.currentMachine ? system.currentMachine.name : ""
        var parts = [field.displayText]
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
        onTextEdited: edited = true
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
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        ToolTip.visible: containsMouse && !dragging && field.param !== null
        ToolTip.delay: 600
        ToolTip.text: field.toolTipText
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
            field.dragTo(field.value, notches * ((wheel.modifiers & Qt.ShiftModifier) ? 0.1 : 1) * field.pixelsPerStep)
        }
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
