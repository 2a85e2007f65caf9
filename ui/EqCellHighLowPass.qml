import QtQuick 2.7
import "clamp.js" as Clamp
import "unit_converter.js" as Units

// A high- or low-pass cell: the frequency as text ("<<Out" and "Out>>" at the
// ends of the range) and the filter type. Covered and without values while
// it is not editable.
EqCellBase {
    id: cell

    property bool editable: true
    property var types: []          // the list offered; empty: the whole enumeration

    width: 100

    function freqText(v) {
        var f = Math.min(25585, Math.max(20, Number(v)))
        if (f < 20.184)
            return "<<Out"
        if (f > 25176)
            return "Out>>"
        return Units.hz_to_readable_frequency(f)
    }
    function textToFreq(t) {
        var s = String(t).trim()
        if (s === "<<Out")
            return 20
        if (s === "Out>>")
            return 25585
        return Units.readable_to_hz_frequency(s)
    }

    NumberEdit {
        objectName: "cellFreq_" + cell.name
        toolTipUnit: "Hz"
        toolTipContext: "Frequency · " + cell.name
        visible: cell.editable
        width: parent.width
        height: 30
        fontSize: 11
        param: cell.filter ? cell.filter.freq : null
        clamp: function (v) { return isNaN(Number(v)) ? v : Clamp.highLowPassFreq(v) }
        converter: cell.freqText
        backConverter: cell.textToFreq
        logStep: 1
        linStep: 0
    }
    CustomComboBox {
        objectName: "cellType_" + cell.name
        toolTipContext: "Type · " + cell.name
        visible: cell.editable
        width: parent.width
        height: 30
        fontSize: 11
        entryHeight: 20
        scrollBarShow: true
        variable: cell.filter ? cell.filter.type : null
        list: cell.types.length > 0 ? cell.types : (variable ? variable.enumeration : [])
    }

    Rectangle {
        anchors.fill: parent
        visible: !cell.editable
        color: "black"
        opacity: 0.4
    }
}
