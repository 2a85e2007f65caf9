import QtQuick 2.7
import QtQuick.Controls 2.2
import "clamp.js" as Clamp
import "volume.js" as Volume

// A gain fader above its number field, bound to a gain interface.
Column {
    id: gainFader

    property var param: null
    property int faderHeight: 220
    property int fieldWidth: 70
    property int faderOffset: 0
    // Whose gain it is, for the tooltips ("Input 1", ...).
    property string toolTipContext: ""

    function linkVirtual() {
        var m = typeof system !== "undefined" && system ? system.currentMachine : null
        if (m && m.connectionStatus === 0 && typeof m.actionLinkParametersforVirtualMachine === "function")
            m.actionLinkParametersforVirtualMachine()
    }

    spacing: 6
    width: 80

    Fader {
        id: fader
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.horizontalCenterOffset: gainFader.faderOffset
        height: gainFader.faderHeight
        pixelsPerUnit: 4
        value: gainFader.param ? Number(Clamp.gain(gainFader.param.value)) : 0
        travel: Volume.convert_scale(value, Volume.OUT_VALUE_SCALE, Volume.OUT_SLIDE_SCALE)
        toolTipText: gainField.toolTipText
        // Every write goes through the field below: it limits, says so for
        // steps, and knows the last value written, so that notches and key
        // steps quicker than the device's echo add up.
        onValueChange: {
            if (Math.abs(diff) > 0.1)
                gainField.writeLimited(startValue + diff)
        }
        onWheelSteps: gainField.stepBy(steps)
        onKeySteps: gainField.stepBy(steps)
        // Back to unity gain.
        onDoubleClicked: gainField.writeLimited(0)
    }

    NumberEdit {
        id: gainField
        objectName: "gainField"
        anchors.horizontalCenter: parent.horizontalCenter
        width: gainFader.fieldWidth
        param: gainFader.param
        toolTipContext: gainFader.toolTipContext
        clamp: Clamp.gain
        suffix: "dB"
        framed: true
        onWritten: gainFader.linkVirtual()
        onFocusMoved: gainFader.linkVirtual()
    }
}
