import QtQuick 2.7
import "style.js" as Style
import "unit_converter.js" as Units

// A crossover frequency of an output ("-" where the output has none).
Checkable {
    id: button

    property var filter: null        // a HighLowPass
    property bool dashed: false

    width: 60; height: 25
    italic: true
    fontSize: 12
    name: dashed || !filter ? "-" : Units.hz_to_readable_frequency(filter.freq.value) + "Hz"
}
