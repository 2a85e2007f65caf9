import QtQuick 2.7
import QtQuick.Controls 2.2
import "style.js" as Style
import "presets.js" as Presets

// The loudspeaker presets of the library, sectioned by family.
Item {
    id: list

    property var box: null            // the PresetBox
    readonly property alias model: rows

    function rowEnabled(i) {
        return !(box.isEvenOutput && box.needsMoreOutputs(rows.get(i).presetName))
    }

    function positionAt(row) {
        if (row >= 0)
            listView.positionViewAtIndex(row, ListView.Center)
    }

    ListModel { id: rows }
    function fill() {
        if (rows.count === 0)
            Presets.get_ordered_preset_list(system.presets, rows)
    }
    Component.onCompleted: fill()

    ListView {
        id: listView
        objectName: "loudspeakerList"
        anchors.fill: parent
        clip: true
        model: rows
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { width: 12; policy: ScrollBar.AsNeeded }
        section.property: "section"
        section.delegate: Rectangle {
            width: listView.width - 14; height: 30
            color: "#444"
            border.color: Style.blueVossa
            Text {
                anchors.centerIn: parent
                text: section
                color: "white"
                font { family: Style.fontFamily; pixelSize: 16 }
            }
        }
        delegate: Rectangle {
            readonly property bool current: list.box.currentRow === index
            readonly property bool greyed: list.box.isEvenOutput && list.box.needsMoreOutputs(presetName)
            objectName: "presetRow_" + presetName
            width: listView.width - 14; height: 30
            color: greyed && current ? Qt.darker(Style.blueVossa, 1.2)
                 : current ? Style.blueVossa
                 : greyed ? "#333" : "black"
            border.color: Style.blueVossa
            Text {
                anchors.centerIn: parent
                text: presetName
                color: parent.greyed && !parent.current ? "darkgrey" : "white"
                font { family: Style.fontFamily; pixelSize: 12; italic: parent.greyed }
            }
            MouseArea {
                anchors.fill: parent
                enabled: !parent.greyed
                cursorShape: Qt.PointingHandCursor
                onClicked: list.box.chooseRow(index)
            }
            HoverTip { text: presetName }
        }
    }
}
