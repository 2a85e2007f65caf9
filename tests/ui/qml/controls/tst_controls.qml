import QtQuick 2.7
import QtTest 1.2
import "qrc:/ui"
import "qrc:/ui/clamp.js" as Clamp
import "qrc:/ui/unit_converter.js" as Units

Item {
    id: root
    width: 600
    height: 400

    NumberEdit {
        id: gainField
        x: 20; y: 20
        width: 100; height: 25
        param: gainParam
        clamp: Clamp.gain
        suffix: "dB"
    }

    NumberEdit {
        id: frequencyField
        x: 20; y: 80
        width: 100; height: 25
        param: frequencyParam
        clamp: Clamp.highLowPassFreq
        converter: Units.hz_to_readable_frequency
        backConverter: Units.readable_to_hz_frequency
        suffix: "Hz"
    }

    DelayEdit {
        id: delayField
        x: 20; y: 140
        param: delayParam
    }

    CustomComboBox {
        id: combo
        x: 300; y: 20
        variable: selectParam
        listHeight: 200
    }

    GainFader {
        id: fader
        x: 200; y: 100
        param: gainParam
    }

    Rectangle { id: elsewhere; x: 400; y: 300; width: 100; height: 50; color: "grey" }

    // A channel as the workspace's lamps read it: a meter, a mute and the
    // limiter's reports, a processor's flags and an amplifier's reductions.
    QtObject {
        id: lampChannel
        property QtObject meter: QtObject { property real value: -200 }
        property QtObject mute: QtObject { property bool value: false }
        property QtObject limiter: QtObject {
            property QtObject tmaxHaveGainReduction: QtObject { property bool value: false }
            property QtObject xmaxHaveGainReduction: QtObject { property bool value: false }
            property QtObject ampProtecGainReduction: QtObject { property real value: 0 }
            property QtObject driverProtecGainReduction: QtObject { property real value: 0 }
        }
    }
    ChannelLamp { id: lamp; x: 300; y: 200; channel: lampChannel; machineStatus: 1; isProcessor: true }

    Rectangle {
        id: closerBack
        x: 480; y: 100; width: 40; height: 40; color: "#333333"
        ClosingX { id: closer; anchors.centerIn: parent }
    }

    SignalSpy { id: frequencySpy; target: frequencyParam; signalName: "valueChanged" }
    SignalSpy { id: gainSpy; target: gainParam; signalName: "valueChanged" }
    SignalSpy { id: selected; target: combo; signalName: "valueSelected" }

    TestCase {
        name: "Controls"
        when: windowShown

        function focusAway() {
            mouseClick(elsewhere)
            elsewhere.forceActiveFocus()
        }

        function typeInto(field, text) {
            mouseClick(field)
            tryCompare(field, "editing", true)
            keySequence(StandardKey.SelectAll)
            for (var i = 0; i < text.length; ++i)
                keyClick(text.charAt(i))
            keyClick(Qt.Key_Return)
        }

        function init() {
            gainParam.actionSet(-3)
            frequencyParam.actionSet(1234)
            delayParam.actionSet(12)
            gainSpy.clear()
            frequencySpy.clear()
        }

        // A field left alone never writes its rounded display back.
        function test_untouchedFieldWritesNothing() {
            compare(frequencyField.displayText, "1.2k Hz")
            var before = frequencyParam.value
            mouseClick(frequencyField)
            tryCompare(frequencyField, "editing", true)
            keyClick(Qt.Key_Return)
            tryCompare(frequencyField, "editing", false)
            mouseClick(frequencyField)
            tryCompare(frequencyField, "editing", true)
            focusAway()
            tryCompare(frequencyField, "editing", false)
            compare(frequencySpy.count, 0)
            compare(frequencyParam.value, before)
        }

        function test_typing_data() {
            return [
                { tag: "readable with suffix", field: "frequency", text: "2.5k Hz", expected: 2500 },
                { tag: "readable", field: "frequency", text: "820", expected: 820 },
                { tag: "gain", field: "gain", text: "-12.5", expected: -12.5 },
                { tag: "gain limited", field: "gain", text: "44", expected: 20 },
                { tag: "gain not a number", field: "gain", text: "abc", expected: -3 }
            ]
        }

        function test_typing(data) {
            var field = data.field === "gain" ? gainField : frequencyField
            var param = data.field === "gain" ? gainParam : frequencyParam
            typeInto(field, data.text)
            tryCompare(field, "editing", false)
            fuzzyCompare(param.value, data.expected, 0.6)
            compare(field.inputItem.text, field.displayText)
        }

        function test_dragWritesSteps() {
            compare(gainField.displayText, "-3.0 dB")
            var y = gainField.height / 2
            mousePress(gainField, 10, y)
            for (var dx = 2; dx <= 30; dx += 2)
                mouseMove(gainField, 10 + dx, y)
            mouseRelease(gainField, 40, y)
            compare(gainParam.value, -1)
            verify(!gainField.editing)
        }

        function test_delayUnits() {
            compare(delayField.displayText, "12.0 ms")
            system.delayUnit = "meters"
            compare(delayField.displayText, Units.ms_to_meter(Number(Clamp.delay(12))) + " m")
            typeInto(delayField, "3.43")
            tryCompare(delayField, "editing", false)
            fuzzyCompare(delayParam.value, 10, 0.05)
            system.delayUnit = "milliseconds"
        }

        function test_faderDrag() {
            var knob = findChild(fader, "faderKnob")
            verify(knob)
            // -3 dB sits at 66 - 33 * 3 / 20 = 61.05 % of the travel.
            var before = knob.y
            var track = knob.parent
            var x = knob.x + 15, y = knob.y + 20
            mousePress(track, x, y)
            for (var dy = 2; dy <= 40; dy += 2)
                mouseMove(track, x, y - dy)
            mouseRelease(track, x, y - 40)
            // 40 pixels up at 4 pixels per dB: +10 dB.
            fuzzyCompare(gainParam.value, 7, 0.3)
            verify(knob.y < before)
        }

        // A notch is a step, a tenth with Shift, on the field and on the fader.
        function test_wheelSteps_data() {
            return [
                { tag: "field notch up", target: "field", delta: 120, modifiers: Qt.NoModifier, expected: -2 },
                { tag: "field notch down with Shift", target: "field", delta: -120, modifiers: Qt.ShiftModifier,
                  expected: -3.1 },
                { tag: "fader two notches up", target: "fader", delta: 240, modifiers: Qt.NoModifier, expected: -1 },
                { tag: "fader notch up with Shift", target: "fader", delta: 120, modifiers: Qt.ShiftModifier,
                  expected: -2.9 }
            ]
        }

        function test_wheelSteps(data) {
            var item = data.target === "field" ? gainField : findChild(fader, "faderWheel")
            verify(item)
            // Beside the knob on the fader, which sits near the middle at -3 dB.
            var y = data.target === "field" ? item.height / 2 : item.height - 5
            mouseWheel(item, item.width / 2, y, 0, data.delta, Qt.NoButton, data.modifiers)
            tryVerify(function () { return Math.abs(gainParam.value - data.expected) < 0.01 })
        }

        // Notches in quick succession build on the last value written; a
        // value from elsewhere in between (the device's own) is the new start.
        function test_wheelAfterOutsideChange() {
            mouseWheel(gainField, gainField.width / 2, gainField.height / 2, 0, 120, Qt.NoButton, Qt.NoModifier)
            tryVerify(function () { return Math.abs(gainParam.value - (-2)) < 0.01 })
            gainParam.actionSet(5)
            mouseWheel(gainField, gainField.width / 2, gainField.height / 2, 0, 120, Qt.NoButton, Qt.NoModifier)
            tryVerify(function () { return Math.abs(gainParam.value - 6) < 0.01 })
        }

        function test_faderDoubleClickToUnity() {
            var knob = findChild(fader, "faderKnob")
            mouseDoubleClickSequence(knob, knob.width / 2, knob.height / 2)
            tryCompare(gainParam, "value", 0)
        }

        // A value beyond the limits is written limited, and the field says so.
        function test_limitNotice_data() {
            return [
                { tag: "beyond", text: "35", expected: 20, notice: true },
                { tag: "below", text: "-90", expected: -40, notice: true },
                { tag: "within, rounded", text: "-12.54", expected: -12.5, notice: false }
            ]
        }

        function test_limitNotice(data) {
            var notice = findChild(gainField, "limitNotice")
            verify(notice)
            verify(!notice.visible)
            typeInto(gainField, data.text)
            tryCompare(gainField, "editing", false)
            fuzzyCompare(gainParam.value, data.expected, 0.01)
            compare(notice.visible, data.notice)
            if (data.notice)
                tryCompare(notice, "visible", false, 5000)
        }

        // The meter lamp follows its meter from one value to the next:
        // inputs light from -60, -14 and -1 dB, outputs from -41, -6 and 0;
        // an output's limiter lights it red (a processor's flag, an
        // amplifier's gain reduction), a disconnected machine leaves it idle.
        function test_meterLampColour_data() {
            return [
                { tag: "input below its range", input: true, level: -61, limiting: false, status: 1, colour: "#dddddd" },
                { tag: "input signal", input: true, level: -60, limiting: false, status: 1, colour: "#00ff00" },
                { tag: "input loud", input: true, level: -14, limiting: false, status: 1, colour: "#ff7900" },
                { tag: "input clipping", input: true, level: -1, limiting: false, status: 1, colour: "#ff0000" },
                { tag: "output below its range", input: false, level: -42, limiting: false, status: 1, colour: "#dddddd" },
                { tag: "output signal", input: false, level: -41, limiting: false, status: 1, colour: "#00ff00" },
                { tag: "output loud", input: false, level: -6, limiting: false, status: 1, colour: "#ff7900" },
                { tag: "output at its limit", input: false, level: 0, limiting: false, status: 1, colour: "#ff0000" },
                { tag: "output limiting quietly", input: false, level: -50, limiting: true, status: 1, colour: "#ff0000" },
                { tag: "processor without its flags", input: false, level: -20, limiting: false, reduction: 3, status: 1, colour: "#00ff00" },
                { tag: "amplifier reducing its gain", input: false, level: -20, amplifier: true, reduction: 3, status: 1, colour: "#ff0000" },
                { tag: "amplifier protecting its driver", input: false, level: -20, amplifier: true, driver: 1.5, status: 1, colour: "#ff0000" },
                { tag: "amplifier without a reduction", input: false, level: -20, amplifier: true, limiting: true, status: 1, colour: "#00ff00" },
                { tag: "machine disconnected", input: false, level: 0, limiting: false, status: 2, colour: "#dddddd" },
                { tag: "connected again", input: false, level: -20, limiting: false, status: 1, colour: "#00ff00" },
            ]
        }

        function test_meterLampColour(data) {
            lamp.isInput = data.input
            lamp.isProcessor = !data.amplifier
            lamp.machineStatus = data.status
            lampChannel.limiter.tmaxHaveGainReduction.value = data.limiting === true
            lampChannel.limiter.ampProtecGainReduction.value = data.reduction || 0
            lampChannel.limiter.driverProtecGainReduction.value = data.driver || 0
            lampChannel.meter.value = data.level
            var meterLamp = findChild(lamp, "meterLamp")
            verify(meterLamp)
            compare(meterLamp.color.toString(), data.colour)
        }

        // The close cross turns blue under the pointer, whichever renderer
        // draws the window (the software one draws no shader effects).
        function test_closerShowsThePointer() {
            var bluePixels = function(image) {
                var count = 0
                for (var x = 0; x < closerBack.width; ++x) {
                    for (var y = 0; y < closerBack.height; ++y) {
                        var c = image.pixel(x, y)
                        if (c.b - c.r > 0.15)
                            ++count
                    }
                }
                return count
            }
            var litPixels = function(image) {
                var count = 0
                for (var x = 0; x < closerBack.width; ++x) {
                    for (var y = 0; y < closerBack.height; ++y) {
                        if (image.pixel(x, y).g > 0.4)
                            ++count
                    }
                }
                return count
            }
            mouseMove(elsewhere)
            tryVerify(function() { return bluePixels(grabImage(closerBack)) === 0 }, 2000, "the cross is grey")
            verify(litPixels(grabImage(closerBack)) > 20, "the cross is drawn")
            mouseMove(closer, closer.width / 2, closer.height / 2)
            tryVerify(function() { return bluePixels(grabImage(closerBack)) > 20 }, 2000, "the cross shows the pointer")
            mouseMove(elsewhere)
        }

        function test_comboChoosesAndCloses() {
            selected.clear()
            mouseClick(combo)
            verify(combo.opened)
            var entry = findChild(combo, "comboEntry_AES")
            verify(entry)
            mouseClick(entry)
            compare(selected.count, 1)
            compare(selected.signalArguments[0][0], "AES")
            compare(selectParam.value, "AES")
            verify(!combo.opened)
        }
    }
}
