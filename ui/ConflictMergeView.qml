import QtQuick 2.7
import "style.js" as Style

// A machine whose device differs from the session (ConnectedDirty): the
// difference, and Apply (the session wins), Load (the device wins) or Merge
// (each block or line takes the side chosen in the list).
Rectangle {
    id: merge

    property var machine: null

    function open(target) {
        machine = target
        system.differences.showConflict(target)
        visible = true
    }

    visible: false
    color: "black"
    border { width: 2; color: Style.blueVossa }

    Text {
        id: title
        anchors { top: parent.top; topMargin: 10; horizontalCenter: parent.horizontalCenter }
        text: merge.machine ? merge.machine.name + ": the device differs from the session" : ""
        color: "white"
        font { family: Style.fontFamily; pixelSize: 16; bold: true }
    }
    DifferenceView {
        anchors { top: title.bottom; topMargin: 10; left: parent.left; right: parent.right; bottom: buttons.top; margins: 10 }
        merging: true
    }
    Row {
        id: buttons
        anchors { bottom: parent.bottom; bottomMargin: 10; horizontalCenter: parent.horizontalCenter }
        spacing: 12
        Checkable {
            objectName: "conflictApply"
            width: 110; name: "APPLY"
            onClickEvent: { merge.machine.actionResolveConflictApply(); merge.visible = false }
        }
        Checkable {
            objectName: "conflictLoad"
            width: 110; name: "LOAD"
            onClickEvent: { merge.machine.actionResolveConflictLoad(); merge.visible = false }
        }
        Checkable {
            objectName: "conflictMerge"
            width: 110; name: "MERGE"
            onClickEvent: { if (system.differences.applyMerge()) merge.visible = false }
        }
        Checkable {
            objectName: "conflictCancel"
            width: 110; name: "CANCEL"
            onClickEvent: { system.differences.clear(); merge.visible = false }
        }
    }
}
