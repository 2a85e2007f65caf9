import QtQuick 2.7
import "style.js" as Style

// How a long procedure ended (firmware update, reset, pairing): framed text
// that stays until OK is pressed. `namePrefix` names the text and the button
// for the window tests.
Rectangle {
    id: notice

    property alias text: label.text
    property bool failed: false
    property string namePrefix: objectName

    function show(message, isFailure) {
        text = message
        failed = isFailure
        visible = true
    }

    width: Math.max(420, label.implicitWidth + 40)
    height: label.implicitHeight + 80
    visible: false
    color: "black"
    border { width: 2; color: failed ? Style.noticeColor : Style.blueVossa }
    MouseArea { anchors.fill: parent; hoverEnabled: true; onWheel: wheel.accepted = true }
    Text {
        id: label
        objectName: notice.namePrefix + "Text"
        anchors { top: parent.top; topMargin: 15; horizontalCenter: parent.horizontalCenter }
        horizontalAlignment: Text.AlignHCenter
        color: notice.failed ? Style.noticeColor : "white"
        font { family: Style.fontFamily; pixelSize: 18; bold: true }
    }
    Checkable {
        objectName: notice.namePrefix + "Ok"
        anchors { bottom: parent.bottom; bottomMargin: 10; horizontalCenter: parent.horizontalCenter }
        width: 90; height: 30
        name: "OK"
        onClickEvent: notice.visible = false
    }
}
