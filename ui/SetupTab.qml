import QtQuick 2.7
import QtQuick.Controls 2.2
import QtQuick.Dialogs 1.2
import "style.js" as Style
import "folders.js" as Folders

// SETUP: name, model (virtual machines), firmware, address, factory reset,
// sleep/wake, pairing, and the machine configuration files.
Item {
    id: view

    property var machine: null
    readonly property bool isVirtual: machine !== null && machine.connectionStatus === 0
    readonly property bool isConnected: machine !== null && machine.connectionStatus === 1
    readonly property bool isAmplifier: machine !== null && !Style.isProcessorModel(machine.model)
    property string openQuestion: ""     // "", "firmware", "power"
    property bool resetMaskOpen: false
    property var chosenOrphan: null
    property string powerLabel: machine && machine.powerOn ? "Sleep" : "Wake up"

    signal closePopups()

    function closeAll() {
        closePopups()
        if (typeof window !== "undefined" && window.closePanels)
            window.closePanels()
        view.forceActiveFocus()
    }
    function embeddedVersion() {
        var settings = view.parent ? view.parent.parent : null
        if (settings && settings.embeddedFirmwareVersion)
            return settings.embeddedFirmwareVersion(machine.model)
        return 0
    }
    function localPath(url) {
        var u = String(url)
        if (typeof system.translateFileUrl === "function")
            return system.translateFileUrl(u)
        return decodeURIComponent(u.replace(/^file:\/\//, ""))
    }
    function runProgress(ms) {
        if (typeof window !== "undefined" && window.runProgress)
            window.runProgress(ms, true)
    }
    function resetRequested(bank) {
        if (typeof machine.actionResetToDefault !== "function") {
            console.warn("factory reset is not available in this build")
            return
        }
        machine.actionResetToDefault(bank)
        if (bank === "") {
            system.actionToggleMachineSelection(machine)
            runProgress(10000)
        }
    }
    // Asked by SLEEP ALL too: relabel at once, before the device answers.
    function relabelPower() {
        powerLabel = machine.powerOn ? "Wake up" : "Sleep"
    }

    MouseArea { anchors.fill: parent; onPressed: view.closeAll() }

    SetupGroupBox {
        id: generalBox
        objectName: "generalSetupBox"
        x: 102; y: 20
        title: "General setup"
        Grid {
            columns: 2
            columnSpacing: 10
            rowSpacing: 12
            verticalItemAlignment: Grid.AlignVCenter

            Text { text: "Name: "; color: "white"; font.pixelSize: 13 }
            NameEdit {
                objectName: "machineNameEdit"
                width: 150; height: 25
                fontSize: 13
                text: view.machine ? view.machine.name : ""
                onEditingFinished: view.machine.actionSetName(text)
            }

            Text { text: "Machine type: "; color: "white"; font.pixelSize: 13 }
            Item {
                width: 150; height: 25
                z: 10
                CustomComboBox {
                    id: modelCombo
                    objectName: "machineModelCombo"
                    anchors.fill: parent
                    list: ["Pelion", "PelionF", "ArcoS", "ArcoL", "ArcoSF", "ArcoLF"]
                    currentValue: view.machine ? view.machine.model : ""
                    entryHeight: 25
                    listHeight: 6 * 29
                    onClosingAllComboBoxes: view.closePopups()
                    Connections { target: view; function onClosePopups() { modelCombo.close() } }
                    onValueSelected: {
                        console.debug("requested model change to " + entry)
                        view.machine.actionSetModel(entry)
                    }
                }
                MouseArea { anchors.fill: parent; visible: !view.isVirtual }
            }

            Text { visible: !view.isVirtual; text: "Firmware: "; color: "white"; font.pixelSize: 13 }
            Row {
                visible: !view.isVirtual
                spacing: 10
                readonly property bool upToDate: view.machine !== null
                                                 && Math.round(view.machine.firmwareVersion) === Math.round(view.embeddedVersion() * 1000)
                Text {
                    objectName: "firmwareVersionText"
                    anchors.verticalCenter: parent.verticalCenter
                    text: view.machine ? view.machine.firmwareVersion / 1000 : ""
                    color: "white"; font.pixelSize: 13
                }
                Text {
                    objectName: "firmwareUpToDate"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: view.isConnected && parent.upToDate
                    text: "up to date!"
                    color: "white"; font.pixelSize: 11
                }
                Checkable {
                    objectName: "firmwareUpdateButton"
                    visible: view.isConnected && !parent.upToDate
                    width: 90; height: 30
                    name: "Update"
                    onClickEvent: { view.resetMaskOpen = false; view.openQuestion = "firmware" }
                }
            }

            Text { visible: !view.isVirtual; text: "IP address: "; color: "white"; font.pixelSize: 13 }
            Text {
                objectName: "ipAddressText"
                visible: !view.isVirtual
                text: view.machine ? view.machine.ipAddress : ""
                color: "white"; font.pixelSize: 13
            }
        }
    }

    Column {
        x: generalBox.x
        y: generalBox.y + generalBox.height + 15
        width: 210
        spacing: 10
        Checkable {
            objectName: "resetButton"
            visible: !view.isVirtual
            width: 210; height: 40
            name: "Reset machine to factory default"
            fontSize: 12
            onClickEvent: { view.openQuestion = ""; view.resetMaskOpen = true }
        }
        Item {
            visible: view.isAmplifier && !view.isVirtual
            width: 210; height: 40
            Checkable {
                objectName: "powerButton"
                anchors.fill: parent
                name: view.powerLabel
                onClickEvent: { view.resetMaskOpen = false; view.openQuestion = "power" }
            }
            ConfirmBlock {
                objectName: "powerQuestion"
                anchors { left: parent.left; bottom: parent.bottom }
                width: 260; height: 110
                z: 20
                visible: view.openQuestion === "power"
                text: "You are about to Sleep/Wake this machine.\n Are you sure you want to proceed?"
                onYes: {
                    view.openQuestion = ""
                    view.machine.actionSetPower(!view.machine.powerOn)
                    view.relabelPower()
                }
                onNo: view.openQuestion = ""
            }
        }
        ConfirmBlock {
            objectName: "firmwareQuestion"
            width: 210; height: 130
            visible: view.openQuestion === "firmware"
            text: "You are about to\nstart the firmware update.\nThis will render the machine\ninoperable for a few minutes\nDo you want to continue?"
            onYes: {
                view.openQuestion = ""
                view.machine.actionUpdateFirmware()
            }
            onNo: view.openQuestion = ""
        }
    }

    SetupGroupBox {
        id: pairingBox
        objectName: "pairingBox"
        x: Math.max(generalBox.x + generalBox.width, 400) + 50; y: 20
        title: "Pairing"
        Column {
            spacing: 10
            width: 260
            Text {
                visible: view.isVirtual
                text: "Virtual machine is NOT PAIRED\nPlease choose a pairing below"
                color: "white"; font.pixelSize: 13
            }
            Text {
                objectName: "noOrphansText"
                visible: view.isVirtual && system.orphans.length === 0
                text: "no unused machines\non network"
                color: "grey"; font { pixelSize: 13; italic: true }
            }
            ListView {
                id: orphanList
                objectName: "orphanPairingList"
                visible: view.isVirtual && system.orphans.length > 0
                width: 260; height: Math.min(contentHeight, 150)
                clip: true
                spacing: 4
                model: view.isVirtual ? system.orphanModel : 0
                ScrollBar.vertical: ScrollBar {}
                delegate: Item {
                    readonly property bool compatible: modelData.model === view.machine.model
                    width: 240; height: widget.height
                    MachineWidget {
                        id: widget
                        objectName: "pairingOrphan_" + modelData.name
                        machine: modelData
                        showsBottomRow: false
                        border { width: view.chosenOrphan === modelData ? 3 : 1; color: view.chosenOrphan === modelData ? Style.blueVossa : "white" }
                    }
                    Rectangle {
                        anchors.fill: parent
                        visible: !parent.compatible
                        color: Style.machine.disabledMachineColor
                        opacity: 0.6
                    }
                    Image {
                        anchors.centerIn: parent
                        visible: !parent.compatible
                        height: parent.height - 6; width: height
                        fillMode: Image.PreserveAspectFit
                        source: "images/forbidden.png"
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: {
                            if (!parent.compatible) {
                                incompatibleNotice.start()
                                return
                            }
                            if (view.chosenOrphan === modelData) {
                                view.chosenOrphan = null
                                return
                            }
                            modelData.actionLocate()
                            view.chosenOrphan = modelData
                        }
                    }
                }
            }
            PopupMessage {
                id: incompatibleNotice
                objectName: "incompatibleNotice"
                width: 260; height: 30
                text: "incompatible type"
            }
            Checkable {
                objectName: "pairButton"
                visible: view.isVirtual
                width: 140; height: 40
                name: "Pair to\nselected machine"
                enabled: view.chosenOrphan !== null && typeof system.actionPairVirtualMachineToOrphan === "function"
                opacity: enabled ? 1 : 0.4
                onClickEvent: {
                    console.debug("Pairing " + view.machine.name + "to " + view.chosenOrphan.name)
                    system.actionPairVirtualMachineToOrphan(view.machine, view.chosenOrphan)
                    view.chosenOrphan = null
                }
            }
            Text {
                visible: !view.isVirtual
                text: "This machine is <b>PAIRED</b>"
                textFormat: Text.StyledText
                color: "white"; font.pixelSize: 13
            }
            Checkable {
                objectName: "unpairButton"
                visible: !view.isVirtual
                width: 250; height: 40
                name: "Unpair"
                enabled: typeof system.actionUnpairMachine === "function"
                opacity: enabled ? 1 : 0.4
                onClickEvent: system.actionUnpairMachine(view.machine)
            }
        }
    }

    SetupGroupBox {
        objectName: "saveLoadBox"
        x: pairingBox.x
        y: pairingBox.y + pairingBox.height + 20
        title: "Save/Load"
        Column {
            spacing: 10
            Text { text: "Manage your machine configuration"; color: "white"; font.pixelSize: 13 }
            Checkable {
                objectName: "saveConfigButton"
                width: 250; height: 40
                name: "Save to file"
                onClickEvent: Folders.open(saveDialog)
            }
            Checkable {
                objectName: "loadConfigButton"
                width: 250; height: 40
                name: "Load from file"
                onClickEvent: Folders.open(loadDialog)
            }
        }
    }

    HealthReadings {
        x: pairingBox.x + pairingBox.width + 50; y: 20
        machine: view.machine
    }

    PopupMessage {
        id: wrongModelNotice
        objectName: "wrongModelNotice"
        anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter }
        height: 80
        textFont: 18
        text: "Can't load Machine Config\nThe file you chose was created for an other Machine Model"
    }

    ResetToDefaultMask {
        objectName: "resetMask"
        anchors.fill: parent
        anchors.leftMargin: -18
        machine: view.machine
        visible: view.resetMaskOpen
        onVisibleChanged: if (visible) chosenBank = ""
        onResetRequested: view.resetRequested(bank)
        onClosed: view.resetMaskOpen = false
    }

    FileDialog {
        id: saveDialog
        title: "Please choose a file to save machine config"
        selectExisting: false
        nameFilters: DEBUG ? ["*.crdmc", "*.json"] : ["*.crdmc"]
        onAccepted: {
            console.debug("You chose to save machine config to: " + fileUrl)
            Folders.remember(fileUrl)
            view.machine.actionSaveMachineConfigToFile(view.localPath(fileUrl))
        }
        onRejected: console.debug("Canceled")
    }
    FileDialog {
        id: loadDialog
        title: "Please choose a file to load machine config from"
        selectExisting: true
        nameFilters: DEBUG ? ["*.crdmc", "*.json"] : ["*.crdmc"]
        onAccepted: {
            Folders.remember(fileUrl)
            var path = view.localPath(fileUrl)
            var m = view.machine
            if (m.isFileCompatibleWithMachineModel(path)) {
                // A connected device is shown the file's difference first.
                if (system.actionAskBeforeConfigLoad(m, path))
                    return
                m.actionLoadMachineConfigFromFile(path)
                system.actionToggleMachineSelection(m)
                view.runProgress(12000)
            } else {
                wrongModelNotice.start()
            }
        }
        onRejected: console.debug("Canceled")
    }
}
