import QtQuick 2.7
import QtQuick.Dialogs 1.2
import "style.js" as Style
import "folders.js" as Folders

// The equaliser of an input, an output or a group: its response graph, the
// BYPASS, Reset, Copy, Paste, Save and Load buttons, a channel's A/B compare,
// and the table of its cells (high-pass, low shelves, parametric, high
// shelves, FIR high shelves, low-pass).
Item {
    id: eq

    property var channel: null
    property string kind: "input"             // "input", "output" or "group"
    property bool passEditable: true
    property int graphWidth: 820
    readonly property alias buttons: buttonColumn
    // Whose EQ the buttons act on, for their tips: "Main L of Stage left".
    readonly property string ownerText: {
        var owner = typeof system !== "undefined" && system ? Style.ownerName(system) : ""
        if (kind === "group")
            return owner !== "" ? owner : "this group"
        var label = channel && channel.name && channel.name.value ? channel.name.value
                                                                  : (kind === "output" ? "this output" : "this input")
        return owner !== "" ? label + " of " + owner : label
    }
    readonly property bool debug: typeof DEBUG !== "undefined" && DEBUG

    function single(x) { return x ? [x] : [] }
    function listOf(l) {
        var out = []
        if (l)
            for (var i = 0; i < l.length; ++i)
                out.push(l[i])
        return out
    }

    readonly property var highPasses: kind === "group" || !channel ? [] : single(channel.highPass)
    readonly property var lowPasses: kind === "output" && channel ? single(channel.lowPass) : []
    readonly property var lowShelves: !channel ? [] : kind === "output" ? single(channel.lowShelf)
                                                                        : single(channel.lowShelf1).concat(single(channel.lowShelf2))
    readonly property var highShelves: kind === "output" && channel ? single(channel.highShelf) : []
    readonly property var firShelves: kind !== "output" && channel ? single(channel.highShelf) : []
    readonly property var cells: channel ? listOf(channel.eqCells) : []

    // The filters of the groups the input belongs to.
    readonly property var memberGroups: {
        var out = []
        if (kind !== "input" || !channel || typeof system === "undefined" || !system)
            return out
        var flags = channel.groupMemberShip
        // A group's own EQ while the kind is still being switched to "group".
        if (!flags)
            return out
        var groups = system.groups
        for (var i = 0; i < groups.length; ++i)
            if (flags[groups[i].index()] === true)
                out.push(groups[i])
        return out
    }
    readonly property bool available: {
        if (kind !== "output" || debug)
            return true
        for (var i = 0; i < cells.length; ++i)
            if (!cells[i].freqHide.value)
                return true
        return false
    }

    function callSystem(name, arg) {
        if (typeof system === "undefined" || !system || typeof system[name] !== "function") {
            console.warn("EQ action not available:", name)
            return
        }
        if (arg === undefined)
            system[name]()
        else
            system[name](arg)
    }
    function cellName(prefix, i, count, alwaysNumbered) {
        return count === 1 && !alwaysNumbered ? prefix : prefix + (i + 1)
    }
    function pathOf(url) {
        var s = String(url)
        return s.indexOf("file://") === 0 ? decodeURIComponent(s.substring(7)) : s
    }

    width: graphWidth + 100
    height: 460

    EqGraph {
        id: graph
        objectName: "eqGraph"
        y: 25
        width: eq.graphWidth
        visible: eq.available
        showGroupTotal: eq.kind === "input"
        graphData.highPassList: eq.highPasses
        graphData.lowPassList: eq.lowPasses
        graphData.lowShelves: eq.lowShelves
        graphData.highShelves: eq.highShelves
        graphData.firHighShelves: eq.firShelves
        graphData.cells: eq.cells
        groupData.lowShelves: {
            var out = []
            for (var i = 0; i < eq.memberGroups.length; ++i)
                out.push(eq.memberGroups[i].lowShelf1, eq.memberGroups[i].lowShelf2)
            return out
        }
        groupData.firHighShelves: {
            var out = []
            for (var i = 0; i < eq.memberGroups.length; ++i)
                out.push(eq.memberGroups[i].highShelf)
            return out
        }
        groupData.cells: {
            var out = []
            for (var i = 0; i < eq.memberGroups.length; ++i)
                out = out.concat(eq.listOf(eq.memberGroups[i].eqCells))
            return out
        }
    }

    Text {
        objectName: "noEqCells"
        visible: !eq.available
        y: 100
        text: "No EQ Cells currently available on this output"
        color: "#eee"
        font.pixelSize: 24
    }

    Column {
        id: buttonColumn
        x: graph.width + 5
        y: 25
        width: 90
        spacing: 6

        Checkable {
            objectName: "bypassButton"
            width: 90; height: 30
            name: "BYPASS"
            toolTipText: (checked ? "The EQ is bypassed" : "Bypass the EQ") + " of " + eq.ownerText
            checked: typeof system !== "undefined" && system ? system.currentBypass : false
            onClickEvent: system.actionToggleBypass()
        }
        Checkable {
            objectName: "resetEqButton"
            width: 90; height: 30
            name: "Reset"
            toolTipText: "Flatten every cell and shelf of " + eq.ownerText + " (asks first)"
            onClickEvent: resetQuestion.visible = true
        }
        Checkable {
            objectName: "copyEqButton"
            width: 90; height: 30
            name: "Copy"
            toolTipText: "Copy the EQ of " + eq.ownerText
            onClickEvent: eq.callSystem("actionCopyCurrentEq")
        }
        Checkable {
            objectName: "pasteEqButton"
            width: 90; height: 30
            name: "Paste"
            toolTipText: "Paste the copied EQ onto " + eq.ownerText + " (one undoable step)"
            onClickEvent: eq.callSystem("actionPasteCurrentEq")
        }
        Checkable {
            objectName: "saveEqButton"
            width: 90; height: 30
            name: "Save"
            toolTipText: "Save the EQ of " + eq.ownerText + " to a file"
            onClickEvent: Folders.open(saveDialog)
        }
        Checkable {
            objectName: "loadEqButton"
            width: 90; height: 30
            name: "Load"
            toolTipText: "Load an EQ file onto " + eq.ownerText + " (one undoable step)"
            onClickEvent: Folders.open(loadDialog)
        }
        EqCompareButtons {
            objectName: "eqCompare"
            visible: eq.kind !== "group"
        }
    }

    ConfirmBlock {
        id: resetQuestion
        objectName: "resetEqQuestion"
        visible: false
        z: 10
        x: graph.width + 5 - width + 90
        y: 60
        width: 200
        text: "You are about to reset\nall EQs\nAre you sure?"
        yesText: "YES"
        noText: "NO"
        onYes: { visible = false; eq.callSystem("actionResetCurrentEq") }
        onNo: visible = false
    }

    FileDialog {
        id: saveDialog
        title: "Please choose a file to save EQ"
        selectExisting: false
        nameFilters: eq.debug ? ["*.crdeq", "*.json"] : ["*.crdeq"]
        onAccepted: {
            Folders.remember(fileUrl)
            eq.callSystem("actionSaveCurrentEQ", eq.pathOf(fileUrl))
        }
    }
    FileDialog {
        id: loadDialog
        title: "Please choose a file to load EQ from"
        selectExisting: true
        nameFilters: eq.debug ? ["*.crdeq", "*.json"] : ["*.crdeq"]
        onAccepted: {
            Folders.remember(fileUrl)
            eq.callSystem("actionLoadEQFromFile", eq.pathOf(fileUrl))
        }
    }

    // The cell table.
    Row {
        id: table
        objectName: "eqCellTable"
        visible: eq.available
        y: graph.y + graph.height + 8

        Column {
            width: 35
            Repeater {
                model: ["", "Freq", "Gain", "Oct.", "Slope"]
                delegate: Rectangle {
                    width: 35; height: 30
                    color: index === 1 || index === 3 ? "#222" : "black"
                    Text { anchors.centerIn: parent; text: modelData; color: "#eee"; font.pixelSize: 11 }
                }
            }
        }
        Repeater {
            model: eq.highPasses
            delegate: EqCellHighLowPass {
                name: eq.cellName("HP", index, eq.highPasses.length, false)
                filter: modelData
                editable: eq.kind === "input" || eq.passEditable
                types: eq.kind === "input" ? ["1st Order", "12dB Bessel", "12dB Butterworth", "12dB Linkwitz-Riley",
                                              "18dB Bessel", "18dB Butterworth", "24dB Bessel", "24dB Butterworth",
                                              "24dB Linkwitz-Riley", "4th Hardman"] : []
            }
        }
        Repeater {
            model: eq.lowShelves
            delegate: EqCellShelf {
                name: eq.cellName("LS", index, eq.lowShelves.length, false)
                filter: modelData
                visible: eq.debug || !modelData.freqHide.value
            }
        }
        Repeater {
            model: eq.cells
            delegate: EqCellParametric {
                name: eq.cellName("IIR", index, eq.cells.length, true)
                filter: modelData
                visible: eq.debug || !modelData.freqHide.value
            }
        }
        Repeater {
            model: eq.highShelves
            delegate: EqCellShelf {
                name: eq.cellName("HS", index, eq.highShelves.length, false)
                filter: modelData
                visible: eq.debug || !modelData.freqHide.value
            }
        }
        Repeater {
            model: eq.firShelves
            delegate: EqCellFirShelf {
                name: eq.cellName("FIR", index, eq.firShelves.length, false)
                filter: modelData
                visible: eq.debug || !modelData.freqHide.value
            }
        }
        Repeater {
            model: eq.lowPasses
            delegate: EqCellHighLowPass {
                name: eq.cellName("LP", index, eq.lowPasses.length, false)
                filter: modelData
                editable: eq.passEditable
            }
        }
    }
}
