import QtQuick 2.7
import "style.js" as Style

// A red notice that flashes its text and fades away again (start()).
Rectangle {
    id: notice

    property alias text: label.text
    property int textFont: 12
    property int duration: 1500
    readonly property bool running: flash.running

    function start() {
        flash.restart()
    }

    color: Style.noticeColor
    opacity: 0
    visible: opacity > 0

    Text {
        id: label
        anchors { fill: parent; margins: 2 }
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.WordWrap
        color: "white"
        font { family: Style.fontFamily; pixelSize: notice.textFont; bold: true }
    }

    SequentialAnimation {
        id: flash
        NumberAnimation { target: notice; property: "opacity"; from: 0.5; to: 1; duration: notice.duration; easing.type: Easing.OutElastic }
        NumberAnimation { target: notice; property: "opacity"; to: 0; duration: notice.duration; easing.type: Easing.InElastic }
    }
}
