import QtQuick 2.7

// The level meter of an input strip.
LevelMeter {
    segments: [{ threshold: -1, colour: "red" }, { threshold: -10, colour: "orange" },
               { threshold: -14, colour: "orange" }, { threshold: -20, colour: "green" },
               { threshold: -24, colour: "green" }, { threshold: -30, colour: "green" },
               { threshold: -36, colour: "green" }, { threshold: -40, colour: "green" },
               { threshold: -50, colour: "green" }, { threshold: -60, colour: "green" }]
    labels: [" CLP", "+12", "+ 6", "   0", "-12", "SIG"]
}
