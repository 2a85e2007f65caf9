import QtQuick 2.7
import "style.js" as Style

// Who else wants the network: another instance asked this one to work
// offline, or another instance on this computer holds the network. While the
// network is off for that reason, the user can turn it on (and take over).
Rectangle {
    id: notice

    readonly property string requester: system ? system.offlineRequestedBy : ""
    readonly property bool localConflict: system ? system.localInstanceConflict : false
    readonly property bool networkOn: system ? system.networkEnabled : true

    objectName: "networkNotice"
    visible: requester !== "" || (localConflict && !networkOn)
    width: row.implicitWidth + 30
    height: 40
    color: "black"
    border.color: Style.blueVossa

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 16
        Text {
            objectName: "networkNoticeText"
            anchors.verticalCenter: parent.verticalCenter
            text: {
                if (notice.localConflict && !notice.networkOn)
                    return "Another instance of the application on this computer controls the network: this one is offline"
                if (!notice.networkOn)
                    return "The application at " + notice.requester + " asked this one to work offline"
                return "The application at " + notice.requester + " asks this one to work offline"
            }
            color: "white"
            font { family: Style.fontFamily; pixelSize: 14 }
        }
        Rectangle {
            objectName: "networkNoticeOnButton"
            visible: !notice.networkOn
            anchors.verticalCenter: parent.verticalCenter
            width: onLabel.implicitWidth + 20
            height: 26
            color: onArea.containsMouse ? "#222" : "black"
            border.color: "white"
            Text {
                id: onLabel
                anchors.centerIn: parent
                text: notice.localConflict ? "Take over the network" : "Turn the network on"
                color: "white"
                font { family: Style.fontFamily; pixelSize: 13 }
            }
            MouseArea {
                id: onArea
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: system.actionSetNetworkEnabled(true)
            }
        }
    }
}
