import QtQuick 2.7
import "style.js" as Style

// The frame of the panel along the bottom of the window: tab buttons from
// 18 pixels on, a close button in the top right corner, and the content below.
Rectangle {
    id: panel

    property var tabs: []            // [{ label, id }]
    property int currentTab: 0
    property int tabWidth: 100
    default property alias content: body.data

    signal tabChosen(int id)
    signal closeRequested()

    height: 500
    color: "black"
    border.color: "#333"

    MouseArea { anchors.fill: parent; onPressed: panel.forceActiveFocus() }

    Row {
        x: 18; y: 0
        spacing: -2
        Repeater {
            model: panel.tabs
            delegate: Checkable {
                objectName: "panelTab_" + modelData.label
                width: panel.tabWidth
                height: 30
                name: modelData.label
                checked: modelData.id === panel.currentTab
                onClickEvent: panel.tabChosen(modelData.id)
            }
        }
    }

    ClosingX {
        objectName: "bottomPanelClose"
        anchors { right: parent.right; top: parent.top; margins: 6 }
        onClickEvent: panel.closeRequested()
    }

    Item {
        id: body
        anchors { left: parent.left; right: parent.right; top: parent.top; bottom: parent.bottom; topMargin: 34; leftMargin: 18 }
    }
}
