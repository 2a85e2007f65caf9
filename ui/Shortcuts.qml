import QtQuick 2.9

// The window's keyboard shortcuts. Each one does what its button does, with
// the same questions; none acts in the monitoring view, where the views are
// read-only. A focused text field keeps its own keys (its undo, Delete).
Item {
    id: keys

    // The session panel and the command column, whose buttons the keys press.
    property Item sessionPanel
    property Item commandColumn
    readonly property bool active: !!system && system.workspaceViewId !== 2

    // The first item of that objectName below `item`, or null.
    function find(item, name) {
        if (!item)
            return null
        if (item.objectName === name)
            return item
        var children = item.children
        for (var i = 0; i < children.length; ++i) {
            var found = find(children[i], name)
            if (found)
                return found
        }
        return null
    }

    // A session panel button, pressed with its panel open (its question shows there).
    function pressSessionButton(name) {
        var button = find(sessionPanel, name)
        if (!button)
            return
        window.openPanel = "session"
        button.buttonClick()
    }

    Shortcut {
        objectName: "undoShortcut"
        sequences: ["Ctrl+Z"]
        enabled: keys.active
        onActivated: system.editJournal.undo()
    }
    Shortcut {
        objectName: "redoShortcut"
        sequences: ["Ctrl+Shift+Z", "Ctrl+Y"]
        enabled: keys.active
        onActivated: system.editJournal.redo()
    }
    Shortcut {
        sequence: "Ctrl+S"
        enabled: keys.active
        onActivated: keys.pressSessionButton("saveSessionButton")
    }
    Shortcut {
        sequence: "Ctrl+Shift+S"
        enabled: keys.active
        onActivated: keys.pressSessionButton("saveSessionAsButton")
    }
    Shortcut {
        sequence: "Ctrl+O"
        enabled: keys.active
        onActivated: keys.pressSessionButton("loadSessionButton")
    }
    Shortcut {
        sequence: "Ctrl+N"
        enabled: keys.active
        onActivated: keys.pressSessionButton("newSessionButton")
    }
    Shortcut {
        sequence: "Esc"
        enabled: keys.active
        onActivated: {
            if (window.openPanel !== "")
                window.closePanels()
            else if (keys.commandColumn && keys.commandColumn.confirming !== "")
                keys.commandColumn.leaveConfirmation()
        }
    }
    Shortcut {
        sequence: "Del"
        enabled: keys.active && window.openPanel === ""
        onActivated: {
            var button = keys.find(keys.commandColumn, "deleteButton")
            if (button && button.visible)
                button.buttonClick()
        }
    }
}
