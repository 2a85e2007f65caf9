.pragma library
// The palette, fonts and sizes every view shares. Views and controls take
// their colours from here and never spell them out themselves.

var blueVossa = "#2878b9"
var fontFamily = "Arial"

var equalizer = {
    lowShelfColor: "#B22222",
    lowShelf2Color: "#8A2BE2",
    highShelfColor: "#008000",
    lowPassColor: "#FAF0E6",
    highPassColor: "#E6E6FA",
    cellColors: ["#FF0000", "#4B0082", "#FFFF00", "#0000CD", "#00FF00", "#FF00FF", "#FF8C00", "#40E0D0"]
}

var machine = {
    currentMachineColor: "#eee",
    currentMachineBorderColor: blueVossa,
    defaultMachineColor: "#333",
    defaultMachineBorderColor: "#fff",
    selectedMachineBorderColor: blueVossa,
    disabledMachineColor: "#6b0000" // "darkred" darkened 1.3 times
}

var sessionMenu = {
    backgroundColor: "#444",
    buttonColor: "#333",
    buttonTextColor: "#eee",
    buttonHighlightColor: "#fff"
}

var meter = {
    greenOff: "#1c591c",
    orangeOff: "#5c3a1c",
    redOff: "#5c1c1c",
    greenOn: "#00ff00",
    orangeOn: "#ff7900",
    redOn: "#ff0000",
    idle: "#ddd"
}

var commandColumnColor = "#404040" // black lightened three times
var muteOnColor = "#e00"
var muteOffColor = "#ddd"
var noticeColor = "#ff0000"
var dirtyBarColor = "#a00"

// Meter lamp colours by level in dB, as a MeterBand over these thresholds
// counts its band: inputs go green from -60, orange from -14 and red from
// -1; outputs from -41, -6 and 0.
var inputMeterBands = [-60, -14, -1]
var outputMeterBands = [-41, -6, 0]
var meterBandColors = [meter.idle, meter.greenOn, meter.orangeOn, meter.redOn]

function meterBandColor(band) {
    return meterBandColors[band]
}

function isProcessorModel(model) {
    return model === "Pelion" || model === "PelionF"
}

// The firmware version the application carries for a model (a number like 1.434).
function embeddedFirmwareVersion(system, model) {
    if (model === "Pelion")
        return system.pelionFirmwareVersion
    if (model === "PelionF")
        return system.pelionfFirmwareVersion
    if (model === "ArcoS" || model === "ArcoL")
        return system.arcoFirmwareVersion
    if (model === "ArcoSF" || model === "ArcoLF")
        return system.arcofFirmwareVersion
    return 0
}

// Health lamps and load-check results: state 0 unknown, 1 ok, 2 warning, 3 fault.
var health = {
    colors: ["#777", "#2c2", "#f0a000", "#e02020"],
    resultColors: { "pass": "#2c2", "low": "#e02020", "high": "#e02020", "unknown": "#777" }
}

function healthColor(state) {
    return health.colors[state >= 0 && state < health.colors.length ? state : 0]
}

// Whose values the bottom panel shows, for tooltips: the current machine's
// name, else the current group's ("" for none).
function ownerName(system) {
    if (!system)
        return ""
    if (system.currentMachine)
        return system.currentMachine.name
    if (system.currentGroup && system.currentGroup.name)
        return "group " + system.currentGroup.name.value
    return ""
}
