import QtQuick 2.7
import "unit_converter.js" as Units

// The groups an input belongs to, with their gains and delays, and the
// total the input gets.
Rectangle {
    id: table

    property var input: null
    readonly property bool inMeters: typeof system !== "undefined" && system && system.delayUnit === "meters"
    readonly property var groups: {
        var out = []
        if (!input || typeof system === "undefined" || !system)
            return out
        var flags = input.groupMemberShip
        var all = system.groups
        for (var i = 0; i < all.length; ++i)
            if (flags[all[i].index()] === true)
                out.push(all[i])
        return out
    }
    function delayText(ms) {
        var v = Number(ms) < 0.01 ? 0 : Number(ms)
        return inMeters ? Units.ms_to_meter(v) : v.toFixed(2)
    }
    readonly property real totalGain: {
        var g = input ? input.gain.value : 0
        for (var i = 0; i < groups.length; ++i)
            g += groups[i].gain.value
        return g
    }
    readonly property real totalDelay: {
        var d = input ? input.delay.value : 0
        for (var i = 0; i < groups.length; ++i)
            if (groups[i].delay.value >= 0.01)
                d += groups[i].delay.value
        return d
    }

    width: 270
    height: (groups.length + 2) * 20
    color: "black"
    border.color: "#444"

    Column {
        width: parent.width
        Repeater {
            model: [["Member of:", "Gain (dB)", table.inMeters ? "Delay (m)" : "Delay (ms)", true]]
                   .concat(table.groups.map(function (g) {
                       return [String(g.name.value), g.gain.value.toFixed(1), table.delayText(g.delay.value), false]
                   }))
                   .concat([["TOTAL:", table.totalGain.toFixed(1), table.delayText(table.totalDelay), true]])
            delegate: Rectangle {
                objectName: "memberRow_" + index
                width: table.width
                height: 20
                color: index % 2 === 1 ? "#222" : "black"
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    x: 4
                    Repeater {
                        model: 3
                        delegate: Text {
                            width: index === 0 ? 110 : 75
                            text: rowCells[index]
                            color: "#eee"
                            font.pixelSize: 11
                            font.bold: rowCells[3]
                            elide: Text.ElideRight
                        }
                    }
                }
                readonly property var rowCells: modelData
            }
        }
    }
}
