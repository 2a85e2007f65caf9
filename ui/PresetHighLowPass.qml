import QtQuick 2.7
import "style.js" as Style
import "clamp.js" as Clamp
import "unit_converter.js" as Units

// A cutoff field of the loaded preset: a readable frequency in whole hertz,
// limited to [low, high]; a 15-pixel drag step multiplies it by e^0.05.
Row {
    id: field

    property string label: ""
    property var filter: null        // a HighLowPass
    property real low: 20
    property real high: 25000
    readonly property alias edit: number

    signal written(real value)

    spacing: 8
    Text {
        width: 40; height: 30
        verticalAlignment: Text.AlignVCenter
        text: field.label
        color: "white"
        font { family: Style.fontFamily; pixelSize: 13 }
    }
    NumberEdit {
        id: number
        objectName: "cutoff_" + field.label
        toolTipUnit: "Hz"
        toolTipContext: "Cutoff · " + field.label
        width: 80; height: 30
        framed: true
        param: field.filter ? field.filter.freq : null
        clamp: Clamp.cutoffHighLowPassFreq(field.low, field.high)
        converter: Units.hz_to_readable_frequency
        backConverter: Units.readable_to_hz_frequency
        suffix: "Hz"
        logStep: 0.5
        linStep: 0
        onWritten: field.written(value)
    }
}
