import QtQuick 2.7
import "style.js" as Style

// A machine whose device differs from the session (ConnectedDirty), or from
// a configuration file about to be loaded onto it: the difference, and
// Apply (the session's or the file's values all), Load (the device wins, a
// conflict only), Merge (each block or line takes the side chosen in the
// list) or Cancel. Opened on a machine's conflict mark (open), or asked by
// the system before a session load's re-application or a configuration
// load (ask): then the system carries out the answer and asks the next.
Rectangle {
    id: merge

    property var machine: null
    // "conflict" or "file"
    property string kind: "conflict"
    // Shown for a question of the system (system.differenceQuestion).
    property bool asking: false

    // After an answer to a question: which, about what.
    signal answered(string answer, var target, string what)

    function open(target) {
        machine = target
        kind = "conflict"
        asking = false
        system.differences.showConflict(target)
        visible = true
    }
    function ask(target, what) {
        machine = target
        kind = what
        asking = true
        visible = true
    }
    function answer(what) {
        visible = false
        if (asking) {
            // The system may ask the next question at once.
            var target = machine
            var about = kind
            asking = false
            system.actionAnswerDifferenceQuestion(what)
            answered(what, target, about)
            return
        }
        if (what === "apply")
            machine.actionResolveConflictApply()
        else if (what === "load")
            machine.actionResolveConflictLoad()
        else if (what === "merge") {
            if (!system.differences.applyMerge())
                visible = true
        } else
            system.differences.clear()
    }

    visible: false
    color: "black"
    border { width: 2; color: Style.blueVossa }

    // Clicks on the view stay in it.
    MouseArea { anchors.fill: parent; hoverEnabled: true; onWheel: wheel.accepted = true }

    Text {
        id: title
        objectName: "conflictTitle"
        anchors { top: parent.top; topMargin: 10; horizontalCenter: parent.horizontalCenter }
        text: !merge.machine ? ""
            : merge.kind === "file" ? merge.machine.name + ": the configuration file differs from the device"
            : merge.machine.name + ": the device differs from the session"
        color: "white"
        font { family: Style.fontFamily; pixelSize: 16; bold: true }
    }
    DifferenceView {
        anchors { top: title.bottom; topMargin: 10; left: parent.left; right: parent.right; bottom: buttons.top; margins: 10 }
        merging: true
        leftTitle: merge.kind === "file" ? "FILE" : "SESSION"
    }
    Row {
        id: buttons
        anchors { bottom: parent.bottom; bottomMargin: 10; horizontalCenter: parent.horizontalCenter }
        spacing: 12
        Checkable {
            objectName: "conflictApply"
            width: 110; name: merge.kind === "file" ? "APPLY ALL" : "APPLY"
            onClickEvent: merge.answer("apply")
        }
        Checkable {
            objectName: "conflictLoad"
            visible: merge.kind !== "file"
            width: 110; name: "LOAD"
            onClickEvent: merge.answer("load")
        }
        Checkable {
            objectName: "conflictMerge"
            width: 110; name: "MERGE"
            onClickEvent: merge.answer("merge")
        }
        Checkable {
            objectName: "conflictCancel"
            width: 110; name: "CANCEL"
            onClickEvent: merge.answer("cancel")
        }
    }
}
