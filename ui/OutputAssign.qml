import QtQuick 2.7
import "style.js" as Style

// The routing popup of an output in the preset view: "from <=" beside the
// module list, the current routing checked.
Row {
    id: popup

    property var output: null
    property int outputNumber: 0

    signal assigned(string module)

    spacing: 6
    layoutDirection: Qt.LeftToRight

    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: "from\n<="
        horizontalAlignment: Text.AlignHCenter
        color: "white"
        font { family: Style.fontFamily; pixelSize: 12 }
    }
    Column {
        spacing: 2
        Repeater {
            model: ["DSP A", "DSP B", "DSP C", "DSP D", "None"]
            delegate: Checkable {
                objectName: "assignTo_" + modelData
                width: 60; height: 25
                fontSize: 11
                name: modelData
                checked: popup.output !== null && popup.output.routing.value === modelData
                onClickEvent: {
                    console.debug("Assigning Out " + popup.outputNumber + " to " + modelData)
                    popup.output.routing.actionSet(modelData)
                    popup.assigned(modelData)
                }
            }
        }
    }
}
