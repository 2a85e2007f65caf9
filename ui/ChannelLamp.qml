import QtQuick 2.7
import Cardela 1.0
import "style.js" as Style

// A meter lamp above a round mute lamp, for one input or output of a machine,
// the channel's letter on the mute lamp.
Column {
    id: lamp

    property var channel: null
    property bool isInput: true
    property int machineStatus: 0
    property bool isProcessor: true
    property bool isCurrent: false
    // The channel's letter or number.
    property string label: ""
    // Blinks the mute lamp: an input while one of its groups is muted, an
    // output while everything is muted.
    property bool blinking: false
    property bool blinkOn: false

    readonly property bool muted: channel && channel.mute ? channel.mute.value : false
    // A lamp out of sight follows nothing: its machine is scrolled away or
    // its row hidden, and thousands of them would otherwise take every level.
    readonly property var limiter: !isInput && channel && visible ? channel.limiter : null
    readonly property bool limiting: limiterActivity.active
    readonly property var meter: channel && visible ? channel.meter : null

    spacing: 1

    // What the lamps say, for the row's tooltip.
    function describeState() {
        var text = (isInput ? "Input " : "Output ") + label + (muted ? ": muted" : ": not muted")
        if (!isInput && limiting)
            text += ", limiting"
        return text
    }

    // The meter's level is followed in C++: the colour's binding runs only
    // when the level crosses into another band, not on every display tick
    // for each of thousands of lamps.
    MeterBand {
        id: meterBand
        source: lamp.meter
        thresholds: lamp.isInput ? Style.inputMeterBands : Style.outputMeterBands
    }
    // So is the limiter's activity: a processor reports it through two
    // flags, an amplifier through two gain reductions that move on every
    // tick while it limits.
    LimiterActivity {
        id: limiterActivity
        sources: !lamp.limiter ? []
               : lamp.isProcessor ? [lamp.limiter.tmaxHaveGainReduction, lamp.limiter.xmaxHaveGainReduction]
               : [lamp.limiter.ampProtecGainReduction, lamp.limiter.driverProtecGainReduction]
    }

    Rectangle {
        objectName: "meterLamp"
        width: 9; height: 5; radius: 2
        // Drawn opaque: a new colour then only refills the lamps' vertices.
        // A blended item that changes makes the scene graph sort every
        // blended item of the window into batches again, on every tick.
        antialiasing: false
        anchors.horizontalCenter: parent.horizontalCenter
        opacity: lamp.machineStatus !== 0 ? 1 : 0
        color: lamp.machineStatus === 2 ? Style.meter.idle
             : lamp.limiting ? Style.meter.redOn
             : Style.meterBandColor(meterBand.band)
    }

    // From a texture the lamps of the same look share, letter included: a
    // rounded Rectangle is about eighty vertices and a Text several nodes,
    // and a show has a thousand of these in sight.
    DiscItem {
        objectName: "muteLamp"
        width: 15; height: 15
        color: lamp.blinking ? (lamp.blinkOn ? Style.muteOnColor : Style.muteOffColor)
                             : (lamp.muted ? Style.muteOnColor : Style.muteOffColor)
        borderWidth: lamp.isCurrent ? 1 : 0
        borderColor: lamp.muted ? "#a00" : "darkgrey"
        label: lamp.label
        // Light on the red of a mute, dark on the grey.
        labelColor: (lamp.blinking ? lamp.blinkOn : lamp.muted) ? "white" : "#222"
        labelFont { family: Style.fontFamily; pixelSize: 9 }
    }

    Timer {
        interval: lamp.isInput ? 700 : 400
        repeat: true
        running: lamp.blinking
        onTriggered: lamp.blinkOn = !lamp.blinkOn
        onRunningChanged: lamp.blinkOn = running
    }
}
