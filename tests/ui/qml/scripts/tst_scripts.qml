import QtQuick 2.7
import QtTest 1.2
import "qrc:/ui/clamp.js" as Clamp
import "qrc:/ui/volume.js" as Volume
import "qrc:/ui/unit_converter.js" as Units
import "qrc:/ui/presets.js" as Presets

TestCase {
    name: "Scripts"

    function test_clamp_data() {
        return [
            { tag: "delay tiny", f: Clamp.delay, input: 0.01, expected: "0" },
            { tag: "delay zero", f: Clamp.delay, input: 0, expected: "0" },
            { tag: "delay negative", f: Clamp.delay, input: -4, expected: "0" },
            { tag: "delay below 1", f: Clamp.delay, input: 0.5, expected: "0.500" },
            { tag: "delay 1 to 10", f: Clamp.delay, input: 2.345, expected: "2.35" },
            { tag: "delay 10 to 100", f: Clamp.delay, input: 12.345, expected: "12.3" },
            { tag: "delay from 100", f: Clamp.delay, input: 123.4, expected: "123" },
            { tag: "delay above", f: Clamp.delay, input: 1200, expected: "997" },
            { tag: "delay text", f: Clamp.delay, input: "12.345", expected: "12.3" },
            { tag: "delay from 1", f: Clamp.delay, input: 1, expected: "1.00" },
            { tag: "delay just under 1", f: Clamp.delay, input: 0.05, expected: "0.050" },
            { tag: "delay not a number", f: Clamp.delay, input: "abc", expected: "0" },
            { tag: "freq below 100", f: Clamp.freq, input: 99.94, expected: "99.9" },
            { tag: "freq from 100", f: Clamp.freq, input: 100.4, expected: "100" },
            { tag: "freq low", f: Clamp.freq, input: 3, expected: "10.0" },
            { tag: "freq high", f: Clamp.freq, input: 30000, expected: "25585" },
            { tag: "hlp freq low", f: Clamp.highLowPassFreq, input: 12, expected: "20.0" },
            { tag: "hlp freq high", f: Clamp.highLowPassFreq, input: 26000, expected: "25585" },
            { tag: "hlp freq from 100", f: Clamp.highLowPassFreq, input: 1234.5, expected: "1235" },
            { tag: "fir shelf high", f: Clamp.firHighShelfFreq, input: 30000, expected: "25585" },
            { tag: "fir shelf", f: Clamp.firHighShelfFreq, input: 1000, expected: "2000" },
            { tag: "octaves fine", f: Clamp.octaves, input: 0.15, expected: "0.15" },
            { tag: "octaves coarse", f: Clamp.octaves, input: 0.25, expected: "0.3" },
            { tag: "octaves high", f: Clamp.octaves, input: 9, expected: "5.2" },
            { tag: "octaves low", f: Clamp.octaves, input: 0.01, expected: "0.10" },
            { tag: "slope", f: Clamp.slope, input: 3, expected: "6" },
            { tag: "slope high", f: Clamp.slope, input: 13, expected: "12" },
            { tag: "gain low", f: Clamp.gain, input: -60, expected: "-40.0" },
            { tag: "gain high", f: Clamp.gain, input: 25, expected: "20.0" },
            { tag: "gain", f: Clamp.gain, input: -3.04, expected: "-3.0" },
            { tag: "eq gain", f: Clamp.eq_gain, input: -20, expected: "-15.0" },
            { tag: "eq gain high", f: Clamp.eq_gain, input: 15.04, expected: "15.0" },
            { tag: "vx volts low", f: Clamp.vx_threshold_volts, input: 0, expected: "1.0" },
            { tag: "amplifier gain high", f: Clamp.amplifier_gain, input: 40, expected: "38" },
            { tag: "xmax freq below 100", f: Clamp.xmax_freq, input: 55.44, expected: "55.4" },
            { tag: "oem gain high", f: Clamp.oem_gain, input: 20.5, expected: "20.0" },
            { tag: "vx volts", f: Clamp.vx_threshold_volts, input: 300, expected: "233.0" },
            { tag: "amplifier gain", f: Clamp.amplifier_gain, input: 10, expected: "20" },
            { tag: "tmax threshold", f: Clamp.tmax_threshold, input: 500, expected: "208.9" },
            { tag: "tmax attack", f: Clamp.tmax_attack, input: 0, expected: "1" },
            { tag: "tmax release", f: Clamp.tmax_release, input: 7, expected: "5" },
            { tag: "xmax threshold", f: Clamp.xmax_threshold, input: 0.5, expected: "1.0" },
            { tag: "xmax freq", f: Clamp.xmax_freq, input: 2000, expected: "1000" },
            { tag: "oem gain", f: Clamp.oem_gain, input: -21, expected: "-20.0" },
            { tag: "cutoff low", f: Clamp.cutoffHighLowPassFreq(40, 250), input: 12.2, expected: "40" },
            { tag: "cutoff high", f: Clamp.cutoffHighLowPassFreq(40, 250), input: 300, expected: "250" }
        ]
    }

    function test_clamp(data) {
        compare(data.f(data.input), data.expected)
    }

    function test_convertScale_data() {
        return [
            { tag: "-30 dB", input: -30, from: Volume.OUT_VALUE_SCALE, to: Volume.OUT_SLIDE_SCALE, expected: 16.5 },
            { tag: "-50 dB", input: -50, from: Volume.OUT_VALUE_SCALE, to: Volume.OUT_SLIDE_SCALE, expected: 0 },
            { tag: "30 dB", input: 30, from: Volume.OUT_VALUE_SCALE, to: Volume.OUT_SLIDE_SCALE, expected: 100 },
            { tag: "0 dB", input: 0, from: Volume.OUT_VALUE_SCALE, to: Volume.OUT_SLIDE_SCALE, expected: 66 },
            { tag: "10 dB", input: 10, from: Volume.OUT_VALUE_SCALE, to: Volume.OUT_SLIDE_SCALE, expected: 83 },
            { tag: "travel back", input: 16.5, from: Volume.OUT_SLIDE_SCALE, to: Volume.OUT_VALUE_SCALE, expected: -30 },
            { tag: "delay", input: 499, from: Volume.OUT_DELAY_VALUE_SCALE, to: Volume.OUT_DELAY_SLIDE_SCALE, expected: 50 },
            { tag: "delay over", input: 2000, from: Volume.OUT_DELAY_VALUE_SCALE, to: Volume.OUT_DELAY_SLIDE_SCALE, expected: 100 },
            { tag: "delay under", input: -5, from: Volume.OUT_DELAY_VALUE_SCALE, to: Volume.OUT_DELAY_SLIDE_SCALE, expected: 0 },
            { tag: "delay travel back", input: 25, from: Volume.OUT_DELAY_SLIDE_SCALE, to: Volume.OUT_DELAY_VALUE_SCALE, expected: 249.5 },
            { tag: "-20 dB", input: -20, from: Volume.OUT_VALUE_SCALE, to: Volume.OUT_SLIDE_SCALE, expected: 33 },
            { tag: "-40 dB", input: -40, from: Volume.OUT_VALUE_SCALE, to: Volume.OUT_SLIDE_SCALE, expected: 0 },
            { tag: "top of travel", input: 100, from: Volume.OUT_SLIDE_SCALE, to: Volume.OUT_VALUE_SCALE, expected: 20 },
            { tag: "descending", input: 15, from: [20, 10, 0], to: [0, 1, 2], expected: 0.5 },
            { tag: "descending clamp", input: 40, from: [20, 10, 0], to: [0, 1, 2], expected: 0 },
            { tag: "shorter counts", input: 5, from: [0, 10, 20], to: [0, 100], expected: 50 }
        ]
    }

    function test_convertScale(data) {
        fuzzyCompare(Volume.convert_scale(data.input, data.from, data.to), data.expected, 1e-9)
    }

    function test_units_data() {
        return [
            { tag: "ms to m", f: Units.ms_to_meter, input: 10, expected: "3.43" },
            { tag: "ms to m zero", f: Units.ms_to_meter, input: 0, expected: "0.00" },
            { tag: "m to ms", f: Units.meter_to_ms, input: 3.43, expected: 10 },
            { tag: "m to ms text", f: Units.meter_to_ms, input: "34.3", expected: 100 },
            { tag: "ms to m rounds", f: Units.ms_to_meter, input: 2.9, expected: "0.99" },
            { tag: "ms to m text", f: Units.ms_to_meter, input: "1000", expected: "343.00" },
            { tag: "readable 999.6", f: Units.hz_to_readable_frequency, input: 999.6, expected: "1000" },
            { tag: "readable 20", f: Units.hz_to_readable_frequency, input: 20.4, expected: "20" },
            { tag: "readable 1234", f: Units.hz_to_readable_frequency, input: 1234, expected: "1.2k" },
            { tag: "readable 20000", f: Units.hz_to_readable_frequency, input: 20000, expected: "20.0k" },
            { tag: "readable 999.4", f: Units.hz_to_readable_frequency, input: 999.4, expected: "999" },
            { tag: "readable 1000", f: Units.hz_to_readable_frequency, input: 1000, expected: "1.0k" },
            { tag: "readable 25585", f: Units.hz_to_readable_frequency, input: 25585, expected: "25.6k" },
            { tag: "back 2.5k", f: Units.readable_to_hz_frequency, input: "2.5k", expected: 2500 },
            { tag: "back 20k", f: Units.readable_to_hz_frequency, input: " 20k ", expected: 20000 },
            { tag: "back readable", f: Units.readable_to_hz_frequency, input: "1.2k", expected: 1200 },
            { tag: "back plain", f: Units.readable_to_hz_frequency, input: "820", expected: 820 }
        ]
    }

    function test_units(data) {
        var result = data.f(data.input)
        if (typeof data.expected === "number")
            fuzzyCompare(result, data.expected, 1e-9)
        else
            compare(result, data.expected)
    }

    function test_readableRejectsText() {
        verify(isNaN(Units.readable_to_hz_frequency("abc")))
        verify(isNaN(Units.readable_to_hz_frequency("k")))
        verify(isNaN(Units.readable_to_hz_frequency("")))
    }

    ListModel { id: rows }

    function test_presetLookups() {
        var presets = [
            { name: "V8", variantNames: ["PASSIVE"], variantOutCounts: [1] },
            { name: "FLAT", variantNames: ["MONO"], variantOutCounts: [1] },
            { name: "VLA8", variantNames: ["2 WAY", "3 WAY"], variantOutCounts: [2, 3] },
            { name: "V15 SUB", variantNames: ["CARDIO", "OMNI"], variantOutCounts: [2, 1] },
            { name: "V8", variantNames: ["DUP"], variantOutCounts: [1] }
        ]
        compare(Presets.get_preset_by_name(presets, "V8").variantNames[0], "PASSIVE")
        compare(Presets.get_preset_by_name(presets, "NONE"), null)
        compare(Presets.get_variant_id_from_name(["A", "B", "A"], "A"), 2)
        compare(Presets.get_variant_id_from_name(["A", "B"], "C"), 0)

        Presets.get_ordered_preset_list(presets, rows)
        compare(rows.count, 5)
        // Flat first, then the point-source family, line arrays, subwoofers.
        compare(rows.get(0).presetName, "FLAT")
        compare(rows.get(0).section, "Flat")
        compare(rows.get(1).presetName, "V8")
        compare(rows.get(1).section, "Point source")
        compare(rows.get(3).presetName, "VLA8")
        compare(rows.get(4).section, "Subwoofers")
        compare(rows.get(3).variantOutCounts.get(1).outCount, 3)
        compare(Presets.find_preset_model_in_list(rows, "V8"), 2)
        compare(Presets.find_preset_model_in_list(rows, "X"), -1)
    }
}
