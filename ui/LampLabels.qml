import QtQuick 2.7
import "style.js" as Style

// The letters of a row of channel lamps, laid over the row. Drawn after the
// whole row rather than each between its own lamp and the next, a row's
// letters make one batch for the scene graph: one text per lamp in between
// made a draw call each, thousands a frame in a large session.
Row {
    id: labels

    property int count: 0
    // The letter of lamp i: letters[i], or i + 1 when there are no letters.
    property string letters: ""

    spacing: 1

    Repeater {
        model: labels.count
        // As wide and as tall as a ChannelLamp; the letter on its mute lamp.
        delegate: Text {
            width: 15
            height: 21
            topPadding: 6
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            text: labels.letters ? labels.letters.charAt(index) : String(index + 1)
            color: "#222"
            font { family: Style.fontFamily; pixelSize: 9 }
        }
    }
}
