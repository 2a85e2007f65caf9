import QtQuick 2.7
import "style.js" as Style

// Before a session load or a retrieval overwrites connected devices: which
// ones, and how many of their values would change. "Continue" runs what was
// asked; "Cancel" changes nothing.
Rectangle {
    id: question

    property var machines: []   // [{ name, model, differences }]
    property string action: ""  // what is about to happen, for the heading
    property var pending: null  // run on "Continue"

    function ask(list, what, proceed) {
        machines = list
        action = what
        pending = proceed
        visible = true
    }
    function answer(go) {
        var run = pending
        pending = null
        visible = false
        if (go && run)
            run()
    }

    visible: false
    width: Math.max(460, content.implicitWidth + 60)
    height: content.implicitHeight + 50
    color: "black"
    border { width: 2; color: Style.blueVossa }

    MouseArea { anchors.fill: parent; hoverEnabled: true; onWheel: wheel.accepted = true }

    Column {
        id: content
        anchors { top: parent.top; topMargin: 20; horizontalCenter: parent.horizontalCenter }
        spacing: 12
        Text {
            objectName: "overwriteHeading"
            anchors.horizontalCenter: parent.horizontalCenter
            horizontalAlignment: Text.AlignHCenter
            text: question.action + " will overwrite\nthese connected machines:"
            color: "white"
            font { family: Style.fontFamily; pixelSize: 16; bold: true }
        }
        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 4
            Repeater {
                model: question.machines
                delegate: Text {
                    objectName: "overwriteMachine_" + index
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: modelData.name + " (" + modelData.model + "): " + modelData.differences
                          + (modelData.differences === 1 ? " value changes" : " values change")
                    color: "white"
                    font { family: Style.fontFamily; pixelSize: 14 }
                }
            }
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Do you want to continue?"
            color: "white"
            font { family: Style.fontFamily; pixelSize: 14; bold: true }
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 30
            Checkable {
                objectName: "overwriteContinue"
                width: 150; height: 36
                name: "Continue"
                bold: true
                onClickEvent: question.answer(true)
            }
            Checkable {
                objectName: "overwriteCancel"
                width: 150; height: 36
                name: "Cancel"
                onClickEvent: question.answer(false)
            }
        }
    }
}
