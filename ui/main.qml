import QtQuick 2.7
import QtQuick.Window 2.2
import QtQuick.Controls 2.2

ApplicationWindow {
    id: window

    readonly property color blueVossa: "#2878b9"
    property bool workspaceUsesGrid: false
    readonly property int workspaceGridSize: 25
    property bool isClosing: false
    property string openPanel: ""   // "", "session", "network" or "preferences"

    title: "Vossa Cardela"
    visible: true
    width: Math.max(minWidth, 1200)
    height: Math.max(minHeight, 760)
    minimumWidth: minWidth
    minimumHeight: minHeight
    color: "black"

    function togglePanel(name) {
        openPanel = openPanel === name ? "" : name
    }

    Workspace {
        id: workspace
        anchors { left: commandColumn.right; right: parent.right; top: parent.top; bottom: parent.bottom }
        usesGrid: window.workspaceUsesGrid
        gridSize: window.workspaceGridSize
        onPressedAnywhere: window.openPanel = ""
    }

    NetworkTab {
        id: networkTab
        objectName: "networkTab"
        visible: x > commandColumn.width - width
        anchors { top: parent.top; bottom: parent.bottom }
        x: window.openPanel === "network" ? commandColumn.width : commandColumn.width - width
        accentColor: window.blueVossa
        onCloseRequested: window.openPanel = ""
        Behavior on x { NumberAnimation { duration: 200; easing.type: Easing.InOutBounce } }
    }

    WorkspaceTab {
        id: commandColumn
        anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
        accentColor: window.blueVossa
        buttonHeight: window.height > 768 ? 100 : 50
        onAddMachineClicked: window.togglePanel("network")
        onSessionClicked: window.togglePanel("session")
        onLogoClicked: window.togglePanel("preferences")
    }
}
