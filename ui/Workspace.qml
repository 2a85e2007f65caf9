import QtQuick 2.7
import QtQuick.Controls 2.2

// The canvas on which the session's machines and groups are arranged.
Flickable {
    id: workspace

    property bool usesGrid: false
    property int gridSize: 25

    signal pressedAnywhere()

    // Where a widget dropped at (x, y) settles: never at negative
    // coordinates, and on the grid when it is on.
    function dropPoint(x, y) {
        var px = Math.max(0, x), py = Math.max(0, y)
        if (usesGrid) {
            px = Math.round(px / gridSize) * gridSize
            py = Math.round(py / gridSize) * gridSize
        }
        return Qt.point(px, py)
    }

    // Whether a rectangle of the content lies at least partly in the view.
    function shows(x, y, w, h) {
        return x + w > contentX && x < contentX + width && y + h > contentY && y < contentY + height
    }

    clip: true
    boundsBehavior: Flickable.StopAtBounds
    contentWidth: Math.max(width, content.childrenRect.x + content.childrenRect.width + 50)
    contentHeight: Math.max(height, content.childrenRect.y + content.childrenRect.height + 50)
    ScrollBar.vertical: ScrollBar { width: 20; policy: workspace.contentHeight > workspace.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }
    ScrollBar.horizontal: ScrollBar { height: 20; policy: workspace.contentWidth > workspace.width ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }

    Image {
        width: workspace.contentWidth
        height: workspace.contentHeight
        source: "images/bg-page.jpg"
        fillMode: Image.Tile
        horizontalAlignment: Image.AlignLeft
        verticalAlignment: Image.AlignTop
    }

    Image {
        objectName: "workspaceGrid"
        width: workspace.contentWidth
        height: workspace.contentHeight
        visible: workspace.usesGrid
        source: "images/bg-page-grid.png"
        fillMode: Image.Tile
        horizontalAlignment: Image.AlignLeft
        verticalAlignment: Image.AlignTop
    }

    // Empty canvas: a click deselects the current machine and group.
    MouseArea {
        objectName: "workspaceBackground"
        width: workspace.contentWidth
        height: workspace.contentHeight
        onPressed: workspace.pressedAnywhere()
        onClicked: {
            if (!system)
                return
            if (system.currentMachine)
                system.actionToggleMachineSelection(system.currentMachine)
            if (system.currentGroup)
                system.actionToggleGroupSelection(system.currentGroup)
        }
    }

    Item {
        id: content

        Repeater {
            model: system ? system.machineModel : 0
            delegate: MachineWidget {
                id: machineWidget
                objectName: "machineWidget_" + modelData.name
                machine: modelData
                x: modelData.position.x
                y: modelData.position.y
                z: dragArea.drag.active ? 10 : 1
                // Drawn only where it can be seen: a show's machines reach far
                // beyond the window, and those outside it would still be drawn
                // on every frame their meters change.
                visible: dragArea.drag.active || workspace.shows(x, y, width, height)
                // The whole widget drags; a click selects it, or on the modules row acts on that module.
                MouseArea {
                    id: dragArea
                    anchors.fill: parent
                    z: 9
                    drag.target: machineWidget
                    drag.threshold: 4
                    onPressed: workspace.pressedAnywhere()
                    onClicked: machineWidget.clickAt(mouse.x, mouse.y)
                    onReleased: {
                        if (!drag.active)
                            return
                        machineWidget.machine.actionSetPosition(workspace.dropPoint(machineWidget.x, machineWidget.y))
                        machineWidget.x = Qt.binding(function () { return machineWidget.machine.position.x })
                        machineWidget.y = Qt.binding(function () { return machineWidget.machine.position.y })
                    }
                }
            }
        }

        Repeater {
            model: system ? system.groups : 0
            delegate: GroupWidget {
                id: groupWidget
                objectName: "groupWidget_" + index
                group: modelData
                x: modelData.position.x
                y: modelData.position.y
                z: groupDrag.drag.active ? 10 : 1
                MouseArea {
                    id: groupDrag
                    anchors.fill: parent
                    z: 5
                    drag.target: groupWidget
                    drag.threshold: 4
                    onPressed: workspace.pressedAnywhere()
                    onClicked: system.actionToggleGroupSelection(groupWidget.group)
                    onReleased: {
                        if (!drag.active)
                            return
                        groupWidget.group.actionSetPosition(workspace.dropPoint(groupWidget.x, groupWidget.y))
                        groupWidget.x = Qt.binding(function () { return groupWidget.group.position.x })
                        groupWidget.y = Qt.binding(function () { return groupWidget.group.position.y })
                    }
                }
            }
        }
    }

    // A black frame marks the visible area.
    Rectangle {
        parent: workspace
        anchors.fill: parent
        color: "transparent"
        border { width: 1; color: "black" }
        z: 100
    }
}
