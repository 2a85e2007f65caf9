import QtQuick 2.7
import "style.js" as Style

// The difference before a recall or a merge (system.differences): one line
// per slot, grouped by channel and block, both sides in engineering units.
// With `merging`, each block of a channel, or each line, is switched to the
// right side (the device) or the left (the session).
Rectangle {
    id: view

    property var model: system ? system.differences : null
    property string leftTitle: "SESSION"
    property string rightTitle: "DEVICE"
    property bool merging: false

    color: "black"
    border { width: 1; color: Style.blueVossa }

    Row {
        id: header
        anchors { top: parent.top; left: parent.left; margins: 8 }
        spacing: 8
        Text { width: 240; text: "SLOT"; color: "white"; font { family: Style.fontFamily; pixelSize: 12; bold: true } }
        Text { width: 110; text: view.leftTitle; color: "white"; font { family: Style.fontFamily; pixelSize: 12; bold: true } }
        Text { width: 110; text: view.rightTitle; color: "white"; font { family: Style.fontFamily; pixelSize: 12; bold: true } }
    }
    Text {
        objectName: "differenceNone"
        anchors.centerIn: parent
        visible: !view.model || view.model.count === 0
        text: "No difference"
        color: "white"
        font { family: Style.fontFamily; pixelSize: 14; italic: true }
    }
    ListView {
        id: list
        objectName: "differenceList"
        anchors { top: header.bottom; topMargin: 6; left: parent.left; right: parent.right; bottom: parent.bottom; margins: 8 }
        clip: true
        model: view.model
        section.property: "channel"
        section.delegate: Text {
            text: section
            color: Style.blueVossa
            font { family: Style.fontFamily; pixelSize: 13; bold: true }
        }
        delegate: Row {
            spacing: 8
            height: 26
            Text {
                width: 240
                anchors.verticalCenter: parent.verticalCenter
                text: model.block + "  " + model.path
                color: "white"
                elide: Text.ElideLeft
                font { family: Style.fontFamily; pixelSize: 12 }
            }
            Checkable {
                objectName: "differenceLeft_" + model.path
                width: 110; height: 24
                name: model.left
                fontSize: 11
                checked: !view.merging || !model.takesRight
                onClickEvent: if (view.merging) view.model.setLineTakesRight(model.path, false)
            }
            Checkable {
                objectName: "differenceRight_" + model.path
                width: 110; height: 24
                name: model.right
                fontSize: 11
                checked: view.merging && model.takesRight
                onClickEvent: if (view.merging) view.model.setLineTakesRight(model.path, true)
            }
            Checkable {
                objectName: "differenceBlock_" + model.channel + "_" + model.block
                visible: view.merging
                width: 90; height: 24
                name: model.block + " " + (model.takesRight ? "<" : ">")
                fontSize: 10
                onClickEvent: view.model.setBlockTakesRight(model.channel, model.block, !model.takesRight)
            }
        }
    }
}
