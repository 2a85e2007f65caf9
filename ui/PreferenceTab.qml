import QtQuick 2.7
import "style.js" as Style

// The preferences panel: delay unit, workspace grid, version.
SidePanel {
    id: panel

    property bool usesGrid: false

    signal gridToggled()

    Column {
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
