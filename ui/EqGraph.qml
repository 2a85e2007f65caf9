import QtQuick 2.7
import Cardela 1.0

// The response graph: a fixed grid drawn once, each filter's curve in grey,
// the channel's total response in the accent colour and, for an input, the
// total of its groups' filters in red. Curves are scene-graph items, so a
// drag redraws them at the display's frame rate.
Item {
    id: graph

    property alias graphData: ownData
    property alias groupData: groupTotal
    property bool showGroupTotal: false

    readonly property int plotWidth: width - 50
    readonly property int plotHeight: height - 30

    function xOf(f) { return plotWidth * Math.log(f / 20) / Math.log(1000) }
    function yOf(db) { return plotHeight * (15 - db) / 30 }

    width: 820
    height: 260

    GraphData {
        id: ownData
        xMin: 20; xMax: 20000; yMin: -15; yMax: 15
        width: graph.plotWidth; height: graph.plotHeight
    }
    GraphData {
        id: groupTotal
        xMin: 20; xMax: 20000; yMin: -15; yMax: 15
        width: graph.plotWidth; height: graph.plotHeight
    }

    Rectangle { anchors.fill: parent; color: "black" }

    Item {
        id: plot
        objectName: "eqPlot"
        x: 25; y: 15
        width: graph.plotWidth
        height: graph.plotHeight
        clip: true

        Repeater {
            model: [-12, -9, -6, -3, 0, 3, 6, 9, 12]
            delegate: Rectangle { y: Math.round(graph.yOf(modelData)); width: plot.width; height: 1; color: "#333" }
        }
        Repeater {
            model: [30, 40, 50, 60, 70, 80, 90, 100, 200, 300, 400, 500, 600, 700, 800, 900,
                    1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000]
            delegate: Rectangle { x: Math.round(graph.xOf(modelData)); width: 1; height: plot.height; color: "#333" }
        }

        Repeater {
            objectName: "filterCurves"
            model: ownData.curves
            delegate: CurveItem { width: plot.width; height: plot.height; curve: modelData; color: "#888"; lineWidth: 0.5 }
        }
        CurveItem {
            objectName: "groupCurve"
            visible: graph.showGroupTotal
            width: plot.width; height: plot.height
            curve: groupTotal.globalCurve
            color: "red"
            lineWidth: 0.7
        }
        CurveItem {
            objectName: "globalCurve"
            width: plot.width; height: plot.height
            curve: ownData.globalCurve
            color: "#2878b9"
            lineWidth: 3
        }
    }
    Rectangle { x: plot.x; y: plot.y; width: plot.width; height: plot.height; color: "transparent"; border.color: "#999" }

    Repeater {
        model: [-15, -12, -9, -6, -3, 0, 3, 6, 9, 12, 15]
        delegate: Text {
            anchors.right: plot.left
            anchors.rightMargin: 3
            y: plot.y + graph.yOf(modelData) - height / 2
            text: modelData > 0 ? "+" + modelData : String(modelData)
            color: "#eee"
            font.pixelSize: 9
        }
    }
    Repeater {
        model: [[30, "30"], [40, "40"], [50, "50"], [60, "60"], [80, "80"], [100, "100"], [200, "200"],
                [300, "300"], [400, "400"], [500, "500"], [800, "800"], [1000, "1k"], [2000, "2k"],
                [3000, "3k"], [4000, "4k"], [5000, "5k"], [6000, "6k"], [8000, "8k"], [10000, "10k"],
                [20000, "20k"]]
        delegate: Text {
            x: plot.x + graph.xOf(modelData[0]) - width / 2
            y: plot.y + plot.height + 12 - height / 2
            text: modelData[1]
            color: "#eee"
            font.pixelSize: 9
        }
    }
}
