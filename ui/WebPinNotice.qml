import QtQuick 2.7
import "style.js" as Style

// A browser asks to join the remote: the PIN to type on it, shown over
// whatever view is open, until the browser pairs, the PIN expires or the
// user refuses it.
Rectangle {
    id: notice

    readonly property var remote: typeof webRemote !== "undefined" ? webRemote : null

    objectName: "webPinNotice"
    visible: remote !== null && remote.pendingPin !== ""
    width: row.implicitWidth + 30
    height: 56
    color: "black"
    border.color: "#ffd24d"

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 16
        Text {
            objectName: "webPinNoticeText"
            anchors.verticalCenter: parent.verticalCenter
            text: notice.remote ? "The browser \"" + notice.remote.pendingClient + "\" asks to join the remote. PIN:" : ""
            color: "white"
            font { family: Style.fontFamily; pixelSize: 14 }
        }
        Text {
            objectName: "webPinNoticePin"
            anchors.verticalCenter: parent.verticalCenter
            text: notice.remote ? notice.remote.pendingPin : ""
            color: "#ffd24d"
            font { family: Style.fontFamily; pixelSize: 28; bold: true; letterSpacing: 4 }
        }
        MenuButton {
            objectName: "webPinNoticeRefuseButton"
            anchors.verticalCenter: parent.verticalCenter
            width: 90
            height: 30
            text: "Refuse"
            onButtonClick: notice.remote.actionRefusePairing()
        }
    }
}
