import QtQuick 2.7
import QtQuick.Window 2.2
import QtQuick.Controls 2.2
import QtQuick.Dialogs 1.2
import "style.js" as Style

ApplicationWindow {
    id: window

    readonly property color blueVossa: Style.blueVossa
    property bool workspaceUsesGrid: false
    readonly property int workspaceGridSize: 25
    property bool isClosing: false
    // The close question has been answered; the next close goes through.
    property bool closeConfirmed: false
    property string openPanel: ""   // "", "session", "network" or "preferences"
    // Multiplies every progress animation (tests shorten them).
    property real animationScale: 1.0
    // What happens once a save from the save dialog has committed.
    property string afterSave: ""
    property bool waitingForSave: false
    readonly property bool progressRunning: loadProgress.running

    // The style groups every view shares.
    readonly property var equalizerStyle: Style.equalizer
    readonly property var machineStyle: Style.machine
    readonly property var sessionMenuStyle: Style.sessionMenu
    readonly property var meterStyle: Style.meter

    readonly property bool anyMachineDirty: {
        if (!system)
            return false
        var machines = system.machines
        for (var i = 0; i < machines.length; ++i) {
            if (machines[i].connectionStatus === 4)
                return true
        }
        return false
    }

    function machineColor(machine) {
        return machine && system.currentMachine === machine ? Style.machine.currentMachineColor
                                                            : Style.machine.defaultMachineColor
    }
    function machineBorderColor(machine) {
        return machine && system.currentMachine === machine ? Style.machine.currentMachineBorderColor
                                                            : Style.machine.defaultMachineBorderColor
    }
    function groupColor(group) {
        return group && system.currentGroup === group ? "#eee" : Style.sessionMenu.backgroundColor
    }
    function groupBorderColor(group) {
        return group && system.currentGroup === group ? Style.machine.currentMachineBorderColor
                                                      : Style.machine.defaultMachineBorderColor
    }

    // The file dialogs open in the home folder, then in the folder last used.
    property string lastFolder: ""
    function openFileDialog(dialog) {
        var folder = lastFolder !== "" ? lastFolder : dialog.shortcuts.home
        // Set once more after opening: the widget dialog Qt falls back to
        // takes the folder only while it is shown.
        dialog.folder = folder
        dialog.open()
        dialog.folder = folder
    }
    function rememberFolder(fileUrl) {
        var url = String(fileUrl)
        var slash = url.lastIndexOf("/")
        if (slash > 0)
            lastFolder = url.substring(0, slash)
    }

    function togglePanel(name) {
        openPanel = openPanel === name ? "" : name
    }

    function closePanels() {
        openPanel = ""
    }

    // The progress animation over the workspace, `ms` long (times animationScale).
    function runProgress(ms, workspaceVisible) {
        closePanels()
        progressOverlay.hidesWorkspace = !workspaceVisible
        loadProgress.duration = Math.max(1, ms * animationScale)
        loadProgress.start()
    }

    function rememberRecent(path) {
        if (typeof recentSessions !== "undefined" && recentSessions)
            recentSessions.add(path)
    }

    // Writes the session; `then` says what follows once the file is written.
    function saveSession(path, then) {
        afterSave = then
        waitingForSave = true
        pendingSavePath = path
        // A failure arrives through system.saveFailed before the call returns;
        // a save waiting for refreshes ends through isSavedChanged or saveFailed.
        if (system.actionSaveCurrentSession(path))
            saveCommitted(path)
    }
    property string pendingSavePath: ""

    function saveCommitted(path) {
        if (!waitingForSave)
            return
        waitingForSave = false
        pendingSavePath = ""
        rememberRecent(path)
        var then = afterSave
        afterSave = ""
        if (then === "close") {
            finalClose()
        } else if (then === "new") {
            console.debug("New Session")
            system.actionNewSession()
        } else if (then === "retrieve") {
            console.debug("Retrieve session from network...")
            if (system.networkEnabled)
                retrieveSession(2500)
            else
                console.debug("please enable network")
        } else if (then === "load") {
            if (sessionTab.recentFileToLoad !== "")
                loadSessionFile(sessionTab.recentFileToLoad)
            else
                openFileDialog(openDialog)
        }
    }

    // The session save did not commit (saveFailure tells the user why): what
    // was to follow does not happen, and the window stays open and closable.
    function saveFailed(path) {
        if (!waitingForSave || path !== pendingSavePath)
            return
        waitingForSave = false
        pendingSavePath = ""
        afterSave = ""
        isClosing = false
    }

    // The save dialog's acceptance (tests call it with a file URL).
    function acceptSaveDialog(url) {
        console.debug("You chose to save to: " + url)
        var then = ""
        if (isClosing)
            then = "close"
        else if (sessionTab.isOpeningNewSession)
            then = "new"
        else if (sessionTab.isLoadingSession)
            then = "retrieve"
        else if (sessionTab.isLoadingFromFile)
            then = "load"
        if (then === "retrieve" || then === "")
            closePanels()
        if (then === "")
            runProgress(1000, false)
        saveSession(system.translateFileUrl(String(url)), then)
    }

    function cancelSaveDialog() {
        console.debug("Canceled")
        isClosing = false
    }

    // A load or a retrieval that would overwrite connected devices asks first.
    function askBeforeOverwrite(machines, what, proceed) {
        if (machines.length === 0)
            proceed()
        else
            overwriteQuestion.ask(machines, what, proceed)
    }

    function loadSessionFile(path) {
        askBeforeOverwrite(system.sessionLoadOverwrites(path), "Loading this session", function () {
            runProgress(8000, false)
            // A device that comes back differing from the file is asked about.
            system.actionLoadSessionFromFile(path, true)
            rememberRecent(path)
        })
    }

    function retrieveSession(ms) {
        askBeforeOverwrite(system.networkRetrieveOverwrites(), "Retrieving the session from the network", function () {
            runProgress(ms, false)
            system.actionLoadSessionFromNetwork()
        })
    }

    // The open dialog's acceptance (tests call it with a file URL).
    function acceptOpenDialog(url) {
        loadSessionFile(system.translateFileUrl(String(url)))
    }

    function finalClose() {
        closeConfirmed = true
        window.close()
    }

    // Unsaved: never saved, or edited or changed since the last save.
    readonly property bool hasUnsavedChanges: !!system && (!system.isSaved || system.editJournal.hasUnsavedChanges)
    title: (hasUnsavedChanges ? "* " : "") + "Vossa Cardela"
    visible: true
    width: Math.max(minWidth, 1280)
    height: Math.max(minHeight, 800)
    minimumWidth: minWidth
    minimumHeight: minHeight
    color: "black"
    font.family: Style.fontFamily

    onClosing: {
        // Nothing to lose: no question.
        if (!closeConfirmed && !hasUnsavedChanges && !waitingForSave)
            closeConfirmed = true
        if (!closeConfirmed) {
            close.accepted = false
            // A save still waiting for machines to refresh does not hold the
            // window: closing asks again (the pending save is written at exit).
            if (!isClosing || waitingForSave) {
                isClosing = true
                closeQuestion.open()
            }
            return
        }
        // Every device connection ends in order before the application quits.
        system.actionSetNetworkEnabled(false)
    }

    Connections {
        target: system
        function onIsSavedChanged() {
            if (window.waitingForSave && system.isSaved)
                window.saveCommitted(window.pendingSavePath)
        }
        function onOverlaysClearFailedChanged() {
            if (system.overlaysClearFailed) {
                window.closePanels()
                overlayNotice.start()
            }
        }
        // A load about to overwrite a device that holds other values asks first.
        function onDifferenceQuestionChanged() {
            if (system.differenceQuestion)
                conflictMerge.ask(system.differenceQuestion, system.differenceQuestionKind)
            else if (conflictMerge.asking)
                conflictMerge.visible = false
        }
    }

    Workspace {
        id: workspace
        objectName: "workspace"
        anchors { left: commandColumn.right; right: parent.right; top: parent.top; bottom: bottomPanels.top }
        usesGrid: window.workspaceUsesGrid
        gridSize: window.workspaceGridSize
        onPressedAnywhere: {
            window.closePanels()
            commandColumn.leaveConfirmation()
            window.contentItem.forceActiveFocus()
        }
    }

    Column {
        id: statusBars
        anchors { top: workspace.top; horizontalCenter: workspace.horizontalCenter }
        spacing: 2
        StatusBar {
            objectName: "groupEditingBar"
            visible: system && system.editingGroup !== null && system.editingGroup.editing === true
            text: "GROUP EDITING MODE: CLICK ON EACH INDIVIDUAL MODULE/MACHINE TO ASSIGN TO A GROUP"
        }
        StatusBar {
            objectName: "networkOffBar"
            visible: system && !system.networkEnabled
            color: Style.dirtyBarColor
            text: "NETWORK DISABLED: NO MACHINE RECEIVES ANY CHANGE"
        }
        StatusBar {
            objectName: "dirtyBar"
            visible: window.anyMachineDirty
            color: Style.dirtyBarColor
            text: "ONE OR MORE MACHINES HAVE A DIFFERENT STATE ON THE NETWORK"
        }
    }

    // The bottom panel: the group panel while a group is selected, otherwise
    // the machine's settings panel.
    Item {
        id: bottomPanels
        anchors { left: commandColumn.right; right: parent.right; bottom: parent.bottom }
        height: groupPanel.visible || settingsPanel.visible ? 500 : 0

        BottomPanel {
            id: settingsPanel
            objectName: "settingsPanel"
            anchors.fill: parent
            visible: system && system.currentMachine !== null && !window.progressRunning && !groupPanel.visible
            readonly property int viewId: system ? system.workspaceViewId : 0
            tabs: {
                var all = [{ label: "SETUP", id: 0 }, { label: "I/O", id: 1 }, { label: "ROUTING", id: 2 },
                           { label: "PRESETS", id: 3 }, { label: "MIXER", id: 4 }, { label: "EQ", id: 5 },
                           { label: "LIMITERS", id: 6 }]
                var first = viewId === 0 ? 0 : viewId === 1 ? 3 : 4
                return all.slice(first)
            }
            currentTab: system ? system.settingsViewId : 0
            onTabChosen: system.actionSetSettingsViewId(id)
            onCloseRequested: system.actionToggleMachineSelection(system.currentMachine)

            SettingsTab { objectName: "settingsTab"; anchors.fill: parent; notice: panelNotice }
            GainsTab { objectName: "gainsTab"; anchors.fill: parent; visible: settingsPanel.currentTab === 4; machine: visible ? system.currentMachine : null }
            EqTab { objectName: "eqTab"; anchors.fill: parent; visible: settingsPanel.currentTab === 5; machine: visible ? system.currentMachine : null }
        }

        BottomPanel {
            id: groupPanel
            objectName: "groupPanel"
            anchors.fill: parent
            visible: system && system.currentGroup !== null && !window.progressRunning
            tabWidth: 120
            tabs: [{ label: system && system.currentGroup && system.currentGroup.name
                            ? String(system.currentGroup.name.value) : "", id: 0 },
                   { label: "MIXER", id: 1 }]
            currentTab: system ? system.groupSettingsViewId : 0
            onTabChosen: system.actionSetGroupSettingsViewId(id)
            onCloseRequested: system.actionToggleGroupSelection(system.currentGroup)

            GroupSettingsTab { objectName: "groupSettingsTab"; anchors.fill: parent; visible: groupPanel.visible }
        }

        // Every lock and mask of both panels, above whichever view is in
        // front; the tab row and the close button stay usable.
        PanelLocks {
            id: panelLocks
            objectName: "panelLocks"
            anchors { fill: parent; topMargin: 34 }
            visible: settingsPanel.visible || groupPanel.visible
            machine: settingsPanel.visible ? system.currentMachine : null
            groupShown: groupPanel.visible
            eqSelectorOpen: settingsPanel.currentTab === 5
            onMergeRequested: conflictMerge.open(machine)
        }

        // How a firmware update, a reset or a pairing ended, over the locks.
        ResultNotice {
            id: panelNotice
            objectName: "resultNotice"
            anchors.centerIn: panelLocks
        }
    }

    // The load progress animation over the workspace area.
    Item {
        id: progressOverlay
        property bool hidesWorkspace: true
        objectName: "progressOverlay"
        anchors { left: commandColumn.right; right: parent.right; top: parent.top; bottom: parent.bottom }
        visible: loadProgress.running
        Image {
            anchors.fill: parent
            visible: progressOverlay.hidesWorkspace
            source: "images/bg-page.jpg"
            fillMode: Image.Tile
            horizontalAlignment: Image.AlignLeft
            verticalAlignment: Image.AlignTop
        }
        CustomProgressBar {
            id: loadProgress
            objectName: "loadProgress"
            anchors.centerIn: parent
            width: Math.min(800, parent.width - 80)
            height: 20
            percentageVisible: false
        }
    }

    SessionTab {
        id: sessionTab
        objectName: "sessionTab"
        anchors { top: parent.top; bottom: parent.bottom }
        x: window.openPanel === "session" ? commandColumn.width : commandColumn.width - width
        visible: x > commandColumn.width - width
        onCloseRequested: window.closePanels()
        onSaveDialogRequested: window.openFileDialog(saveDialog)
        onOpenDialogRequested: window.openFileDialog(openDialog)
        onLoadFileRequested: window.loadSessionFile(filename)
        onRetrieveRequested: window.retrieveSession(8000)
        onSaveRequested: {
            window.runProgress(1000, false)
            window.saveSession(filename, "")
        }
        onProgressRequested: window.runProgress(durationMs, workspaceVisible)
        Behavior on x { NumberAnimation { duration: 200; easing.type: Easing.InOutBounce } }
    }

    NetworkTab {
        id: networkTab
        objectName: "networkTab"
        anchors { top: parent.top; bottom: parent.bottom }
        x: window.openPanel === "network" ? commandColumn.width : commandColumn.width - width
        visible: x > commandColumn.width - width
        onCloseRequested: window.closePanels()
        onProgressRequested: window.runProgress(durationMs, workspaceVisible)
        Behavior on x { NumberAnimation { duration: 200; easing.type: Easing.InOutBounce } }
    }

    PreferenceTab {
        id: preferenceTab
        objectName: "preferenceTab"
        anchors { top: parent.top; bottom: parent.bottom }
        x: window.openPanel === "preferences" ? commandColumn.width : commandColumn.width - width
        visible: x > commandColumn.width - width
        usesGrid: window.workspaceUsesGrid
        onGridToggled: window.workspaceUsesGrid = !window.workspaceUsesGrid
        onCloseRequested: window.closePanels()
        Behavior on x { NumberAnimation { duration: 200; easing.type: Easing.InOutBounce } }
    }

    WorkspaceTab {
        id: commandColumn
        objectName: "commandColumn"
        anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
        buttonHeight: window.height > 768 ? 100 : 50
        onAddMachineClicked: window.togglePanel("network")
        onSessionClicked: window.togglePanel("session")
        onLogoClicked: window.togglePanel("preferences")
        onClosePanels: window.closePanels()
    }

    // While a progress animation runs nothing else takes input, so no second
    // load, new session or delete can start inside it.
    MouseArea {
        objectName: "progressInputBlocker"
        anchors.fill: parent
        visible: window.progressRunning
        hoverEnabled: true
        acceptedButtons: Qt.AllButtons
        onWheel: wheel.accepted = true
    }

    PopupMessage {
        id: overlayNotice
        objectName: "overlayFailureNotice"
        anchors.centerIn: parent
        width: parent.width / 3
        height: parent.height / 3
        duration: 4000
        textFont: 32
        text: "The machine could not be added to session\nbecause the overlays were not flushed properly\n Please check your network connection and try again"
    }

    // Nothing else takes input while a question about a difference waits.
    MouseArea {
        objectName: "differenceQuestionBlocker"
        anchors.fill: parent
        z: 939
        visible: conflictMerge.visible && conflictMerge.asking
        hoverEnabled: true
        acceptedButtons: Qt.AllButtons
        onWheel: wheel.accepted = true
    }
    // The difference of a machine whose device differs from the session (or
    // from a configuration file about to be loaded), line by line.
    ConflictMergeView {
        id: conflictMerge
        objectName: "conflictMergeView"
        anchors.centerIn: parent
        width: Math.min(parent.width - 40, 900)
        height: Math.min(parent.height - 40, 620)
        z: 940
        // As a configuration load without a question goes on.
        onAnswered: {
            if (what === "file" && answer === "apply" && target) {
                if (system.currentMachine === target)
                    system.actionToggleMachineSelection(target)
                window.runProgress(12000, true)
            }
        }
    }

    SaveFailure {
        objectName: "saveFailure"
        anchors.fill: parent
        z: 950
        onFailed: window.saveFailed(filename)
    }

    // Nothing else takes input while the question waits.
    MouseArea {
        anchors.fill: parent
        z: 799
        visible: overwriteQuestion.visible
        hoverEnabled: true
        acceptedButtons: Qt.AllButtons
        onWheel: wheel.accepted = true
    }
    OverwriteQuestion {
        id: overwriteQuestion
        objectName: "overwriteQuestion"
        anchors.centerIn: parent
        z: 800
    }

    // How a factory reset ended: its machine is no longer selected by then.
    ResetOutcome { anchors.fill: parent; z: 900 }

    // A browser asking to join sees the PIN only here and in the preferences.
    WebPinNotice {
        anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 60 }
        z: 1001
    }

    // Above the conflict cover: it names who asked.
    NetworkNotice {
        anchors { horizontalCenter: parent.horizontalCenter; top: parent.top; topMargin: 60 }
        z: 1001
    }

    // Another instance controls the same network.
    Rectangle {
        id: conflictCover
        objectName: "conflictCover"
        anchors.fill: parent
        z: 1000
        visible: system && system.networkConflictDetected
        color: Qt.rgba(0, 0, 0, 0.8)

        MouseArea { anchors.fill: parent; hoverEnabled: true; onWheel: wheel.accepted = true }

        Column {
            anchors.centerIn: parent
            spacing: 14
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "More than one application is in use on this network"
                color: "white"
                font { family: Style.fontFamily; pixelSize: 22; bold: true }
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                horizontalAlignment: Text.AlignHCenter
                text: "It is not possible to use more than one application to control the machines on the network,\n"
                      + "therefore, you can either work offline, close the other applications,\n"
                      + "or switch all other applications to offline-mode"
                color: Qt.darker("white", 1.25)
                font { family: Style.fontFamily; pixelSize: 15 }
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 30
                Rectangle {
                    objectName: "workOfflineButton"
                    width: 150; height: 50
                    color: offlineArea.containsMouse ? "#222" : "black"
                    border.color: "white"
                    Text {
                        anchors.centerIn: parent
                        text: "Work offline"
                        color: "white"
                        font { family: Style.fontFamily; pixelSize: 14 }
                    }
                    MouseArea {
                        id: offlineArea
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: system.actionSetNetworkEnabled(false)
                    }
                    HoverTip { area: offlineArea; text: "Switch this application offline" }
                }
                Rectangle {
                    objectName: "othersOfflineButton"
                    width: 150; height: 50
                    color: othersArea.containsMouse ? "#222" : "black"
                    border.color: "white"
                    Text {
                        anchors.centerIn: parent
                        textFormat: Text.RichText
                        text: "Switch <b>others</b> offline"
                        color: "white"
                        font { family: Style.fontFamily; pixelSize: 14 }
                    }
                    MouseArea {
                        id: othersArea
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: system.actionRequestOfflineOthers()
                    }
                    HoverTip { area: othersArea; text: "Ask the other instances to go offline" }
                }
            }
        }
    }

    Shortcuts { sessionPanel: sessionTab; commandColumn: commandColumn }

    FileDialog {
        id: saveDialog
        title: "Please choose a file to save current session"
        selectExisting: false
        nameFilters: DEBUG ? ["*.crd", "*.json"] : ["*.crd"]
        onAccepted: {
            window.rememberFolder(fileUrl)
            window.acceptSaveDialog(fileUrl)
        }
        onRejected: window.cancelSaveDialog()
    }

    FileDialog {
        id: openDialog
        title: "Please choose a file"
        selectExisting: true
        nameFilters: DEBUG ? ["*.crd", "*.json"] : ["*.crd"]
        onAccepted: {
            window.rememberFolder(fileUrl)
            window.acceptOpenDialog(fileUrl)
        }
        onRejected: console.debug("Canceled")
    }

    MessageDialog {
        id: closeQuestion
        title: "Vossa Cardela"
        text: "    You are about to close Vossa Cardela\n  Would you like to save the current session ?"
        standardButtons: StandardButton.Save | StandardButton.Discard | StandardButton.Cancel
        onAccepted: {
            sessionTab.setRequest(false, false, false)
            window.openFileDialog(saveDialog)
        }
        onDiscard: window.finalClose()
        onRejected: {
            window.isClosing = false
            // Cancel also takes back a close that a waiting save was to make.
            if (window.afterSave === "close")
                window.afterSave = ""
        }
    }
}
