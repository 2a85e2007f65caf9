import QtQuick 2.7
import QtQuick.Controls 2.3
import QtQuick.Dialogs 1.2
import "style.js" as Style

// The system check before doors and the show's event log: a load check of
// every amplifier output of the session with its table, then the log, newest
// first, filtered by machine and kind, exported as CSV.
Popup {
    id: panel

    readonly property var check: typeof system !== "undefined" && system ? system.systemCheck : null
    readonly property var log: typeof system !== "undefined" && system ? system.eventLog : null
    readonly property var machines: typeof system !== "undefined" && system ? system.machines : []
    property string exportResult: ""

    function machineFilterName() {
        if (!log || log.machineFilter < 0)
            return "All machines"
        for (var i = 0; i < machines.length; ++i) {
            if (machines[i].handle === log.machineFilter)
                return machines[i].name
        }
        return "#" + log.machineFilter
    }
    // The next machine (or all) on each click: a short list, no menu needed.
    function nextMachineFilter() {
        var handles = [-1]
        for (var i = 0; i < machines.length; ++i)
            handles.push(machines[i].handle)
        log.machineFilter = handles[(handles.indexOf(log.machineFilter) + 1) % handles.length]
    }
    function nextKindFilter() {
        var kinds = [""].concat(log.kinds)
        log.kindFilter = kinds[(kinds.indexOf(log.kindFilter) + 1) % kinds.length]
    }
    function exportTo(url) {
        exportResult = log.actionExportCsv(String(url)) ? "Exported" : "Not exported: see the log file"
    }

    objectName: "healthPanel"
    parent: Overlay.overlay
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    width: 760
    height: 560
    modal: false
    closePolicy: Popup.CloseOnEscape
    padding: 12
    background: Rectangle { color: "#202020"; border { color: Style.blueVossa; width: 2 } }

    Column {
        anchors.fill: parent
        spacing: 8

        Item {
            width: parent.width; height: 24
            Text {
                text: "SYSTEM CHECK"
                color: "white"
                font { family: Style.fontFamily; pixelSize: 16; bold: true }
            }
            Checkable {
                objectName: "healthPanelClose"
                anchors.right: parent.right
                width: 70; height: 24
                name: "Close"
                onClickEvent: panel.close()
            }
        }
        Row {
            spacing: 12
            Checkable {
                objectName: "loadCheckButton"
                width: 180; height: 30
                name: "Run load check"
                onClickEvent: panel.check.actionRun()
            }
            Text {
                objectName: "loadCheckSummary"
                anchors.verticalCenter: parent.verticalCenter
                text: panel.check && panel.check.ranAt !== "" ? panel.check.ranAt + "  " + panel.check.summary : ""
                color: "white"
                font { family: Style.fontFamily; pixelSize: 12 }
            }
        }
        ListView {
            objectName: "loadCheckTable"
            width: parent.width; height: 170
            clip: true
            model: panel.check ? panel.check.rows : []
            header: Text {
                text: "Machine            Out  Loudspeaker              Nominal  Measured  Result"
                color: "white"
                font { family: "Monospace"; pixelSize: 11; bold: true }
            }
            delegate: Text {
                objectName: "loadCheckRow" + index
                property string result: modelData.result
                function pad(s, n) { s = String(s); while (s.length < n) s += " "; return s.substring(0, n) }
                text: pad(modelData.machine, 19) + pad(modelData.output, 5)
                      + pad(modelData.loudspeaker ? modelData.loudspeaker + " " + modelData.variant : "–", 25)
                      + pad(modelData.nominal > 0 ? modelData.nominal.toFixed(1) + " Ω" : "–", 9)
                      + pad(modelData.measured >= 0 ? modelData.measured.toFixed(1) + " Ω" : "–", 10)
                      + modelData.result
                color: Style.health.resultColors[modelData.result] || "white"
                font { family: "Monospace"; pixelSize: 11 }
            }
        }

        Rectangle { width: parent.width; height: 1; color: Style.blueVossa }
        Row {
            spacing: 8
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "EVENT LOG"
                color: "white"
                font { family: Style.fontFamily; pixelSize: 14; bold: true }
            }
            Checkable {
                objectName: "eventMachineFilter"
                width: 160; height: 26
                fontSize: 11
                name: panel.log ? panel.machineFilterName() : ""
                onClickEvent: panel.nextMachineFilter()
            }
            Checkable {
                objectName: "eventKindFilter"
                width: 120; height: 26
                fontSize: 11
                name: panel.log && panel.log.kindFilter !== "" ? panel.log.kindFilter : "All kinds"
                onClickEvent: panel.nextKindFilter()
            }
            Checkable {
                objectName: "eventExportButton"
                width: 110; height: 26
                fontSize: 11
                name: "Export CSV"
                onClickEvent: exportDialog.open()
            }
            Checkable {
                objectName: "reportExportButton"
                visible: typeof showRecorder !== "undefined" && showRecorder !== null
                width: 120; height: 26
                fontSize: 11
                name: "Show report…"
                onClickEvent: reportDialog.open()
            }
            Checkable {
                objectName: "historyButton"
                visible: typeof showRecorder !== "undefined" && showRecorder !== null
                width: 90; height: 26
                fontSize: 11
                name: "History…"
                onClickEvent: historyView.open()
                toolTipText: "A channel's level and gain reduction over the show, from the recorder"
            }
            Text {
                objectName: "eventExportResult"
                anchors.verticalCenter: parent.verticalCenter
                text: panel.exportResult
                color: "#ddd"
                font { family: Style.fontFamily; pixelSize: 11 }
            }
        }
        ListView {
            objectName: "eventLogList"
            width: parent.width
            height: parent.height - y
            clip: true
            model: panel.log
            delegate: Text {
                objectName: "eventRow" + index
                width: ListView.view.width
                elide: Text.ElideRight
                text: time + (endTime !== "" ? "–" + endTime : "") + "  " + (machine !== "" ? machine + "  " : "")
                      + kind + ": " + model.text
                color: kind === "alarm" || kind === "protection" ? "#f66" : "#ddd"
                font { family: Style.fontFamily; pixelSize: 11 }
            }
        }
    }

    HistoryView { id: historyView }

    FileDialog {
        id: reportDialog
        title: "Save the show report"
        folder: shortcuts.home
        selectExisting: false
        nameFilters: ["PDF (*.pdf)", "HTML (*.html)"]
        onAccepted: panel.exportResult = showRecorder.actionExportReport(String(fileUrl)) ? "Report saved"
                                                                                          : "Report not saved: see the log file"
    }
    FileDialog {
        id: exportDialog
        title: "Export the event log"
        folder: shortcuts.home
        selectExisting: false
        nameFilters: ["*.csv"]
        onAccepted: panel.exportTo(fileUrl)
    }
}
