import QtQuick 2.7
import "style.js" as Style

// A titled box: the title in upper case over a 2-pixel accent line, 10 pixels
// of space, then the content. Its size follows the content unless set.
Item {
    id: box

    property string title: ""
    property bool titleEditVisible: false
    property string titleEdit: ""
    default property alias content: contentArea.data

    implicitWidth: Math.max(contentArea.childrenRect.x + contentArea.childrenRect.width, titleText.implicitWidth,
                            titleField.visible ? titleField.width : 0)
    implicitHeight: contentArea.y + contentArea.childrenRect.y + contentArea.childrenRect.height
    width: implicitWidth
    height: implicitHeight

    Text {
        id: titleText
        width: parent.width
        height: 22
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        visible: !titleField.visible
        text: box.title
        color: "white"
        font { family: Style.fontFamily; pixelSize: 16; capitalization: Font.AllUppercase }
    }

    NameEdit {
        id: titleField
        anchors.horizontalCenter: parent.horizontalCenter
        y: 1
        width: 100
        height: 20
        fontSize: 12
        visible: box.titleEditVisible && box.title !== ""
        text: box.title
        onEditingFinished: box.titleEdit = text
    }

    Rectangle {
        id: line
        y: 24
        width: parent.width
        height: 2
        color: Style.blueVossa
    }

    Item {
        id: contentArea
        y: line.y + line.height + 10
        width: box.width
        height: box.height - y
    }
}
