import QtQuick 2.7
import "style.js" as Style

// The browser remote in the preferences panel: on/off, read-only, port,
// bind address and allowed peers, the page's address (also as a QR code), the PIN while a
// browser asks to join, and the paired browsers with their revocation.
SetupGroupBox {
    id: section

    property var remote: null

    objectName: "webRemoteSection"
    title: "Browser remote"
    visible: remote !== null

    Column {
        width: parent.width
        spacing: 8
        PreferenceItem {
            objectName: "webEnabledSwitch"
            width: parent.width
            label: "Web server:"
            checked: section.remote !== null && section.remote.enabled
            onToggled: section.remote.actionSetEnabled(!section.remote.enabled)
        }
        PreferenceItem {
            objectName: "webReadOnlySwitch"
            width: parent.width
            label: "Read-only:"
            offCaption: "writes"
            onCaption: "reads only"
            checked: section.remote !== null && section.remote.readOnly
            onToggled: section.remote.actionSetReadOnly(!section.remote.readOnly)
        }
        Repeater {
            // One editable line per text setting; a refused value leaves the field as it was.
            model: [
                { name: "webPortField", label: "Port:", key: "port", length: 5 },
                { name: "webBindField", label: "Bind address:", key: "bindAddress", length: 15 },
                { name: "webPeersField", label: "Allowed peers:", key: "allowedPeers", length: 200 }
            ]
            Item {
                width: parent.width
                height: 22
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: modelData.label
                    color: "white"
                    font { family: Style.fontFamily; pixelSize: 12 }
                }
                NameEdit {
                    objectName: modelData.name
                    anchors.right: parent.right
                    width: parent.width * 0.55
                    maximumLength: modelData.length
                    text: section.remote ? String(section.remote[modelData.key]) : ""
                    onEditingFinished: {
                        if (modelData.key === "port")
                            section.remote.actionSetPort(parseInt(text, 10))
                        else if (modelData.key === "bindAddress")
                            section.remote.actionSetBindAddress(text)
                        else
                            section.remote.actionSetAllowedPeers(text)
                    }
                }
            }
        }
        Text {
            objectName: "webStatusText"
            width: parent.width
            wrapMode: Text.Wrap
            text: section.remote ? section.remote.status
                                   + (section.remote.pageAddress !== "" ? "\nPage: " + section.remote.pageAddress : "")
                                 : ""
            color: "white"
            font { family: Style.fontFamily; pixelSize: 11; italic: true }
        }
        Rectangle {
            // The page's address for a tablet's camera, on a white quiet zone.
            id: qrBox
            objectName: "webQrCode"
            readonly property int modules: section.remote ? section.remote.qrSize : 0
            readonly property int cell: modules > 0 ? Math.max(2, Math.floor(120 / modules)) : 0
            visible: modules > 0
            width: (modules + 8) * cell
            height: width
            color: "white"
            Grid {
                x: 4 * qrBox.cell
                y: 4 * qrBox.cell
                columns: Math.max(1, qrBox.modules)
                Repeater {
                    model: section.remote ? section.remote.qrModules : []
                    Rectangle {
                        width: qrBox.cell
                        height: qrBox.cell
                        color: modelData ? "black" : "white"
                    }
                }
            }
        }
        Column {
            width: parent.width
            spacing: 4
            visible: section.remote !== null && section.remote.pendingPin !== ""
            Text {
                width: parent.width
                wrapMode: Text.Wrap
                text: section.remote ? "\"" + section.remote.pendingClient + "\" asks to join. PIN:" : ""
                color: "white"
                font { family: Style.fontFamily; pixelSize: 12 }
            }
            Text {
                objectName: "webPinText"
                text: section.remote ? section.remote.pendingPin : ""
                color: "#ffd24d"
                font { family: Style.fontFamily; pixelSize: 28; bold: true; letterSpacing: 4 }
            }
            MenuButton {
                objectName: "webCancelPairingButton"
                width: 100
                height: 30
                text: "Refuse"
                onButtonClick: section.remote.actionCancelPairing()
            }
        }
        Text {
            text: "Paired browsers:"
            color: "white"
            font { family: Style.fontFamily; pixelSize: 12 }
        }
        Repeater {
            model: section.remote ? section.remote.clients : []
            Item {
                width: parent.width
                height: 24
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 70
                    elide: Text.ElideRight
                    text: modelData
                    color: "white"
                    font { family: Style.fontFamily; pixelSize: 11 }
                }
                MenuButton {
                    objectName: "webRevokeButton" + index
                    anchors.right: parent.right
                    width: 64
                    height: 22
                    text: "Revoke"
                    onButtonClick: section.remote.actionRevoke(index)
                }
            }
        }
        Text {
            visible: section.remote !== null && section.remote.clients.length === 0
            text: "none"
            color: "white"
            font { family: Style.fontFamily; pixelSize: 11 }
        }
    }
}
