import QtQuick 2.7
import QtQuick.Window 2.2
import QtQuick.Controls 2.2

ApplicationWindow {
    id: window

    readonly property color blueVossa: "#2878b9"
    property bool workspaceUsesGrid: false
    readonly property int workspaceGridSize: 25
    property bool isClosing: false

    title: "Vossa Cardela"
    visible: true
    width: Math.max(minWidth, 1200)
    height: Math.max(minHeight, 760)
    minimumWidth: minWidth
    minimumHeight: minHeight
    color: "black"

    WorkspaceTab {
        id: commandColumn
        anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
        accentColor: window.blueVossa
        buttonHeight: window.height > 768 ? 100 : 50
    }

    Workspace {
        id: workspace
        anchors { left: commandColumn.right; right: parent.right; top: parent.top; bottom: parent.bottom }
    }
}
