import QtQuick 2.7
import "style.js" as Style
import "clamp.js" as Clamp

// LIMITERS: a table of the output limiter settings, one column per output.
// Limiter cells are usable only on outputs carrying the "FLAT" preset.
Item {
    id: view

    property var machine: null
    readonly property bool isAmplifier: machine !== null && !Style.isProcessorModel(machine.model)
    readonly property bool debugMode: typeof DEBUG !== "undefined" && DEBUG === true
    readonly property var rows: {
        var r = [{ legend: "Vx Threshold (V)", limiter: true, key: "vxThresholdVolts", clamp: "vx_threshold_volts", kind: "limiter" },
                 { legend: "Amplifier Gain (dB)", limiter: false, key: "amplifierGain", clamp: "amplifier_gain", kind: "gain" },
                 { legend: "Tmax Threshold (V)", limiter: true, key: "tmaxThreshold", clamp: "tmax_threshold", kind: "limiter" },
                 { legend: "Tmax Attack (seconds)", limiter: true, key: "tmaxAttack", clamp: "tmax_attack", kind: "limiter" },
                 { legend: "Tmax Release (mult.)", limiter: true, key: "tmaxRelease", clamp: "tmax_release", kind: "limiter" },
                 { legend: "Xmax Threshold (V)", limiter: true, key: "xmaxThreshold", clamp: "xmax_threshold", kind: "limiter" },
                 { legend: "Xmax Target Freq. (Hz)", limiter: true, key: "xmaxFrequency", clamp: "xmax_freq", kind: "limiter" },
                 { legend: "Xmax Min. Freq. (Hz)", limiter: true, key: "xmaxMinFrequency", clamp: "xmax_freq", kind: "limiter" }]
        if (debugMode) {
            r.push({ legend: "OEM gain (dB)", limiter: false, key: "outOemGain", clamp: "oem_gain", kind: "oem" })
            r.push({ legend: "OEM delay (ms)", limiter: false, key: "outOemDelay", clamp: "delay", kind: "oem" })
        }
        return r
    }

    function columnHeader(output) {
        if (output.presetName.value === "FLAT")
            return "FLAT\nMONO"
        if (output.modulePresetNumber === 0)
            return output.presetName.value + "\n" + output.name.value
        var module = ["DSP A", "DSP B", "DSP C", "DSP D"].indexOf(output.routing.value)
        var inputPreset = module >= 0 && module < machine.inputs.length ? machine.inputs[module].presetName.value : ""
        return inputPreset + "\n" + output.name.value
    }
    // The table's fields by "row_output", for the Tab order: down one
    // output's column, then the next output's, as along a console's strips.
    property var fieldAt: ({})
    function tabNeighbour(row, output, forward) {
        var rowCount = view.rows.length
        var total = rowCount * (view.machine ? view.machine.outputs.length : 0)
        for (var at = output * rowCount + row + (forward ? 1 : -1); at >= 0 && at < total; at += forward ? 1 : -1) {
            var field = view.fieldAt[(at % rowCount) + "_" + Math.floor(at / rowCount)]
            if (field && field.visible && field.tabStop)
                return field
        }
        return null
    }

    function usable(row, output) {
        if (row.kind === "limiter")
            return output.presetName.value === "FLAT"
        if (row.kind === "gain")
            return !isAmplifier
        return debugMode
    }

    MouseArea {
        anchors.fill: parent
        onPressed: {
            if (typeof window !== "undefined" && window.closePanels)
                window.closePanels()
            view.forceActiveFocus()
        }
    }

    SetupGroupBox {
        objectName: "limitersBox"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 20
        title: "Output Vx limiters (VOLTS)"
        Column {
            Row {
                Item { width: 140; height: 40 }
                Repeater {
                    model: view.machine ? view.machine.outputs : []
                    delegate: Column {
                        width: 90
                        Text {
                            width: 90
                            horizontalAlignment: Text.AlignHCenter
                            text: index + 1
                            color: "white"
                            font { family: Style.fontFamily; pixelSize: 13; bold: true }
                        }
                        Text {
                            objectName: "limiterHeader_" + (index + 1)
                            width: 90
                            horizontalAlignment: Text.AlignHCenter
                            elide: Text.ElideRight
                            text: view.columnHeader(modelData)
                            color: "white"
                            font { family: Style.fontFamily; pixelSize: 10; italic: modelData.modulePresetNumber !== 0 }
                        }
                    }
                }
            }
            Repeater {
                model: view.rows
                delegate: Rectangle {
                    id: rowItem
                    readonly property var row: modelData
                    readonly property int rowIndex: index
                    width: 140 + 90 * (view.machine ? view.machine.outputs.length : 0)
                    height: 40
                    color: index % 2 === 0 ? "#222" : "black"
                    Text {
                        width: 140; height: 40
                        leftPadding: 6
                        verticalAlignment: Text.AlignVCenter
                        text: row.legend
                        color: "white"
                        font { family: Style.fontFamily; pixelSize: 12 }
                    }
                    Row {
                        x: 140
                        Repeater {
                            model: view.machine ? view.machine.outputs : []
                            delegate: Item {
                                width: 90; height: 40
                                NumberEdit {
                                    id: limiterField
                                    objectName: "limiter_" + rowItem.row.key + "_" + (index + 1)
                                    anchors.centerIn: parent
                                    width: 80; height: 25
                                    param: rowItem.row.limiter ? modelData.limiter[rowItem.row.key] : modelData[rowItem.row.key]
                                    clamp: Clamp[rowItem.row.clamp]
                                    toolTipContext: rowItem.row.legend + " · Output " + (index + 1)
                                    tabStop: view.usable(rowItem.row, modelData)
                                    tabNeighbour: function (forward) { return view.tabNeighbour(rowItem.rowIndex, index, forward) }
                                    Component.onCompleted: view.fieldAt[rowItem.rowIndex + "_" + index] = limiterField
                                    Component.onDestruction: {
                                        if (view.fieldAt[rowItem.rowIndex + "_" + index] === limiterField)
                                            delete view.fieldAt[rowItem.rowIndex + "_" + index]
                                    }
                                    pixelsPerStep: 15
                                    linStep: 1
                                    onWritten: if (dragging && view.machine.connectionStatus === 0)
                                                   view.machine.actionLinkParametersforVirtualMachine()
                                }
                                Rectangle {
                                    objectName: "limiterCover_" + rowItem.row.key + "_" + (index + 1)
                                    anchors.fill: parent
                                    visible: !view.usable(rowItem.row, modelData)
                                    color: "#222"
                                    MouseArea { anchors.fill: parent; hoverEnabled: true }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
