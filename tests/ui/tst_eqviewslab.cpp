// The mixer, the equaliser and the group panel against simulated devices on a
// private test network, driven with real mouse events: a fader drag and a
// cell drag reach the device, a front-panel change moves the fader and the
// drawn EQ curve, BYPASS twice gives the gains back, an input's EQ copied on
// one device is pasted on another device's input, a group of two devices'
// inputs is driven from its strip and its equaliser, lists its members, and
// shows in its members' member tables. A machine that joins the session first
// writes its group slots out, so the writes of a view wait their turn behind
// them: the waits are generous.

#include "editjournal.h"
#include "graphdata.h"
#include "group.h"
#include "input.h"
#include "output.h"
#include "labrig.h"
#include "machine.h"
#include "parametric.h"
#include "slotmetatypes.h"
#include "startup.h"
#include "system.h"
#include "windowdriver.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <memory>

class TestEqViewsLab : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void faderDragAndFrontPanel();
    void wheelAndTypedValueUndoneOnDevice();
    void cellDragMovesDeviceAndCurve();
    void bypassTwiceRestoresGains();
    void frontPanelMovesCurve();
    void copyPasteEqToOtherMachine();
    void abCompareFlipsDevice();
    void outputEqFollowsRoutingAndDrags();
    void groupStripDrivesMembers();

private:
    QString deviceValue(int handle, const QString &path) { return m_rig.deviceValue(handle, path); }
    Machine *joinSession(int handle) { return LabRig::takeIntoSession(m_system.get(), handle, 15000); }
    void openTab(Machine *machine, const QString &tab);
    QQuickItem *child(QQuickItem *parent, const QString &name) const
    {
        return WindowDriver::shownChild(parent, name);
    }
    // The visible item of that name in the window (of two equalisers, the one shown).
    QQuickItem *shown(const QString &name) const { return m_ui->shownItem(name); }
    // Waits until the window has drawn a frame since now.
    void settle();
    // The column of the plot where the drawn total response (the accent
    // line) is highest, in plot pixels, or -1 when none is drawn.
    int drawnPeakColumn();

    LabRig m_rig;
    std::unique_ptr<System> m_system;
    std::unique_ptr<WindowDriver> m_ui;
};

void TestEqViewsLab::initTestCase()
{
    CARDELA_PREPARE_WINDOW_TEST();
    QVERIFY2(m_rig.start({ { 100, "Pelion", "Stage left", 2,
                               R"("slots": {"in/1/eq/2/gain": 6, "in/1/eq/2/freq": 1000})" },
                 { 200, "Pelion", "Stage right" } }),
        qPrintable(m_rig.error()));
}

void TestEqViewsLab::init()
{
    m_system = LabRig::newSystem();
    m_ui = std::make_unique<WindowDriver>(m_system.get());
    QString error;
    QVERIFY2(m_ui->load(&error), qPrintable(error));
    QVERIFY(LabRig::waitForOrphans(m_system.get(), 2));
}

void TestEqViewsLab::cleanup()
{
    m_ui.reset();
    m_system.reset();
    // The simulator goes back to its starting values for the next case.
    QVERIFY(m_rig.restartDevices());
}

void TestEqViewsLab::cleanupTestCase()
{
    m_rig.finish();
}

void TestEqViewsLab::openTab(Machine *machine, const QString &tab)
{
    QTRY_VERIFY(!m_ui->root()->property("progressRunning").toBool());
    if (m_system->currentMachine() != machine)
        m_system->actionToggleMachineSelection(machine);
    QTRY_VERIFY(m_ui->isShown(QStringLiteral("settingsPanel")));
    QTRY_VERIFY(m_ui->click(QStringLiteral("panelTab_") + tab));
}

void TestEqViewsLab::settle()
{
    QTRY_VERIFY(!m_ui->root()->property("progressRunning").toBool());
    QSignalSpy swapped(m_ui->window(), &QQuickWindow::frameSwapped);
    m_ui->window()->update();
    QTRY_VERIFY(swapped.count() > 0);
}

int TestEqViewsLab::drawnPeakColumn()
{
    settle();
    QQuickItem *plot = shown(QStringLiteral("eqPlot"));
    if (!plot)
        return -1;
    const QRect area = plot->mapRectToScene(QRectF(0, 0, plot->width(), plot->height())).toRect();
    const QImage image = m_ui->window()->grabWindow();
    const qreal scale = image.width() / qreal(m_ui->window()->width());
    // The accent line is 3 pixels wide: its colour stands out of the grey
    // filter curves, the red group total and the dark grid.
    const auto isAccent
        = [](QRgb p) { return qBlue(p) > 150 && qRed(p) < 90 && qGreen(p) > 90 && qGreen(p) < 160; };
    int top = INT_MAX;
    int first = -1;
    int last = -1;
    for (int x = area.left() + 2; x < area.right() - 2; ++x) {
        for (int y = area.top() + 2; y < area.bottom() - 2 && y <= top; ++y) {
            if (!isAccent(image.pixel(int(x * scale), int(y * scale))))
                continue;
            if (y < top) {
                top = y;
                first = x;
            }
            last = x;
            break;
        }
    }
    // The middle of the highest run of the line.
    return first < 0 ? -1 : (first + last) / 2 - area.left();
}

void TestEqViewsLab::faderDragAndFrontPanel()
{
    Machine *machine = joinSession(100);
    QVERIFY(machine);
    openTab(machine, QStringLiteral("MIXER"));
    QQuickItem *slice = nullptr;
    QTRY_VERIFY((slice = m_ui->item(QStringLiteral("volumeSlice_in_0"))) && slice->isVisible());
    QQuickItem *knob = child(slice, QStringLiteral("faderKnob"));
    QVERIFY(knob);
    Input *input = machine->inputList().at(0);
    const double before = input->gain()->value();

    // 40 pixels up at 4 pixels per dB: ten decibels more, on the device too.
    settle();
    m_ui->drag(knob, QPoint(0, -40));
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(input->gain()->value() - (before + 10)) < 0.3, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(
        qAbs(deviceValue(100, "in/1/gain").toDouble() - input->gain()->value()) < 0.05, 30000);

    // A change on the device's front panel moves the fader of input B.
    QQuickItem *knobB = child(m_ui->item(QStringLiteral("volumeSlice_in_1")), QStringLiteral("faderKnob"));
    QVERIFY(knobB);
    const qreal yBefore = knobB->y();
    m_rig.send(100, "set 100 in/2/gain -30\n");
    QTRY_COMPARE_WITH_TIMEOUT(machine->inputList().at(1)->gain()->value(), -30.0, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(knobB->y() > yBefore + 20, 30000);
}

// A wheel notch on a fader and a value typed beyond the range reach the
// device; Ctrl+Z takes each back on the device, Ctrl+Shift+Z brings it again.
void TestEqViewsLab::wheelAndTypedValueUndoneOnDevice()
{
    Machine *machine = joinSession(100);
    QVERIFY(machine);
    openTab(machine, QStringLiteral("MIXER"));
    QQuickItem *slice = nullptr;
    QTRY_VERIFY((slice = m_ui->item(QStringLiteral("volumeSlice_in_2"))) && slice->isVisible());
    QQuickItem *wheelArea = child(slice, QStringLiteral("faderWheel"));
    QVERIFY(wheelArea);
    Input *input = machine->inputList().at(2);
    const double before = input->gain()->value();
    QVERIFY(before <= 19);
    settle();

    const QPointF at = wheelArea->mapToScene(QPointF(wheelArea->width() / 2, wheelArea->height() - 4));
    m_ui->wheelAt(at, QPoint(0, 120));
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(deviceValue(100, "in/3/gain").toDouble() - (before + 1)) < 0.05, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(input->gain()->value() - (before + 1)) < 0.05, 30000);
    QTRY_VERIFY(m_system->editJournal()->canUndo());

    // Shortcuts go to the active window.
    QVERIFY(m_ui->activate());
    QTest::keyClick(m_ui->window(), Qt::Key_Z, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(deviceValue(100, "in/3/gain").toDouble() - before) < 0.05, 30000);
    QTest::keyClick(m_ui->window(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(deviceValue(100, "in/3/gain").toDouble() - (before + 1)) < 0.05, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(input->gain()->value() - (before + 1)) < 0.05, 30000);

    // Typed beyond the range: the field says so, the device gets the limit.
    QQuickItem *notice = slice->findChild<QQuickItem *>(QStringLiteral("limitNotice"));
    QVERIFY(notice && !notice->isVisible());
    m_ui->typeInto(notice->parentItem(), QStringLiteral("35"));
    QTRY_VERIFY(notice->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(deviceValue(100, "in/3/gain").toDouble() - 20) < 0.05, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(input->gain()->value() - 20) < 0.05, 30000);
    m_ui->window()->contentItem()->forceActiveFocus();
    QTest::keyClick(m_ui->window(), Qt::Key_Z, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(deviceValue(100, "in/3/gain").toDouble() - (before + 1)) < 0.05, 30000);
    // And the wheel's step: the device as it was, for the cases after this one.
    QTest::keyClick(m_ui->window(), Qt::Key_Z, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(deviceValue(100, "in/3/gain").toDouble() - before) < 0.05, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(input->gain()->value() - before) < 0.05, 30000);
}

void TestEqViewsLab::cellDragMovesDeviceAndCurve()
{
    Machine *machine = joinSession(100);
    QVERIFY(machine);
    openTab(machine, QStringLiteral("EQ"));
    QQuickItem *freq = nullptr;
    QTRY_VERIFY((freq = m_ui->item(QStringLiteral("cellFreq_IIR2"))) && freq->isVisible());
    Parametric *cell = machine->inputList().at(0)->eqCells().at(1);
    const double f0 = cell->freq()->value();
    const double g0 = cell->gain()->value();
    auto *graph = m_ui->item(QStringLiteral("eqGraph"))->property("graphData").value<GraphData *>();
    QVERIFY(graph);
    QTRY_VERIFY(graph->globalCurve() && !graph->globalCurve()->yValues().isEmpty());
    const QVector<qreal> curveBefore = graph->globalCurve()->yValues();

    // 100 pixels right (5 steps: × e^0.5) and 100 up (+2 dB).
    settle();
    m_ui->drag(freq, QPoint(100, -100));
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(cell->freq()->value() / f0 - std::exp(0.5)) < 0.05, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(cell->gain()->value() - (g0 + 2)) < 0.15, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(
        qAbs(deviceValue(100, "in/1/eq/2/freq").toDouble() - cell->freq()->value()) < 1, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(
        qAbs(deviceValue(100, "in/1/eq/2/gain").toDouble() - cell->gain()->value()) < 0.05, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(graph->globalCurve()->yValues() != curveBefore, 30000);
    // The peak of the total response sits near the new frequency, once the
    // curve's coalesced rebuild has taken both of the cell's values.
    const auto peakFrequency = [graph] {
        const QVector<qreal> xs = graph->globalCurve()->xValues();
        const QVector<qreal> ys = graph->globalCurve()->yValues();
        if (xs.isEmpty() || xs.size() != ys.size())
            return 0.0;
        return double(xs.at(int(std::max_element(ys.begin(), ys.end()) - ys.begin())));
    };
    QTRY_VERIFY2_WITH_TIMEOUT(qAbs(std::log(peakFrequency() / cell->freq()->value())) < 0.1,
        qPrintable(QString::number(peakFrequency())), 10000);
}

void TestEqViewsLab::bypassTwiceRestoresGains()
{
    Machine *machine = joinSession(100);
    QVERIFY(machine);
    openTab(machine, QStringLiteral("EQ"));
    QTRY_VERIFY(m_ui->isShown(QStringLiteral("bypassButton")));
    QCOMPARE(deviceValue(100, "in/1/eq/2/gain").toDouble(), 6.0);

    QVERIFY(m_ui->click(QStringLiteral("bypassButton")));
    QTRY_VERIFY(m_system->currentBypass());
    QTRY_COMPARE_WITH_TIMEOUT(deviceValue(100, "in/1/eq/2/gain").toDouble(), 0.0, 30000);
    QVERIFY(m_ui->click(QStringLiteral("bypassButton")));
    QTRY_VERIFY(!m_system->currentBypass());
    QTRY_COMPARE_WITH_TIMEOUT(deviceValue(100, "in/1/eq/2/gain").toDouble(), 6.0, 30000);
}

void TestEqViewsLab::groupStripDrivesMembers()
{
    Machine *left = joinSession(100);
    Machine *right = joinSession(200);
    QVERIFY(left && right);
    m_system->actionAddGroup();
    QTRY_COMPARE(m_system->groupMap().size(), 1);
    Group *group = m_system->groupMap().first();
    group->actionToggleMachineModule(left, 0);
    group->actionToggleMachineModule(right, 2);
    QTRY_VERIFY_WITH_TIMEOUT(left->inputList().at(0)->groupMemberShip().value(group->index()), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(right->inputList().at(2)->groupMemberShip().value(group->index()), 30000);
    if (m_system->currentMachine())
        m_system->actionToggleMachineSelection(m_system->currentMachine());
    m_system->actionToggleGroupSelection(group);
    QTRY_VERIFY(m_ui->isShown(QStringLiteral("groupSlice")));

    // The member list: machine, module letter and the input's name.
    QQuickItem *members = m_ui->item(QStringLiteral("groupMembers"));
    QVERIFY(members);
    QTRY_COMPARE_WITH_TIMEOUT(members->property("count").toInt(), 2, 30000);
    const QStringList rows = m_ui->item(QStringLiteral("groupTable"))->property("members").toStringList();
    QCOMPARE(rows.size(), 2);
    QVERIFY2(rows.value(0).startsWith(QStringLiteral("Stage left A: ")), qPrintable(rows.join('|')));
    QVERIFY2(rows.value(1).startsWith(QStringLiteral("Stage right C: ")), qPrintable(rows.join('|')));
    QQuickItem *firstRow = nullptr;
    QTRY_VERIFY((firstRow = m_ui->item(QStringLiteral("groupMember_0"))));
    QCOMPARE(firstRow->childItems().value(0)->property("text").toString(), rows.value(0));

    // Twenty pixels up the group fader: +5 dB in both devices' group slots of those inputs.
    QQuickItem *knob = child(m_ui->item(QStringLiteral("groupSlice")), QStringLiteral("faderKnob"));
    QVERIFY(knob);
    settle();
    const QPointF at = knob->mapToScene(QPointF(knob->width() / 2, knob->height() / 2));
    QVERIFY2(
        m_ui->window()->contentItem()->childAt(at.x(), at.y()) != nullptr, "the group fader is on screen");
    m_ui->drag(knob, QPoint(0, -20));
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(group->gain()->value() - 5) < 0.3, 30000);
    const QString slot = QStringLiteral("in/%1/group/%2/gain");
    // Against the group's value as it stands: the drag's last echo may still move it.
    QTRY_VERIFY_WITH_TIMEOUT(
        qAbs(deviceValue(100, slot.arg(1).arg(group->index() + 1)).toDouble() - group->gain()->value())
            < 0.05,
        30000);
    QTRY_VERIFY_WITH_TIMEOUT(
        qAbs(deviceValue(200, slot.arg(3).arg(group->index() + 1)).toDouble() - group->gain()->value())
            < 0.05,
        30000);
    const double g = group->gain()->value();
    QCOMPARE(deviceValue(200, slot.arg(1).arg(group->index() + 1)).toDouble(), 0.0);

    // Its equaliser: the group's first cell 100 pixels up, +2 dB in both
    // devices' group cells of those inputs.
    QQuickItem *cellGain
        = child(m_ui->item(QStringLiteral("groupEqualizer")), QStringLiteral("cellGain_IIR1"));
    QVERIFY(cellGain);
    settle();
    m_ui->drag(cellGain, QPoint(0, -100));
    Parametric *cell = group->eqCells().at(0);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(cell->gain()->value() - 2) < 0.15, 30000);
    const QString cellSlot = QStringLiteral("in/%1/group/%2/eq/1/gain");
    QTRY_VERIFY_WITH_TIMEOUT(
        qAbs(deviceValue(100, cellSlot.arg(1).arg(group->index() + 1)).toDouble() - cell->gain()->value())
            < 0.05,
        30000);
    QTRY_VERIFY_WITH_TIMEOUT(
        qAbs(deviceValue(200, cellSlot.arg(3).arg(group->index() + 1)).toDouble() - cell->gain()->value())
            < 0.05,
        30000);

    // A member's EQ tab: its member table names the group with its gain and
    // adds it to the input's own gain.
    m_system->actionToggleGroupSelection(group);
    openTab(left, QStringLiteral("EQ"));
    QTRY_VERIFY(m_ui->click(QStringLiteral("eqInput_A")));
    QQuickItem *row = nullptr;
    QTRY_VERIFY((row = shown(QStringLiteral("memberRow_1"))));
    const QVariantList cells = row->property("rowCells").toList();
    QCOMPARE(cells.value(0).toString(), group->name()->value());
    QCOMPARE(cells.value(1).toString(), QString::number(g, 'f', 1));
    const QVariantList total = shown(QStringLiteral("memberRow_2"))->property("rowCells").toList();
    QCOMPARE(total.value(0).toString(), QStringLiteral("TOTAL:"));
    QCOMPARE(
        total.value(1).toString(), QString::number(left->inputList().at(0)->gain()->value() + g, 'f', 1));
    // And the equaliser draws the group's total response in red.
    QQuickItem *groupCurve = shown(QStringLiteral("groupCurve"));
    QVERIFY(groupCurve && groupCurve->isVisible());
    auto *groupData = shown(QStringLiteral("eqGraph"))->property("groupData").value<GraphData *>();
    QVERIFY(groupData);
    // Rebuilds are coalesced: the curve follows the cell a moment later.
    const auto groupPeak = [groupData] {
        const QVector<qreal> gy
            = groupData->globalCurve() ? groupData->globalCurve()->yValues() : QVector<qreal>();
        return gy.isEmpty() ? -100.0 : *std::max_element(gy.begin(), gy.end());
    };
    QTRY_VERIFY2_WITH_TIMEOUT(
        qAbs(groupPeak() - cell->gain()->value()) < 0.3, qPrintable(QString::number(groupPeak())), 10000);
}

// A change made on the device's front panel reaches the cell's fields, the
// curves and what is drawn on the screen.
void TestEqViewsLab::frontPanelMovesCurve()
{
    Machine *machine = joinSession(100);
    QVERIFY(machine);
    openTab(machine, QStringLiteral("EQ"));
    QQuickItem *freq = nullptr;
    QTRY_VERIFY((freq = shown(QStringLiteral("cellFreq_IIR2"))) && freq->isVisible());
    auto *graph = shown(QStringLiteral("eqGraph"))->property("graphData").value<GraphData *>();
    QVERIFY(graph);
    QQuickItem *plot = shown(QStringLiteral("eqPlot"));
    const auto columnOf = [&](double hz) { return plot->width() * std::log(hz / 20) / std::log(1000.0); };
    // The starting peak: +6 dB at 1 kHz.
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(drawnPeakColumn() - columnOf(1000)) < 8, 10000);

    m_rig.send(100, "set 100 in/1/eq/2/freq 4000\nset 100 in/1/eq/2/gain 9\n");
    Parametric *cell = machine->inputList().at(0)->eqCells().at(1);
    // As the device stores them: the frequency in steps of its own.
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(cell->freq()->value() - 4000) < 2, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(cell->gain()->value(), 9.0, 30000);
    QTRY_COMPARE(freq->property("displayText").toString(), QStringLiteral("4.0k"));
    const QVector<qreal> xs = graph->globalCurve()->xValues();
    const QVector<qreal> ys = graph->globalCurve()->yValues();
    const int peak = int(std::max_element(ys.begin(), ys.end()) - ys.begin());
    QVERIFY2(qAbs(std::log(xs.at(peak) / 4000)) < 0.1, qPrintable(QString::number(xs.at(peak))));
    QVERIFY2(qAbs(ys.at(peak) - 9) < 0.5, qPrintable(QString::number(ys.at(peak))));
    // On the screen the accent line's highest point has moved two octaves right.
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(drawnPeakColumn() - columnOf(4000)) < 8, 10000);
}

// Copy on one device's input A, paste on the other device's input B: the
// values arrive at the second device; the first keeps its own.
void TestEqViewsLab::copyPasteEqToOtherMachine()
{
    Machine *left = joinSession(100);
    Machine *right = joinSession(200);
    QVERIFY(left && right);
    openTab(left, QStringLiteral("EQ"));
    QTRY_VERIFY(m_ui->isShown(QStringLiteral("copyEqButton")));
    QTRY_VERIFY(m_ui->click(QStringLiteral("eqInput_A")));
    QTRY_COMPARE(m_system->settingsEqId(), 0);
    // A second shape on the copied input, from its own cell.
    QQuickItem *gain6 = nullptr;
    QTRY_VERIFY((gain6 = shown(QStringLiteral("cellGain_IIR6"))) && gain6->isVisible());
    settle();
    // Two steps of 50 pixels up: +2 dB (the table sits low in the window).
    m_ui->drag(gain6, QPoint(0, -100));
    Parametric *source6 = left->inputList().at(0)->eqCells().at(5);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(source6->gain()->value() - 2) < 0.15, 30000);
    const double copiedGain6 = source6->gain()->value();
    QVERIFY(m_ui->click(QStringLiteral("copyEqButton")));

    // The other machine, chosen by a click on its widget, its input B.
    if (m_system->currentMachine())
        m_system->actionToggleMachineSelection(m_system->currentMachine());
    QQuickItem *widget = nullptr;
    QTRY_VERIFY((widget = shown(QStringLiteral("machineWidget_Stage right"))) && widget->isVisible());
    settle();
    m_ui->clickTitle(widget);
    QTRY_COMPARE(m_system->currentMachine(), right);
    QTRY_VERIFY(m_ui->isShown(QStringLiteral("eqInput_B")));
    QVERIFY(m_ui->click(QStringLiteral("eqInput_B")));
    QTRY_COMPARE(m_system->settingsEqId(), 1);
    QCOMPARE(deviceValue(200, "in/2/eq/2/gain").toDouble(), 0.0);

    QVERIFY(m_ui->click(QStringLiteral("pasteEqButton")));
    Input *target = right->inputList().at(1);
    QTRY_COMPARE_WITH_TIMEOUT(target->eqCells().at(1)->gain()->value(), 6.0, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(deviceValue(200, "in/2/eq/2/gain").toDouble(), 6.0, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(deviceValue(200, "in/2/eq/2/freq").toDouble() - 1000) < 1, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(deviceValue(200, "in/2/eq/6/gain").toDouble() - copiedGain6) < 0.05, 30000);
    // The shown curve is the pasted one; input A of that device and the
    // source device keep theirs.
    QQuickItem *shownGraph = shown(QStringLiteral("eqGraph"));
    QVERIFY(shownGraph);
    auto *graph = shownGraph->property("graphData").value<GraphData *>();
    QVERIFY(graph);
    const auto highest = [graph] {
        const QVector<qreal> ys = graph->globalCurve()->yValues();
        return ys.isEmpty() ? 0.0 : *std::max_element(ys.begin(), ys.end());
    };
    // The +6 dB cell at 1 kHz stands above the +2 dB one.
    QTRY_VERIFY2_WITH_TIMEOUT(qAbs(highest() - 6) < 0.5, qPrintable(QString::number(highest())), 10000);
    QCOMPARE(deviceValue(200, "in/1/eq/2/gain").toDouble(), 0.0);
    QCOMPARE(deviceValue(100, "in/1/eq/2/gain").toDouble(), 6.0);
}

// A stored, a cell changed (B), then each click of the flip button puts the
// other side on the device; the button shows the side.
void TestEqViewsLab::abCompareFlipsDevice()
{
    Machine *machine = joinSession(100);
    QVERIFY(machine);
    openTab(machine, QStringLiteral("EQ"));
    QTRY_VERIFY(m_ui->click(QStringLiteral("eqInput_A")));
    QTRY_COMPARE(m_system->settingsEqId(), 0);
    QQuickItem *flip = nullptr;
    QTRY_VERIFY((flip = shown(QStringLiteral("eqFlipButton"))) && flip->isVisible());
    QCOMPARE(deviceValue(100, "in/1/eq/2/gain").toDouble(), 6.0);
    QVERIFY(m_ui->click(QStringLiteral("eqStoreAButton")));
    QTRY_COMPARE(flip->property("name").toString(), QStringLiteral("B"));

    // Two steps of 50 pixels up: +2 dB on cell 2, the B side.
    QQuickItem *gain2 = nullptr;
    QTRY_VERIFY((gain2 = shown(QStringLiteral("cellGain_IIR2"))) && gain2->isVisible());
    settle();
    m_ui->drag(gain2, QPoint(0, -100));
    Parametric *cell = machine->inputList().at(0)->eqCells().at(1);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(cell->gain()->value() - 8) < 0.15, 30000);
    const double b = cell->gain()->value();
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(deviceValue(100, "in/1/eq/2/gain").toDouble() - b) < 0.05, 30000);

    QVERIFY(m_ui->click(QStringLiteral("eqFlipButton")));
    QTRY_COMPARE_WITH_TIMEOUT(deviceValue(100, "in/1/eq/2/gain").toDouble(), 6.0, 30000);
    QTRY_COMPARE(flip->property("name").toString(), QStringLiteral("A"));
    QTRY_COMPARE_WITH_TIMEOUT(cell->gain()->value(), 6.0, 30000);
    QVERIFY(m_ui->click(QStringLiteral("eqFlipButton")));
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(deviceValue(100, "in/1/eq/2/gain").toDouble() - b) < 0.05, 30000);
    QTRY_COMPARE(flip->property("name").toString(), QStringLiteral("B"));
    // The frequency was the same on both sides: nothing written to it.
    QVERIFY(qAbs(deviceValue(100, "in/1/eq/2/freq").toDouble() - 1000) < 1);
}

// The EQ selector offers the outputs fed by the chosen input's module, as
// the routing changes on the device; an output's cell dragged reaches the
// device's output, not the input.
void TestEqViewsLab::outputEqFollowsRoutingAndDrags()
{
    Machine *machine = joinSession(100);
    QVERIFY(machine);
    openTab(machine, QStringLiteral("EQ"));
    QTRY_VERIFY(m_ui->click(QStringLiteral("eqInput_A")));
    QTRY_COMPARE(m_system->settingsEqId(), 0);
    QVERIFY(!shown(QStringLiteral("eqOutput_2")));

    // Outputs 2 and 5 routed to DSP A on the front panel: their buttons come.
    m_rig.send(100, "set 100 out/2/source DSP A\nset 100 out/5/source DSP A\n");
    QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("eqOutput_2")), 30000);
    QTRY_VERIFY(shown(QStringLiteral("eqOutput_5")));
    QVERIFY(!shown(QStringLiteral("eqOutput_1")));
    settle();
    // Found again by name: the buttons are made again as the routing changes.
    QVERIFY(m_ui->click(QStringLiteral("eqOutput_2")));
    QTRY_COMPARE(m_system->subSettingsEqId(), 2);

    // The output's first cell 100 pixels up: +2 dB on output 2 of the device.
    Output *out2 = machine->outputList().at(1);
    const double g0 = out2->eqCells().at(0)->gain()->value();
    const QString inputBefore = deviceValue(100, "in/1/eq/1/gain");
    QQuickItem *gain = nullptr;
    QTRY_VERIFY((gain = shown(QStringLiteral("cellGain_IIR1"))));
    settle();
    m_ui->drag(gain, QPoint(0, -100));
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(out2->eqCells().at(0)->gain()->value() - (g0 + 2)) < 0.15, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(
        qAbs(deviceValue(100, "out/2/eq/1/gain").toDouble() - out2->eqCells().at(0)->gain()->value()) < 0.05,
        30000);
    QCOMPARE(deviceValue(100, "in/1/eq/1/gain"), inputBefore);

    // Output 5 routed elsewhere: its button goes.
    m_rig.send(100, "set 100 out/5/source DSP B\n");
    QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("eqOutput_5")), 30000);
    QVERIFY(shown(QStringLiteral("eqOutput_2")));
}

QTEST_MAIN(TestEqViewsLab)
#include "tst_eqviewslab.moc"
