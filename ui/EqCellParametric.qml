import QtQuick 2.7
import "clamp.js" as Clamp
import "unit_converter.js" as Units

// A parametric cell: frequency, gain and width in octaves.
EqCellBase {
    id: cell
    dragging: freq.moving || gain.moving

    EqDragField {
        id: freq
        objectName: "cellFreq_" + cell.name
        toolTipUnit: "Hz"
        toolTipContext: "Frequency · " + cell.name
        param: cell.filter ? cell.filter.freq : null
        clamp: Clamp.freq
        converter: Units.hz_to_readable_frequency
        backConverter: Units.readable_to_hz_frequency
        freqField: freq
        gainField: gain
    }
    EqDragField {
        id: gain
        objectName: "cellGain_" + cell.name
        toolTipUnit: "dB"
        toolTipContext: "Gain · " + cell.name
        param: cell.filter ? cell.filter.gain : null
        clamp: Clamp.eq_gain
        freqField: freq
        gainField: gain
    }
    NumberEdit {
        objectName: "cellWidth_" + cell.name
        toolTipUnit: "octaves"
        toolTipContext: "Width · " + cell.name
        width: parent.width
        height: 30
        fontSize: 11
        param: cell.filter ? cell.filter.width : null
        clamp: Clamp.octaves
        linStep: 0.1
    }
}
