import QtQuick 2.7
import "style.js" as Style

// The SETUP tab's health box: the device's temperatures, supplies and alarm,
// and per amplifier output its load, protection and limiting, as last read.
SetupGroupBox {
    id: box

    property var machine: null
    readonly property var health: machine ? machine.health : null
    readonly property var readings: health ? health.readings : ({})
    readonly property var outputs: health ? health.outputs : []

    function reading(name, unit, digits) {
        var v = readings[name]
        return v === undefined ? "–" : Number(v).toFixed(digits) + " " + unit
    }

    objectName: "healthBox"
    title: "Health"
    visible: machine !== null && machine.connectionStatus !== 0

    Column {
        spacing: 6
        Row {
            spacing: 8
            HealthLamp { health: box.health; objectName: "healthBoxLamp"; anchors.verticalCenter: parent.verticalCenter }
            Text {
                objectName: "healthStateText"
                text: box.health ? box.health.stateName.toUpperCase() + (box.health.reason ? ": " + box.health.reason : "")
                                 : ""
                color: "white"
                font { family: Style.fontFamily; pixelSize: 12; bold: true }
            }
        }
        Grid {
            objectName: "healthReadings"
            columns: 2
            columnSpacing: 12
            rowSpacing: 3
            Repeater {
                model: [
                    ["Temperature", "temperature", "°C", 1],
                    ["Other temperature", "other_temperature", "°C", 1],
                    ["Supply temperature", "psu_temperature", "°C", 1],
                    ["Supply power", "psu_supply_power", "W", 0],
                    ["Breaker current", "psu_breaker_current", "A", 1],
                    ["Analog 5 V", "analog_5V", "V", 2],
                    ["DSP core", "dsp_core_voltage", "V", 2],
                    ["Alarm", "worst_alarm", "", 0]
                ]
                delegate: Text {
                    visible: box.readings[modelData[1]] !== undefined
                    text: modelData[0] + ": " + box.reading(modelData[1], modelData[2], modelData[3])
                    color: "#ddd"
                    font { family: Style.fontFamily; pixelSize: 11 }
                }
            }
        }
        Column {
            objectName: "healthOutputs"
            visible: box.outputs.length > 0
            spacing: 2
            Text {
                text: "Out   Load       Protection   Reduction   State"
                color: "white"
                font { family: "Monospace"; pixelSize: 11 }
            }
            Repeater {
                model: box.outputs
                delegate: Text {
                    objectName: "healthOutput" + (index + 1)
                    text: (index + 1) + "     "
                          + (modelData.impedance < 0 ? "–      " : (modelData.impedance.toFixed(1) + " Ω  ").substring(0, 9))
                          + "  " + (modelData.protectionReason ? ("reason " + modelData.protectionReason) : "none       ")
                          + "  " + modelData.gainReduction.toFixed(1) + " dB"
                          + (modelData.clip ? "  clip" : "") + "   " + modelData.stateName
                    color: Style.healthColor(modelData.state)
                    font { family: "Monospace"; pixelSize: 11 }
                }
            }
        }
    }
}
