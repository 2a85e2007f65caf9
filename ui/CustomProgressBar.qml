import QtQuick 2.7
import "style.js" as Style

// A framed progress bar; start() fills it from empty to full in `duration`.
Item {
    id: bar

    property real progressValue: 0
    property int duration: 2000
    property bool percentageVisible: true
    readonly property bool running: fillAnimation.running
    property real animatedFraction: 0

    signal finished()

    function start() {
        fillAnimation.restart()
    }
    function stop() {
        fillAnimation.stop()
    }

    width: 500
    height: 20

    Rectangle {
        id: frame
        width: bar.width
        height: bar.height
        color: "transparent"
        border.color: "white"

        Rectangle {
            x: 2; y: 2
            height: parent.height - 4
            width: (parent.width - 4) * Math.max(0, Math.min(1, bar.running ? bar.animatedFraction : bar.progressValue / 100))
            color: Style.blueVossa
        }
    }

    Text {
        anchors { left: frame.right; leftMargin: 8; verticalCenter: frame.verticalCenter }
        visible: bar.percentageVisible
        text: bar.running ? Math.floor(bar.animatedFraction * 100) + "%" : bar.progressValue + " %"
        color: "white"
        font { family: Style.fontFamily; pixelSize: 12 }
    }

    NumberAnimation {
        id: fillAnimation
        target: bar
        property: "animatedFraction"
        from: 0
        to: 1
        duration: bar.duration
        onStopped: bar.finished()
    }
}
