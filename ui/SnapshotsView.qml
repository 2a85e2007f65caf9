import QtQuick 2.7
import "style.js" as Style

// The session's snapshots: take one of every session machine under a name,
// see what a recall would change on the current machine, and recall all or
// only the chosen blocks, muted first when asked.
Rectangle {
    id: snapshots

    property string selected: ""
    property var blocks: ["gains", "delay", "crossover", "shelves", "eq", "limiters", "routing", "names"]
    property var chosen: ({})
    property bool muted: false

    function scopeText() {
        var words = []
        for (var i = 0; i < blocks.length; ++i) {
            if (chosen[blocks[i]])
                words.push(blocks[i])
        }
        if (muted)
            words.push("muted")
        return words.join(",")
    }
    function showDifference() {
        if (system && selected !== "" && system.currentMachine)
            system.differences.showSnapshot(selected, system.currentMachine)
    }

    color: "black"
    border { width: 1; color: Style.blueVossa }

    Row {
        id: take
        anchors { top: parent.top; left: parent.left; margins: 10 }
        spacing: 10
        Rectangle {
            width: 220; height: 30
            color: "#222"
            border { width: 1; color: "white" }
            TextInput {
                id: nameField
                objectName: "snapshotName"
                anchors { fill: parent; margins: 6 }
                color: "white"
                maximumLength: 64
                font { family: Style.fontFamily; pixelSize: 13 }
            }
        }
        Checkable {
            objectName: "snapshotTake"
            width: 110; name: "TAKE"
            onClickEvent: if (system.actionTakeSnapshot(nameField.text)) { snapshots.selected = nameField.text; nameField.text = "" }
        }
    }
    ListView {
        id: list
        objectName: "snapshotList"
        anchors { top: take.bottom; topMargin: 10; left: parent.left; leftMargin: 10; bottom: parent.bottom; bottomMargin: 10 }
        width: 220
        clip: true
        spacing: 4
        model: system ? system.snapshots.names : []
        delegate: Checkable {
            objectName: "snapshot_" + modelData
            width: 220; height: 28
            name: modelData
            checked: snapshots.selected === modelData
            onClickEvent: { snapshots.selected = modelData; snapshots.showDifference() }
        }
    }
    Column {
        id: scope
        anchors { top: take.bottom; topMargin: 10; left: list.right; leftMargin: 10 }
        spacing: 4
        Repeater {
            model: snapshots.blocks
            Checkable {
                objectName: "snapshotScope_" + modelData
                width: 110; height: 26
                name: modelData.toUpperCase()
                fontSize: 11
                checked: !!snapshots.chosen[modelData]
                onClickEvent: {
                    var c = snapshots.chosen
                    c[modelData] = !c[modelData]
                    snapshots.chosen = c
                }
            }
        }
        Checkable {
            objectName: "snapshotRecallMuted"
            width: 110; height: 26
            name: "RECALL MUTED"
            fontSize: 11
            checked: snapshots.muted
            onClickEvent: snapshots.muted = !snapshots.muted
        }
        Checkable {
            objectName: "snapshotRecall"
            width: 110; height: 30
            name: "RECALL"
            onClickEvent: if (snapshots.selected !== "" && system.actionRecallSnapshot(snapshots.selected, snapshots.scopeText())) system.differences.clear()
        }
    }
    DifferenceView {
        anchors { top: take.bottom; topMargin: 10; left: scope.right; leftMargin: 10; right: parent.right; rightMargin: 10; bottom: parent.bottom; bottomMargin: 10 }
        leftTitle: "SNAPSHOT"
        rightTitle: "NOW"
    }
}
