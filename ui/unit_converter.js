.pragma library
// Delays in metres and frequencies in a short readable form.

var SPEED_OF_SOUND = 343 // m/s

function ms_to_meter(ms) {
    return (SPEED_OF_SOUND * Number(ms) / 1000).toFixed(2)
}

function meter_to_ms(m) {
    return Number(m) / SPEED_OF_SOUND * 1000
}

// 1234 gives "1.2k"; below 1000 the rounded whole number.
function hz_to_readable_frequency(hz) {
    var v = Number(hz)
    if (v < 1000)
        return String(Math.round(v))
    return (Math.round(v) / 1000).toFixed(1) + "k"
}

// "2.5k" gives 2500; a text without "k" its number (NaN when it is none).
function readable_to_hz_frequency(text) {
    var s = String(text).trim()
    var k = s.indexOf("k")
    if (k < 0)
        return s === "" ? NaN : Number(s)
    var head = s.substring(0, k).trim()
    if (head === "" || s.substring(k + 1).trim() !== "")
        return NaN
    return Number(head) * 1000
}
