import QtQuick 2.7
import QtQuick.Controls 2.3
import Cardela 1.0
import "style.js" as Style

// The show's history of one channel from the show recorder: its peak level
// and its limiter's gain reduction over the show, one line each, drawn by
// the same scene-graph line as the EQ curves. The machine and the channel
// are chosen by clicks; the rows are read again on each choice and by Reload.
Popup {
    id: view

    readonly property var machines: typeof system !== "undefined" && system ? system.machines : []
    readonly property var recorder: typeof showRecorder !== "undefined" ? showRecorder : null
    property int machineIndex: 0
    readonly property var machine: machines.length > 0 ? machines[Math.min(machineIndex, machines.length - 1)] : null
    // Inputs -1 .. -4, outputs 1 .. 8, as the recorder numbers them.
    property int channel: 1
    readonly property int levelFloor: -80
    readonly property int levelTop: 6
    readonly property int reductionTop: 24

    function channelName(c) {
        return c < 0 ? "Input " + String.fromCharCode(64 - c) : "Output " + c
    }
    function nextChannel() {
        if (!machine)
            return
        var list = []
        for (var i = 1; i <= machine.inputs.length; ++i)
            list.push(-i)
        for (var o = 1; o <= machine.outputs.length; ++o)
            list.push(o)
        channel = list[(list.indexOf(channel) + 1) % list.length]
    }
    function reload() {
        showHistory.actionLoad()
    }

    objectName: "historyView"
    parent: Overlay.overlay
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    width: 760
    height: 520
    modal: false
    closePolicy: Popup.CloseOnEscape
    padding: 12
    background: Rectangle { color: "#202020"; border { color: Style.blueVossa; width: 2 } }
    onOpened: reload()
    ShowHistory {
        id: showHistory
        // Once the choice's bindings have all settled.
        onSelectionChanged: if (view.opened) Qt.callLater(view.reload)
        databasePath: view.recorder ? view.recorder.databasePath : ""
        handle: view.machine ? view.machine.handle : -1
        channel: view.channel
    }

    Column {
        anchors.fill: parent
        spacing: 8

        Item {
            width: parent.width; height: 24
            Text {
                text: "SHOW HISTORY"
                color: "white"
                font { family: Style.fontFamily; pixelSize: 16; bold: true }
            }
            Checkable {
                objectName: "historyClose"
                anchors.right: parent.right
                width: 70; height: 24
                name: "Close"
                onClickEvent: view.close()
            }
        }
        Row {
            spacing: 8
            Checkable {
                objectName: "historyMachine"
                width: 180; height: 26
                fontSize: 11
                name: view.machine ? view.machine.name : "No machine"
                onClickEvent: view.machineIndex = view.machines.length > 0 ? (view.machineIndex + 1) % view.machines.length : 0
                toolTipText: "The machine whose channel is shown: click for the next one"
            }
            Checkable {
                objectName: "historyChannel"
                width: 120; height: 26
                fontSize: 11
                name: view.channelName(view.channel)
                onClickEvent: view.nextChannel()
                toolTipText: "The channel shown: click for the next input or output"
            }
            Checkable {
                objectName: "historyReload"
                width: 90; height: 26
                fontSize: 11
                name: "Reload"
                onClickEvent: view.reload()
                toolTipText: "Read the recorder's rows again, up to the last second recorded"
            }
            Text {
                objectName: "historySummary"
                anchors.verticalCenter: parent.verticalCenter
                text: showHistory.error !== "" ? showHistory.error
                      : showHistory.count === 0 ? "nothing recorded for this channel"
                      : showHistory.startText + " – " + showHistory.endText + "   peak " + showHistory.peakDb.toFixed(1)
                        + " dB, most limiting " + showHistory.maxGainReductionDb.toFixed(1) + " dB"
                color: "#ddd"
                font { family: Style.fontFamily; pixelSize: 11 }
            }
        }

        Repeater {
            model: [
                { name: "Level", series: HistoryCurveItem.Level, min: view.levelFloor, max: view.levelTop,
                  color: Style.blueVossa, tip: "Peak level each second, in dB" },
                { name: "Gain reduction", series: HistoryCurveItem.GainReduction, min: 0, max: view.reductionTop,
                  color: "#f0a030", tip: "The limiter's gain reduction each second, in dB (0 at the foot)" }
            ]
            Item {
                width: parent.width
                height: (view.availableHeight - 80) / 2
                Text {
                    text: modelData.name + "  (" + modelData.min + " … " + modelData.max + " dB)"
                    color: "white"
                    font { family: Style.fontFamily; pixelSize: 12 }
                }
                Rectangle {
                    id: plot
                    objectName: "historyPlot" + index
                    y: 18
                    width: parent.width
                    height: parent.height - 22
                    color: "#111"
                    border { color: "#555"; width: 1 }
                    clip: true
                    HistoryCurveItem {
                        objectName: index === 0 ? "historyLevelCurve" : "historyReductionCurve"
                        anchors.fill: parent
                        anchors.margins: 2
                        history: showHistory
                        series: modelData.series
                        minValue: modelData.min
                        maxValue: modelData.max
                        color: modelData.color
                        lineWidth: 1.5
                    }
                    HoverTip {
                        text: modelData.tip
                    }
                }
            }
        }
    }
}
