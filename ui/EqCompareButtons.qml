import QtQuick 2.7

// The A/B compare of the selected channel's equaliser: "Set A" stores the EQ
// as it stands, the other button flips the channel between A and B (each
// flip one step of the undo history). Nothing acts in the monitoring view.
Row {
    id: ab

    readonly property var compare: typeof system !== "undefined" && system ? system.eqCompare : null
    readonly property bool active: !!compare && system.workspaceViewId !== 2 && compare.canStore

    spacing: 6

    Checkable {
        objectName: "eqStoreAButton"
        width: 42; height: 30
        fontSize: 11
        name: "Set A"
        opacity: ab.active ? 1 : 0.4
        onClickEvent: if (ab.active) ab.compare.actionStoreA()
        toolTipText: "Store this EQ as A for the compare" + (ab.active && ab.compare.hasA ? " (replaces the A of "
                      + ab.compare.channelLabel + ")" : "")
    }
    Checkable {
        objectName: "eqFlipButton"
        width: 42; height: 30
        fontSize: 11
        name: ab.compare && ab.compare.hasA ? ab.compare.side : "A/B"
        checked: !!ab.compare && ab.compare.side === "A"
        opacity: ab.active && ab.compare.hasA ? 1 : 0.4
        onClickEvent: if (ab.active && ab.compare.hasA) ab.compare.actionFlip()
        toolTipText: !ab.compare || !ab.compare.hasA ? "A/B compare: store A first"
                      : "Showing " + ab.compare.side + " of " + ab.compare.channelLabel + ": click for "
                        + (ab.compare.side === "A" ? "B" : "A") + " (undoable)"
    }
}
