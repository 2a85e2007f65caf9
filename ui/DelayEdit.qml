import QtQuick 2.7
import "clamp.js" as Clamp
import "unit_converter.js" as Units

// A delay field in milliseconds, or in metres when the session shows delays so.
NumberEdit {
    id: delayField

    readonly property bool inMeters: typeof system !== "undefined" && system && system.delayUnit === "meters"

    function linkVirtual() {
        var m = typeof system !== "undefined" && system ? system.currentMachine : null
        if (m && m.connectionStatus === 0 && typeof m.actionLinkParametersforVirtualMachine === "function")
            m.actionLinkParametersforVirtualMachine()
    }

    width: 80
    framed: true
    clamp: Clamp.delay
    converter: inMeters ? Units.ms_to_meter : null
    backConverter: inMeters ? Units.meter_to_ms : null
    suffix: inMeters ? "m" : "ms"
    onWritten: linkVirtual()
    onFocusMoved: linkVirtual()
}
