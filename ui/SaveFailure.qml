import QtQuick 2.7

// Tells that a file the user saved was not written and why (the old file
// stays as it was). It covers the window until OK is pressed, so a failed
// save is never missed.
Item {
    id: failure

    readonly property bool shown: notice.visible
    // Every failed save, for the window's own bookkeeping of a session save.
    signal failed(string filename, string reason)

    function show(filename, reason) {
        notice.show("The file could not be saved:\n" + filename + "\n" + (reason !== "" ? reason : "unknown error")
                    + "\nThe file on disk is unchanged", true)
    }

    Connections {
        target: system
        ignoreUnknownSignals: true
        function onSaveFailed(filename, reason) {
            failure.show(filename, reason)
            failure.failed(filename, reason)
        }
    }

    Rectangle {
        anchors.fill: parent
        visible: notice.visible
        color: Qt.rgba(0, 0, 0, 0.6)
        MouseArea { anchors.fill: parent; hoverEnabled: true; acceptedButtons: Qt.AllButtons; onWheel: wheel.accepted = true }
    }

    ResultNotice {
        id: notice
        objectName: "saveFailureNotice"
        anchors.centerIn: parent
    }
}
