// Where a view's file dialog opens: the main window's choice (the home
// folder, then the folder last used). Not a library: it reaches the window
// through the context of the view that imports it.

function open(dialog) {
    if (typeof window !== "undefined" && window && window.openFileDialog) {
        window.openFileDialog(dialog)
        return
    }
    dialog.folder = dialog.shortcuts.home
    dialog.open()
    dialog.folder = dialog.shortcuts.home
}

function remember(fileUrl) {
    if (typeof window !== "undefined" && window && window.rememberFolder)
        window.rememberFolder(fileUrl)
}
