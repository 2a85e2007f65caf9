import QtQuick 2.7
import "style.js" as Style

// A side-panel heading with an accent underline.
Column {
    property alias text: label.text
    property int fontSize: 15

    spacing: 3
    Text {
        id: label
        color: "white"
        font { family: Style.fontFamily; pixelSize: parent.fontSize }
    }
    Rectangle { width: label.implicitWidth; height: 2; color: Style.blueVossa }
}
