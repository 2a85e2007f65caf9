import QtQuick 2.7
import "style.js" as Style

// Undo and redo of the session's edits, and the last steps: what, on which
// machine, when, and from where. Nothing acts in the monitoring view.
Column {
    id: history

    property var journal: null
    property int shownSteps: 6
    readonly property bool active: !!journal && !!system && system.workspaceViewId !== 2

    spacing: 4

    Text {
        objectName: "unsavedChanges"
        visible: typeof window !== "undefined" && window.hasUnsavedChanges
        text: "UNSAVED CHANGES"
        color: "orange"
        font { family: Style.fontFamily; pixelSize: 11; bold: true }
    }

    Row {
        width: parent.width
        spacing: 4
        MenuButton {
            objectName: "undoButton"
            width: (parent.width - 4) / 2
            height: 30
            text: "Undo"
            toolTipText: history.journal && history.journal.canUndo ? "Undo " + history.journal.undoLabel + " (Ctrl+Z)"
                                                                     : "Nothing to undo (Ctrl+Z)"
            opacity: history.active && history.journal.canUndo ? 1 : 0.4
            onButtonClick: if (history.active) history.journal.undo()
        }
        MenuButton {
            objectName: "redoButton"
            width: (parent.width - 4) / 2
            height: 30
            text: "Redo"
            toolTipText: history.journal && history.journal.canRedo
                         ? "Redo " + history.journal.redoLabel + " (Ctrl+Shift+Z or Ctrl+Y)"
                         : "Nothing to redo (Ctrl+Shift+Z or Ctrl+Y)"
            opacity: history.active && history.journal.canRedo ? 1 : 0.4
            onButtonClick: if (history.active) history.journal.redo()
        }
    }

    Repeater {
        objectName: "undoHistory"
        model: history.journal ? history.journal.history.slice(0, history.shownSteps) : []
        delegate: Text {
            objectName: "undoStep" + index
            width: history.width
            elide: Text.ElideRight
            text: modelData.time + "  " + modelData.label + (modelData.machine !== "" ? " · " + modelData.machine : "")
                  + (modelData.origin === "OSC" ? " · OSC" : "")
            color: modelData.undone ? "grey" : "white"
            font { family: Style.fontFamily; pixelSize: 11; italic: modelData.undone }
        }
    }
}
