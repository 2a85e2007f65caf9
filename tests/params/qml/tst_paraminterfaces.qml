import QtQuick 2.7
import QtTest 1.2
import Cardela 1.0

TestCase {
    id: tc
    name: "ParamInterfaces"

    // Bindings as the views make them.
    property bool boolBound: boolParam.value
    property real doubleBound: doubleParam.value
    property string stringBound: stringParam.value
    property string selectBound: selectParam.value
    property real constDoubleBound: constDouble.value
    property string constSelectBound: constSelect.value
    property string volatileBound: volatileString.value
    property bool alwaysFalseBound: alwaysFalse.value

    SignalSpy {
        id: spy
        signalName: "valueChanged"
    }

    function test_machineBacked_data() {
        return [
            { tag: "bool", param: boolParam, bound: "boolBound", input: true, expected: true },
            { tag: "double", param: doubleParam, bound: "doubleBound", input: -3.0, expected: -3.0 },
            { tag: "string", param: stringParam, bound: "stringBound", input: "Main L", expected: "Main L" },
            { tag: "select", param: selectParam, bound: "selectBound", input: "AES", expected: "AES" }
        ]
    }

    function test_machineBacked(data) {
        spy.clear()
        spy.target = data.param
        data.param.actionSet(data.input)
        compare(spy.count, 1)
        compare(data.param.value, data.expected)
        compare(tc[data.bound], data.expected)
        // The same value again changes nothing.
        data.param.actionSet(data.input)
        compare(spy.count, 1)
    }

    Component {
        id: lampView
        Item {
            property real level: meterParam.value
            property bool limiting: limitingParam.value
        }
    }

    // Paced values announce their changes only to views that watch them:
    // a view made after unwatched changes reads them, a watching view hears
    // the next ones, and so does one made after the first has gone.
    function test_pacedFollowViews() {
        meterParam.actionSet(-30.0)
        limitingParam.actionSet(true)
        var view = createTemporaryObject(lampView, tc)
        compare(view.level, meterParam.value)
        compare(view.limiting, true)
        var before = meterParam.value
        meterParam.actionSet(-12.0)
        limitingParam.actionSet(false)
        verify(meterParam.value !== before)
        tryCompare(view, "level", meterParam.value)
        tryCompare(view, "limiting", false)

        view.destroy()
        wait(0)
        meterParam.actionSet(-40.0)
        var later = createTemporaryObject(lampView, tc)
        compare(later.level, meterParam.value)
        before = meterParam.value
        meterParam.actionSet(-6.0)
        limitingParam.actionSet(true)
        verify(meterParam.value !== before)
        tryCompare(later, "level", meterParam.value)
        tryCompare(later, "limiting", true)
    }

    function test_constants_data() {
        return [
            { tag: "const double", param: constDouble, bound: "constDoubleBound", input: 4.0, expected: -12.5 },
            { tag: "const select", param: constSelect, bound: "constSelectBound", input: "AES", expected: "Analog" },
            { tag: "volatile string", param: volatileString, bound: "volatileBound", input: "other", expected: "fixed" },
            { tag: "always false", param: alwaysFalse, bound: "alwaysFalseBound", input: true, expected: false }
        ]
    }

    function test_constants(data) {
        spy.clear()
        spy.target = data.param
        data.param.actionSet(data.input)
        compare(spy.count, 0)
        compare(data.param.value, data.expected)
        compare(tc[data.bound], data.expected)
    }

    function test_enumerations() {
        compare(selectParam.enumeration, ["Analog", "AES"])
        compare(constSelect.enumeration, ["Analog"])
    }

    function test_uncreatable_data() {
        return [
            { tag: "BoolParam" }, { tag: "DoubleParam" }, { tag: "StringParam" }, { tag: "SelectParam" }
        ]
    }

    function test_uncreatable(data) {
        var failure = ""
        try {
            Qt.createQmlObject("import Cardela 1.0; " + data.tag + " {}", tc, "inline")
        } catch (e) {
            failure = e.qmlErrors[0].message
        }
        compare(failure, "can't create " + data.tag + " from QML")
    }
}
