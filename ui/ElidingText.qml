import QtQuick 2.7
import "style.js" as Style

// A text that, when too long for its width, is elided at the right and every
// 2000 ms switches to eliding at the left, so both ends can be read.
Text {
    id: label

    property bool elideLeft: false

    font.family: Style.fontFamily
    elide: elideLeft ? Text.ElideLeft : Text.ElideRight

    Timer {
        interval: 2000
        repeat: true
        running: label.visible && label.width > 0 && label.truncated || label.elideLeft
        onTriggered: label.elideLeft = !label.elideLeft && label.truncated
    }
}
