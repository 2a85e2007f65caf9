import QtQuick 2.7
import "style.js" as Style

// A bar along which a short segment sweeps back and forth while refreshing.
Item {
    id: line

    property bool refreshing: false
    property color color: Style.blueVossa

    height: 1
    visible: refreshing
    clip: true

    Rectangle {
        id: segment
        width: line.width / 10
        height: line.height
        color: line.color
        SequentialAnimation on x {
            running: line.refreshing && line.visible
            loops: Animation.Infinite
            NumberAnimation { from: 0; to: line.width - segment.width; duration: 2000; easing.type: Easing.InOutQuad }
            NumberAnimation { to: 0; duration: 2000; easing.type: Easing.InOutQuad }
        }
    }
}
