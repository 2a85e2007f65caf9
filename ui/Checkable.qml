import QtQuick 2.7
import "style.js" as Style

// A toggle button: a frame in the text colour around a fill, with a centred
// name. Whether a click checks it is up to the view (clickEvent).
Rectangle {
    id: button

    property string name: ""
    property int fontSize: 13
    property bool bold: false
    property bool italic: false
    property bool checked: false
    property color checkedColor: Style.machine.currentMachineColor
    property color checkedBorderColor: Style.blueVossa
    property color uncheckedColor: Style.machine.defaultMachineColor
    property color uncheckedBorderColor: "white"
    // The name's colour while checked: the frame's unless the fill is that colour too.
    property color checkedTextColor: checkedBorderColor
    property bool blinking: false
    property int blinkInterval: 600
    readonly property bool hovered: buttonArea.containsMouse
    property bool blinkOn: false
    // Shown after a short hover: what the button does and to what (its
    // whole name unless told); a function in `toolTipDescribe` instead is
    // read only while hovered.
    property string toolTipText: name
    property var toolTipDescribe: null

    signal clickEvent()

    implicitWidth: 100
    implicitHeight: 30
    color: checked ? checkedBorderColor : uncheckedBorderColor

    Rectangle {
        id: fill
        readonly property int inset: button.checked ? 6 : 4
        anchors.centerIn: parent
        width: Math.max(0, button.width - inset)
        height: Math.max(0, button.height - inset)
        color: button.blinking && button.blinkOn ? Style.muteOnColor
             : button.blinking ? Style.machine.defaultMachineColor
             : button.checked ? button.checkedColor
             : buttonArea.containsMouse ? Style.machine.defaultMachineColor : button.uncheckedColor
    }

    ElidingText {
        anchors { fill: fill; leftMargin: 3; rightMargin: 3 }
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        text: button.name
        color: button.checked ? button.checkedTextColor : button.uncheckedBorderColor
        font { pixelSize: button.fontSize; bold: button.bold; italic: button.italic }
    }

    Timer {
        interval: button.blinkInterval
        repeat: true
        running: button.blinking
        onTriggered: button.blinkOn = !button.blinkOn
        onRunningChanged: if (!running) button.blinkOn = false
    }

    MouseArea {
        id: buttonArea
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clickEvent()
    }

    HoverTip {
        objectName: "buttonTip"
        area: buttonArea
        text: button.toolTipText
        describe: button.toolTipDescribe
    }
}
