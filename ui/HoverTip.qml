import QtQuick 2.7
import QtQuick.Controls 2.2

// The tooltip of a control, after a short hover: the window's one shared tip
// shows the text. Put one inside the control. With `area` set (the control's
// own MouseArea, hover enabled) it follows that area and hides while it is
// pressed; otherwise it watches the pointer itself and takes no click. The
// text (or `describe()`, when given) is read only while the pointer rests on
// the control, so a row of a thousand lamps costs nothing until one is hovered.
Item {
    id: tip

    property string text: ""
    property var describe: null
    property Item area: null
    // Set while the control is being dragged or edited.
    property bool quiet: false

    readonly property bool hovered: area ? area.containsMouse === true : own.containsMouse
    readonly property bool resting: hovered && !quiet && !(area && area.pressed === true)
    // Where the pointer is, in the tip's own area (a row of lamps under one tip).
    readonly property real pointerX: own.mouseX
    readonly property real pointerY: own.mouseY
    readonly property string shownText: resting ? (describe ? String(describe()) : text) : ""

    anchors.fill: parent

    MouseArea {
        id: own
        anchors.fill: parent
        // A disabled MouseArea that wants hover still takes it from those below.
        enabled: tip.area === null
        hoverEnabled: enabled
        acceptedButtons: Qt.NoButton
    }

    // Shown by hand: bound, the shared tip could open with the text it had
    // before (its text follows only once it is open, not while it waits).
    ToolTip.delay: 600
    onShownTextChanged: {
        if (shownText === "") {
            ToolTip.hide()
            return
        }
        ToolTip.text = shownText
        ToolTip.show(shownText)
    }
    Component.onDestruction: if (shownText !== "") ToolTip.hide()
}
