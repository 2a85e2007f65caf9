import QtQuick 2.7
import "style.js" as Style

// A question with two answers, in the command column or a side panel.
Rectangle {
    id: block

    property alias text: question.text
    property string yesText: "Yes"
    property string noText: "No"
    property int fontSize: 12
    property int buttonHeight: 30

    signal yes()
    signal no()

    color: "black"
    border { width: 1; color: Style.blueVossa }

    MouseArea { anchors.fill: parent } // answers only through the buttons

    Text {
        id: question
        anchors { left: parent.left; right: parent.right; top: parent.top; bottom: answers.top; margins: 3 }
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.WordWrap
        fontSizeMode: Text.Fit
        minimumPixelSize: 9
        color: "white"
        font { family: Style.fontFamily; pixelSize: block.fontSize; bold: true }
    }

    Row {
        id: answers
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: 2 }
        height: block.buttonHeight
        MenuButton {
            objectName: "confirmYes"
            width: parent.width / 2
            height: parent.height
            text: block.yesText
            bold: true
            onButtonClick: block.yes()
        }
        MenuButton {
            objectName: "confirmNo"
            width: parent.width / 2
            height: parent.height
            text: block.noText
            onButtonClick: block.no()
        }
    }
}
