import QtQuick 2.7

// The canvas on which the session's machines and groups are arranged.
Flickable {
    id: workspace

    clip: true
    contentWidth: Math.max(width, 2000)
    contentHeight: Math.max(height, 2000)

    Image {
        width: workspace.contentWidth
        height: workspace.contentHeight
        source: "images/workspace.png"
        fillMode: Image.Tile
    }
}
