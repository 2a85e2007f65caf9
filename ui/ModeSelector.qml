import QtQuick 2.7
import "style.js" as Style

// The working mode: setup, tuning or monitoring. Entering or leaving
// monitoring asks first.
Column {
    id: selector

    readonly property int viewId: system ? system.workspaceViewId : 0
    readonly property bool inMonitoring: viewId === 2
    // The view last chosen here (the button clicked to leave monitoring
    // counts), to go back to when monitoring ends.
    property int lastChosen: 0
    property bool asking: false
    property int buttonHeight: 30

    signal modeChanged()

    function choose(id) {
        if (id === viewId)
            return
        if (id !== 2)
            lastChosen = id
        if (id === 2 || inMonitoring) {
            asking = true
            return
        }
        lastChosen = id
        system.actionSetWorkspaceViewId(id)
    }

    spacing: 8

    Text {
        text: "Select the mode\nyou want to work in:"
        color: "white"
        font { family: Style.fontFamily; pixelSize: 12; bold: true }
    }

    Repeater {
        model: ["Setup Mode", "Tuning Mode", "Monitoring Mode"]
        delegate: Checkable {
            objectName: "mode" + index
            width: selector.width
            height: selector.buttonHeight
            name: modelData
            checked: selector.viewId === index
            enabled: !selector.asking
            onClickEvent: selector.choose(index)
        }
    }

    ConfirmBlock {
        objectName: "monitoringQuestion"
        width: selector.width
        height: 150
        visible: selector.asking
        yesText: "YES"
        noText: "NO"
        text: selector.inMonitoring
              ? "Switching Monitoring Mode off\n will UNLOCK ALL PARAMETERS\nDo you wish to continue?"
              : "If you switch to Monitoring mode\nALL PARAMETERS\nWILL BE LOCKED !\nDo you wish to continue?"
        onYes: {
            selector.asking = false
            system.actionSetWorkspaceViewId(selector.inMonitoring ? selector.lastChosen : 2)
            selector.modeChanged()
        }
        onNo: selector.asking = false
    }
}
