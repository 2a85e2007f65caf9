import QtQuick 2.7
import QtQuick.Controls 2.2
import "style.js" as Style

// A drop-down list bound to a select interface (`variable`), or showing
// `currentValue` without one. A click first asks the view to close every
// open list, then opens or closes its own.
Item {
    id: combo

    property var variable: null
    property var list: variable ? variable.enumeration : []
    property string currentValue: variable ? variable.value : ""
    property int spacing: 4
    property int entryHeight: 30
    property real listHeight: -1      // -1: 30 % of the whole column
    property bool scrollBarShow: false
    property var closingTarget: null
    property int fontSize: 13
    property bool opened: false
    // Whose choice it is, for the tooltip ("Output 2 routing", ...); the owner shown is added.
    property string toolTipContext: ""

    signal closingAllComboBoxes()
    signal valueSelected(string entry)

    function close() {
        opened = false
    }

    width: 120
    height: 30
    z: opened ? 100 : 0

    Connections {
        target: combo.closingTarget
        ignoreUnknownSignals: true
        function onClosePopups() { combo.close() }
    }

    Checkable {
        id: head
        anchors.fill: parent
        name: combo.currentValue
        fontSize: combo.fontSize
        checked: combo.opened
        toolTipDescribe: function () {
            var owner = typeof system !== "undefined" ? Style.ownerName(system) : ""
            var parts = [combo.currentValue]
            if (combo.toolTipContext !== "")
                parts.push(combo.toolTipContext)
            if (owner !== "")
                parts.push(owner)
            return parts.join(" · ")
        }
        onClickEvent: {
            var wasOpen = combo.opened
            combo.closingAllComboBoxes()
            combo.opened = !wasOpen
        }
    }

    Flickable {
        id: popup
        readonly property real columnHeight: entries.implicitHeight
        anchors { top: head.bottom; topMargin: combo.spacing; left: head.left }
        width: combo.width + (combo.scrollBarShow ? 17 : 0)
        height: combo.listHeight >= 0 ? combo.listHeight : Math.max(combo.entryHeight, columnHeight * 0.3)
        visible: combo.opened
        clip: true
        contentHeight: columnHeight
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { width: 15; policy: combo.scrollBarShow ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded }

        Column {
            id: entries
            spacing: combo.spacing
            Repeater {
                model: combo.list
                delegate: Checkable {
                    objectName: "comboEntry_" + modelData
                    width: combo.width
                    height: combo.entryHeight
                    name: modelData
                    fontSize: combo.fontSize
                    checked: modelData === combo.currentValue
                    onClickEvent: {
                        combo.valueSelected(modelData)
                        if (combo.variable)
                            combo.variable.actionSet(modelData)
                        combo.close()
                    }
                }
            }
        }
    }
}
