.pragma library
// Limits and display formats of every number the user edits. Each function
// takes a number (or a numeric text), limits it and returns it as text with
// the number of decimals its kind of value is shown with.

function limited(value, minimum, maximum) {
    var v = Number(value)
    if (isNaN(v))
        v = minimum
    return Math.min(maximum, Math.max(minimum, v))
}

// Decimals 1 below 100, 0 from there on (frequencies).
function frequencyText(v) {
    return v < 100 ? v.toFixed(1) : v.toFixed(0)
}

function freq(value) {
    return frequencyText(limited(value, 10, 25585))
}

function highLowPassFreq(value) {
    return frequencyText(limited(value, 20, 25585))
}

function cutoffHighLowPassFreq(low, high) {
    return function (value) {
        return limited(value, low, high).toFixed(0)
    }
}

function firHighShelfFreq(value) {
    return limited(value, 2000, 25585).toFixed(0)
}

function octaves(value) {
    var v = limited(value, 0.1, 5.2)
    return v < 0.2 ? v.toFixed(2) : v.toFixed(1)
}

function slope(value) {
    return limited(value, 6, 12).toFixed(0)
}

// Three significant figures at most, never more than three decimals.
function delay(value) {
    var v = limited(value, 0, 997)
    if (v < 0.0115)
        return v.toFixed(0)
    return v.toFixed(Math.min(3, 2 - Math.floor(Math.log(v) / Math.LN10)))
}

function gain(value) {
    return limited(value, -40, 20).toFixed(1)
}

function eq_gain(value) {
    return limited(value, -15, 15).toFixed(1)
}

function vx_threshold_volts(value) {
    return limited(value, 1, 233).toFixed(1)
}

function amplifier_gain(value) {
    return limited(value, 20, 38).toFixed(0)
}

function tmax_threshold(value) {
    return limited(value, 1, 208.9).toFixed(1)
}

function tmax_attack(value) {
    return limited(value, 1, 5).toFixed(0)
}

function tmax_release(value) {
    return limited(value, 1, 5).toFixed(0)
}

function xmax_threshold(value) {
    return limited(value, 1, 208.9).toFixed(1)
}

function xmax_freq(value) {
    return frequencyText(limited(value, 10, 1000))
}

function oem_gain(value) {
    return limited(value, -20, 20).toFixed(1)
}
