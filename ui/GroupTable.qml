import QtQuick 2.7

// The members of a group: over the session's machines in order and over
// each machine's inputs in order, the inputs flagged for the group's index.
Item {
    id: table

    property var group: null
    readonly property var members: {
        var out = []
        if (!group || typeof system === "undefined" || !system)
            return out
        var idx = group.index()
        var machines = system.machines
        for (var m = 0; m < machines.length; ++m) {
            var inputs = machines[m].inputs
            for (var i = 0; i < inputs.length; ++i)
                if (inputs[i].groupMemberShip[idx] === true)
                    out.push(machines[m].name + " " + String.fromCharCode(65 + i) + ": " + String(inputs[i].name.value))
        }
        return out
    }

    width: 260
    height: heading.height + Math.min(350, list.contentHeight)

    Text {
        id: heading
        text: "MEMBERS"
        color: "#eee"
        font.pixelSize: 13
        font.bold: true
    }
    ListView {
        id: list
        objectName: "groupMembers"
        anchors { top: heading.bottom; topMargin: 4 }
        width: parent.width
        height: Math.min(350, contentHeight)
        clip: true
        interactive: contentHeight > 350
        model: table.members
        delegate: Rectangle {
            objectName: "groupMember_" + index
            width: list.width
            height: 20
            color: index % 2 === 0 ? "black" : "#222"
            border.color: "#444"
            Text {
                anchors { verticalCenter: parent.verticalCenter; left: parent.left; leftMargin: 4 }
                text: modelData
                color: "#eee"
                font.pixelSize: 11
            }
        }
    }
}
