import QtQuick 2.7

// An inert placeholder strip of the group mixer.
Item {
    width: 70
    height: 380
    VolumeSlice {
        anchors.fill: parent
        showName: false
        enabled: false
    }
    Rectangle { anchors.fill: parent; color: "#444"; opacity: 0.6 }
}
