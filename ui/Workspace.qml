import QtQuick 2.7
import QtQuick.Controls 2.2

// The canvas on which the session's machines are arranged.
Flickable {
    id: workspace

    property bool usesGrid: false
    property int gridSize: 25

    signal pressedAnywhere()

    clip: true
    boundsBehavior: Flickable.StopAtBounds
    contentWidth: Math.max(width, content.childrenRect.x + content.childrenRect.width + 50)
    contentHeight: Math.max(height, content.childrenRect.y + content.childrenRect.height + 50)
    ScrollBar.vertical: ScrollBar { width: 20 }
    ScrollBar.horizontal: ScrollBar { height: 20 }

    Image {
        width: workspace.contentWidth
        height: workspace.contentHeight
        source: "images/bg-page.jpg"
        fillMode: Image.Tile
        horizontalAlignment: Image.AlignLeft
        verticalAlignment: Image.AlignTop
    }

    Image {
        width: workspace.contentWidth
        height: workspace.contentHeight
        visible: workspace.usesGrid
        source: "images/bg-page-grid.png"
        fillMode: Image.Tile
        horizontalAlignment: Image.AlignLeft
        verticalAlignment: Image.AlignTop
    }

    MouseArea {
        width: workspace.contentWidth
        height: workspace.contentHeight
        onPressed: workspace.pressedAnywhere()
        onClicked: if (system && system.currentMachine) system.actionToggleMachineSelection(system.currentMachine)
    }

    Item {
        id: content
        Repeater {
            model: system ? system.machines : 0
            delegate: MachineWidget {
                id: machineWidget
                objectName: "machineWidget"
                machine: modelData
                x: modelData.position.x
                y: modelData.position.y

                MouseArea {
                    anchors.fill: parent
                    drag.target: parent
                    onPressed: workspace.pressedAnywhere()
                    onClicked: system.actionToggleMachineSelection(machineWidget.machine)
                    onReleased: {
                        if (!drag.active)
                            return
                        var px = Math.max(0, machineWidget.x), py = Math.max(0, machineWidget.y)
                        if (workspace.usesGrid) {
                            px = Math.round(px / workspace.gridSize) * workspace.gridSize
                            py = Math.round(py / workspace.gridSize) * workspace.gridSize
                        }
                        machineWidget.machine.actionSetPosition(Qt.point(px, py))
                        machineWidget.x = Qt.binding(function() { return machineWidget.machine.position.x })
                        machineWidget.y = Qt.binding(function() { return machineWidget.machine.position.y })
                    }
                }
            }
        }
    }
}
