import QtQuick 2.7
import "clamp.js" as Clamp
import "unit_converter.js" as Units

// A FIR high shelf cell: frequency and gain.
EqCellBase {
    id: cell
    dragging: freq.moving || gain.moving

    EqDragField {
        id: freq
        objectName: "cellFreq_" + cell.name
        toolTipUnit: "Hz"
        toolTipContext: "Frequency · " + cell.name
        param: cell.filter ? cell.filter.freq : null
        clamp: Clamp.firHighShelfFreq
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
}
