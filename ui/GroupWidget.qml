import QtQuick 2.7
import "style.js" as Style

// One group of the session on the workspace: its mute, its name and, while
// modules can be assigned, the button that edits its membership.
Rectangle {
    id: widget

    property var group: null

    readonly property bool isCurrent: group !== null && system.currentGroup === group
    readonly property int workspaceViewId: system ? system.workspaceViewId : 0
    readonly property bool muted: group && group.mute ? group.mute.value === true : false
    readonly property string groupName: !group || !group.name ? ""
                                        : (group.name.value !== undefined ? group.name.value : String(group.name))

    width: 200
    height: 30
    color: isCurrent ? "#eee" : Style.sessionMenu.backgroundColor
    border { color: isCurrent ? Style.machine.currentMachineBorderColor : Style.machine.defaultMachineBorderColor
             width: isCurrent ? 2 : 1 }

    Checkable {
        objectName: "groupMute"
        x: 3; y: 3; z: 6
        width: 50; height: 24
        name: "MUTE"
        fontSize: 11
        bold: true
        checked: widget.muted
        checkedColor: Style.muteOnColor
        checkedBorderColor: Style.muteOnColor
        checkedTextColor: "white"
        enabled: widget.workspaceViewId !== 2
        onClickEvent: if (widget.group && widget.group.mute) widget.group.mute.actionSet(!widget.muted)
    }

    ElidingText {
        x: 60
        anchors.verticalCenter: parent.verticalCenter
        width: (editButton.visible ? editButton.x : widget.width) - x - 6
        text: widget.groupName
        color: widget.isCurrent ? "#333" : "white"
        font { bold: true; pixelSize: 11 }
    }

    Checkable {
        id: editButton
        objectName: "groupEdit"
        x: widget.width - width; z: 6
        width: 40; height: 30
        visible: widget.workspaceViewId === 0 || widget.workspaceViewId === 3
        name: "+/-"
        checked: widget.group ? widget.group.editing === true : false
        onClickEvent: system.actionToggleGroupEdit(widget.group)
    }
}
