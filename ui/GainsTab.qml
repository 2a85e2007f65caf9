import QtQuick 2.7
import "style.js" as Style

// MIXER: one strip per input module in a "DSP" box and one per output in an
// "Outputs" box, for the selected machine.
Rectangle {
    id: tab

    property var machine: null
    readonly property bool processor: machine ? Style.isProcessorModel(machine.model) : true

    color: "black"

    Flickable {
        anchors.fill: parent
        contentWidth: boxes.width + 20
        contentHeight: boxes.height
        clip: true
        flickableDirection: Flickable.HorizontalFlick
        interactive: false

        Row {
            id: boxes
            x: 10
            spacing: tab.processor ? 30 : 60

            Column {
                spacing: 2
                Text { text: "DSP"; color: "#eee"; font.pixelSize: 11; font.bold: true }
                Row {
                    spacing: 4
                    Repeater {
                        model: tab.machine ? tab.machine.inputs : []
                        delegate: VolumeSlice {
                            objectName: "volumeSlice_in_" + index
                            indexLabel: String.fromCharCode(65 + index)
                            kind: "input"
                            model: tab.machine ? tab.machine.model : ""
                            connectionStatus: tab.machine ? tab.machine.connectionStatus : 0
                            nameParam: modelData.name
                            muteParam: modelData.mute
                            gainParam: modelData.gain
                            delayParam: modelData.delay
                            meterParam: modelData.meter
                            polarityParam: modelData.polarity
                            groupMemberShip: modelData.groupMemberShip
                        }
                    }
                }
            }
            Column {
                spacing: 2
                Text { text: "Outputs"; color: "#eee"; font.pixelSize: 11; font.bold: true }
                Row {
                    spacing: 4
                    Repeater {
                        model: tab.machine ? tab.machine.outputs : []
                        delegate: VolumeSlice {
                            objectName: "volumeSlice_out_" + index
                            indexLabel: String(index + 1)
                            kind: "output"
                            model: tab.machine ? tab.machine.model : ""
                            connectionStatus: tab.machine ? tab.machine.connectionStatus : 0
                            nameParam: modelData.name
                            presetNameParam: modelData.presetName
                            muteParam: modelData.mute
                            gainParam: modelData.gain
                            delayParam: modelData.delay
                            meterParam: modelData.meter
                            polarityParam: modelData.polarity
                            limiter: modelData.limiter
                        }
                    }
                }
            }
        }
    }
}
