import QtQuick 2.7
import QtQuick.Controls 2.3
import "style.js" as Style

// The preferences panel: delay unit, workspace grid, the show recorder, remote controls, version.
SidePanel {
    id: panel

    property bool usesGrid: false
    // The OSC remote control, when the application publishes one.
    property var remote: typeof oscRemote !== "undefined" ? oscRemote : null
    // The interface size preference, when the application publishes one.
    property var scale: typeof interfaceScale !== "undefined" ? interfaceScale : null
    // The show recorder, when the application publishes one.
    property var recorder: typeof showRecorder !== "undefined" ? showRecorder : null

    signal gridToggled()

    // Both remote controls together are taller than a small window: the panel scrolls.
    Flickable {
        objectName: "preferenceFlickable"
        anchors.fill: parent
        contentHeight: preferenceColumn.height + 20
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: preferenceColumn
            x: 10
            width: parent.width - 20
            spacing: 25

            SetupGroupBox {
                title: "PREFERENCES"
                width: parent.width
                Column {
                    width: parent.width
                    spacing: 12
                    PreferenceItem {
                        objectName: "delayUnitSwitch"
                        width: parent.width
                        label: "Delay unit:"
                        offCaption: "milliseconds"
                        onCaption: "meters"
                        checked: system !== null && system.delayUnit === "meters"
                        onToggled: system.actionSetDelayUnit(system.delayUnit === "meters" ? "milliseconds" : "meters")
                    }
                    PreferenceItem {
                        objectName: "gridSwitch"
                        width: parent.width
                        label: "Grid:"
                        checked: panel.usesGrid
                        onToggled: panel.gridToggled()
                    }
                }
                // The size of the whole window, from the next start.
                Column {
                    width: parent.width
                    spacing: 4
                    visible: panel.scale !== null
                    Text {
                        text: "Interface size:" + (panel.scale !== null && panel.scale.chosenPercent !== panel.scale.percent
                                                   ? " (after a restart)" : "")
                        color: "white"
                        font { family: Style.fontFamily; pixelSize: 12 }
                    }
                    Row {
                        spacing: 4
                        Repeater {
                            model: panel.scale !== null ? panel.scale.choices : []
                            delegate: MenuButton {
                                objectName: "interfaceScale" + modelData
                                width: 52
                                height: 26
                                fontSize: 11
                                text: modelData + " %"
                                bold: panel.scale.chosenPercent === modelData
                                onButtonClick: panel.scale.actionChoose(modelData)
                            }
                        }
                    }
                }
            }

            // The show recorder: on or off, and how many days of shows it keeps.
            SetupGroupBox {
                objectName: "recorderSection"
                title: "Show recorder"
                width: parent.width
                visible: panel.recorder !== null
                Column {
                    width: parent.width
                    spacing: 8
                    PreferenceItem {
                        objectName: "recorderSwitch"
                        width: parent.width
                        label: "Recording:"
                        checked: panel.recorder !== null && panel.recorder.recording
                        onToggled: panel.recorder.actionSetRecording(!panel.recorder.recording)
                    }
                    Item {
                        width: parent.width
                        height: 22
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Keep (days):"
                            color: "white"
                            font { family: Style.fontFamily; pixelSize: 12 }
                        }
                        NameEdit {
                            objectName: "recorderRetentionField"
                            anchors.right: parent.right
                            width: parent.width * 0.55
                            maximumLength: 3
                            text: panel.recorder ? String(panel.recorder.retentionDays) : ""
                            // The field then shows what holds (a value out of bounds is bounded).
                            onEditingFinished: {
                                var days = parseInt(text, 10)
                                if (!isNaN(days))
                                    panel.recorder.actionSetRetentionDays(days)
                            }
                        }
                        HoverTip {
                            text: "Shows older than this are deleted from the record ("
                                          + (panel.recorder ? panel.recorder.minRetentionDays + " to " + panel.recorder.maxRetentionDays : "")
                                          + " days)"
                        }
                    }
                }
            }

            SetupGroupBox {
                objectName: "remoteControlSection"
                title: "Remote control"
                width: parent.width
                visible: panel.remote !== null
                Column {
                    width: parent.width
                    spacing: 8
                    PreferenceItem {
                        objectName: "oscEnabledSwitch"
                        width: parent.width
                        label: "OSC server:"
                        checked: panel.remote !== null && panel.remote.enabled
                        onToggled: panel.remote.actionSetEnabled(!panel.remote.enabled)
                    }
                    PreferenceItem {
                        objectName: "oscReadOnlySwitch"
                        width: parent.width
                        label: "Read-only:"
                        offCaption: "writes"
                        onCaption: "reads only"
                        checked: panel.remote !== null && panel.remote.readOnly
                        onToggled: panel.remote.actionSetReadOnly(!panel.remote.readOnly)
                    }
                    Repeater {
                        // One editable line per text setting; a refused value leaves the field as it was.
                        model: [
                            { name: "oscPortField", label: "Port:", key: "port", length: 5 },
                            { name: "oscBindField", label: "Bind address:", key: "bindAddress", length: 15 },
                            { name: "oscPeersField", label: "Allowed peers:", key: "allowedPeers", length: 200 }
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
                                text: panel.remote ? String(panel.remote[modelData.key]) : ""
                                onEditingFinished: {
                                    if (modelData.key === "port")
                                        panel.remote.actionSetPort(parseInt(text, 10))
                                    else if (modelData.key === "bindAddress")
                                        panel.remote.actionSetBindAddress(text)
                                    else
                                        panel.remote.actionSetAllowedPeers(text)
                                }
                            }
                        }
                    }
                    Text {
                        objectName: "oscStatusText"
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: panel.remote ? panel.remote.status : ""
                        color: "white"
                        font { family: Style.fontFamily; pixelSize: 11; italic: true }
                    }
                    Text {
                        text: "Subscribers:"
                        color: "white"
                        font { family: Style.fontFamily; pixelSize: 12 }
                    }
                    Text {
                        objectName: "oscSubscribersText"
                        width: parent.width
                        wrapMode: Text.WrapAnywhere
                        text: panel.remote && panel.remote.subscribers.length > 0 ? panel.remote.subscribers.join("\n")
                                                                                  : "none"
                        color: "white"
                        font { family: Style.fontFamily; pixelSize: 11 }
                    }
                }
            }

            WebRemoteSection {
                width: parent.width
                remote: typeof webRemote !== "undefined" ? webRemote : null
            }

            SetupGroupBox {
                title: "INFOS"
                width: parent.width
                Row {
                    width: parent.width
                    Text {
                        width: parent.width / 2
                        text: "App Version"
                        color: "white"
                        font { family: Style.fontFamily; pixelSize: 12 }
                    }
                    Text {
                        objectName: "appVersionText"
                        width: parent.width / 2
                        horizontalAlignment: Text.AlignRight
                        text: system ? "v " + system.appVersion + "." + system.appSubVersion : ""
                        color: "white"
                        font { family: Style.fontFamily; pixelSize: 12 }
                    }
                }
            }
        }
    }
}
