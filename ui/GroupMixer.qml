import QtQuick 2.7

// The group mixer: twelve strip positions; the groups of the session stand
// in front of the first ones, in list order.
Rectangle {
    id: mixer

    readonly property var groups: typeof system !== "undefined" && system ? system.groups : []

    color: "black"

    Column {
        x: 10
        spacing: 2
        Text { text: "Group Mixer"; color: "#eee"; font.pixelSize: 11; font.bold: true }
        Row {
            spacing: 4
            Repeater {
                model: 12
                delegate: Item {
                    width: 70
                    height: 380
                    readonly property var group: index < mixer.groups.length ? mixer.groups[index] : null
                    VolumeSliceTemplate { anchors.fill: parent }
                    Rectangle { anchors.fill: parent; color: "black"; visible: parent.group !== null }
                    VolumeSlice {
                        objectName: "groupMixerSlice_" + index
                        visible: parent.group !== null
                        anchors.fill: parent
                        kind: "group"
                        nameParam: parent.group ? parent.group.name : null
                        muteParam: parent.group ? parent.group.mute : null
                        gainParam: parent.group ? parent.group.gain : null
                        delayParam: parent.group ? parent.group.delay : null
                    }
                }
            }
        }
    }
}
