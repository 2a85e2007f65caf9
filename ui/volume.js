.pragma library
// Travel of the gain fader and of the delay slider.

var OUT_VALUE_SCALE = [-40, -20, 0, 20]
var OUT_SLIDE_SCALE = [0, 33, 66, 100]
var OUT_DELAY_VALUE_SCALE = [0, 998]
var OUT_DELAY_SLIDE_SCALE = [0, 100]

// Piecewise-linear mapping of `from` between two scales (lists of points,
// the shorter length counts). The value is first limited to the range of
// from_scale, whose points may ascend or descend.
function convert_scale(from, from_scale, to_scale) {
    var n = Math.min(from_scale.length, to_scale.length)
    if (n === 0)
        return NaN
    if (n === 1)
        return to_scale[0]
    var ascending = from_scale[n - 1] >= from_scale[0]
    var low = ascending ? from_scale[0] : from_scale[n - 1]
    var high = ascending ? from_scale[n - 1] : from_scale[0]
    var v = Math.min(high, Math.max(low, Number(from)))
    if (isNaN(v))
        v = from_scale[0]
    for (var i = 1; i < n; ++i) {
        var far = from_scale[i]
        if (ascending ? far >= v : far <= v) {
            var near = from_scale[i - 1]
            if (far === near)
                return to_scale[i]
            var t = (v - near) / (far - near)
            return to_scale[i - 1] + t * (to_scale[i] - to_scale[i - 1])
        }
    }
    return to_scale[n - 1]
}
