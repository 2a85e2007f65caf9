import QtQuick 2.7
import QtQml 2.2

// Tells how a factory reset of a session machine ended. The set-up view
// deselects the machine when the reset starts, so the outcome is shown on the
// window, not in the settings panel. A failed check that is followed by
// another attempt is not an outcome yet: only a check that stays done counts.
Item {
    id: outcome

    function report(machine) {
        if (!machine.isDoneReseting)
            return
        Qt.callLater(function () {
            if (!machine || !machine.isDoneReseting)
                return
            if (machine.hasIncompleteReset)
                notice.show("Factory reset of " + machine.name + " FAILED\n"
                            + "The machine does not hold its factory defaults\nSee the log for details", true)
            else
                notice.show("Factory reset of " + machine.name + " completed", false)
        })
    }

    Instantiator {
        model: system ? system.machineModel : null
        delegate: Connections {
            target: modelData
            ignoreUnknownSignals: true
            function onIsDoneResetingChanged() { outcome.report(modelData) }
        }
    }

    ResultNotice {
        id: notice
        objectName: "resetNotice"
        anchors.centerIn: parent
    }
}
