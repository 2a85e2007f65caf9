import QtQuick 2.7
import QtQuick.Controls 2.2

// The content of the group panel: the group's own view (name, strip,
// equaliser and members) or the group mixer, as system.groupSettingsViewId says.
Item {
    id: tab

    property var group: typeof system !== "undefined" && system ? system.currentGroup : null
    readonly property int viewId: typeof system !== "undefined" && system ? system.groupSettingsViewId : 0

    Flickable {
        id: view
        objectName: "groupSetup"
        visible: tab.viewId === 0 && tab.group !== null
        anchors.fill: parent
        contentWidth: width + 250
        contentHeight: height
        clip: true
        interactive: false
        ScrollBar.horizontal: ScrollBar { height: 20; policy: ScrollBar.AsNeeded }

        Row {
            id: heading
            spacing: 8
            Text {
                objectName: "groupHeading"
                text: tab.group ? "Group " + (tab.group.index() + 1) + " :" : ""
                color: "#eee"
                font.pixelSize: 13
                font.bold: true
            }
            NameEdit {
                width: 150
                height: 20
                objectName: "groupNameField"
                maximumLength: 9 // a group name takes 9 characters on the devices
                text: tab.group ? String(tab.group.name.value) : ""
                onEditingFinished: if (tab.group) tab.group.name.actionSet(text)
            }
        }
        Row {
            y: heading.height + 15
            spacing: 15
            VolumeSlice {
                objectName: "groupSlice"
                height: 380
                kind: "group"
                showName: false
                muteParam: tab.group ? tab.group.mute : null
                gainParam: tab.group ? tab.group.gain : null
                delayParam: tab.group ? tab.group.delay : null
            }
            Equalizer {
                id: groupEq
                objectName: "groupEqualizer"
                // Its graph keeps 25 pixels free above it: 20 of them go beside
                // the heading, so the cell table fits in the panel.
                y: -20
                kind: "group"
                graphWidth: 740
                channel: tab.group
            }
            GroupTable {
                objectName: "groupTable"
                group: tab.group
                y: 25
                x: groupEq.x + groupEq.width + 25
            }
        }
    }

    GroupMixer {
        objectName: "groupMixer"
        visible: tab.viewId === 1
        anchors.fill: parent
    }
}
