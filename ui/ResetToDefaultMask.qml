import QtQuick 2.7
import QtQuick.Controls 2.2
import "style.js" as Style

// Covers the set-up view with the factory reset question: which preset bank
// to load (only "do not reset the bank" is available), RESET or CANCEL.
Rectangle {
    id: mask

    property var machine: null
    property string chosenBank: ""
    readonly property string bankVersion: machine && machine.model === "Pelion" ? "v2.42" : "v1.42"

    signal resetRequested(string bank)
    signal closed()

    color: "black"
    MouseArea { anchors.fill: parent; hoverEnabled: true }

    Column {
        anchors { top: parent.top; topMargin: 20; horizontalCenter: parent.horizontalCenter }
        spacing: 12
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            horizontalAlignment: Text.AlignHCenter
            text: "YOU ARE ABOUT TO RESET THIS MACHINE TO ITS FACTORY DEFAULT PARAMETERS\n\nPLEASE CHOOSE ONE OF THE OPTIONS BELOW"
            color: "white"
            font { family: Style.fontFamily; pixelSize: 18 }
        }
        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 2
            Repeater {
                model: [{ label: "DO NOT RESET INTERNAL PRESET BANK", bank: "" },
                        { label: "LOAD STANDARD PRESET BANK " + mask.bankVersion, bank: "STANDARD" },
                        { label: "LOAD INSTALL PRESET BANK " + mask.bankVersion, bank: "INSTALL" },
                        { label: "LOAD TOURING PRESET BANK " + mask.bankVersion, bank: "TOURING" }]
                delegate: Item {
                    width: 460; height: 40
                    RadioButton {
                        id: radio
                        objectName: "resetOption_" + (modelData.bank === "" ? "NONE" : modelData.bank)
                        anchors.verticalCenter: parent.verticalCenter
                        enabled: modelData.bank === ""
                        checked: mask.chosenBank === modelData.bank
                        onClicked: mask.chosenBank = modelData.bank
                        // The style places the circle left of a text it knows of
                        // (without one it centres the circle over the label).
                        text: modelData.label
                        spacing: 8
                        contentItem: Text {
                            leftPadding: radio.indicator.width + radio.spacing
                            verticalAlignment: Text.AlignVCenter
                            text: radio.text
                            color: radio.enabled ? "white" : "grey"
                            font { family: Style.fontFamily; pixelSize: 14 }
                        }
                    }
                    Rectangle {
                        anchors.fill: parent
                        visible: modelData.bank !== ""
                        color: Qt.rgba(0.25, 0.25, 0.25, 0.5)
                        Text {
                            anchors.centerIn: parent
                            text: "UNAVAILABLE"
                            color: "white"
                            font { family: Style.fontFamily; pixelSize: 38; italic: true }
                        }
                        MouseArea { anchors.fill: parent }
                    }
                }
            }
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 30
            Checkable {
                objectName: "resetConfirm"
                width: 250; height: 40
                name: "RESET"
                bold: true
                onClickEvent: { mask.resetRequested(mask.chosenBank); mask.closed() }
            }
            Checkable {
                objectName: "resetCancel"
                width: 250; height: 40
                name: "CANCEL"
                onClickEvent: mask.closed()
            }
        }
    }
}
