import QtQuick 2.7

// The level meter of an output strip.
LevelMeter {
    segments: [{ threshold: 0, colour: "red" }, { threshold: -6, colour: "orange" },
               { threshold: -9, colour: "green" }, { threshold: -12, colour: "green" },
               { threshold: -17, colour: "green" }, { threshold: -23, colour: "green" },
               { threshold: -29, colour: "green" }, { threshold: -35, colour: "green" },
               { threshold: -41, colour: "green" }]
    labels: [" LIM", "- 6", " -12", "SIG"]
}
