// Key steps against a simulated Pelion on a private test network: Up and
// Shift+Up on a focused gain field reach the device, quick presses make one
// undo step, and Ctrl+Z (the focus still in the field) brings the device
// back, Ctrl+Shift+Z again.

#include "editjournal.h"
#include "input.h"
#include "machine.h"
#include "netlab.h"
#include "slotmetatypes.h"
#include "startup.h"
#include "system.h"
#include "windowdriver.h"

#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryFile>
#include <QtTest>

#include <memory>

class TestKeyboardLab : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void arrowStepsReachDeviceAndUndo();

private:
    QString deviceValue(int handle, const QString &path);

    std::unique_ptr<NetLab> m_lab;
    QProcess *m_sim = nullptr;
    QTemporaryFile m_devices;
};

void TestKeyboardLab::initTestCase()
{
    NetLab::quietWriteLog();
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("the main window needs an X display (./test provides one)");
    Startup::registerQmlTypes();
    registerSlotMetaTypes();
    m_lab = std::make_unique<NetLab>();
    QString why;
    QVERIFY2(m_lab->setUp(2, &why) == NetLab::SetUp::Ready, qPrintable(why));
    QVERIFY(m_devices.open());
    m_devices.write(
        R"([{"model": "Pelion", "handle": 100, "name": "Stage left", "slots": {"in/2/gain": -6}}])");
    m_devices.flush();
    m_sim = m_lab->start(2, QStringLiteral(DEVSIM_PROGRAM), { "--devices", m_devices.fileName() });
    QVERIFY(m_lab->enter(1));
}

void TestKeyboardLab::cleanupTestCase()
{
    if (m_lab)
        m_lab->leave();
    m_lab.reset();
}

QString TestKeyboardLab::deviceValue(int handle, const QString &path)
{
    const QByteArray tag = QStringLiteral("devsim: get %1 %2 = ").arg(handle).arg(path).toUtf8();
    const int before = m_lab->output(m_sim).count(tag);
    m_sim->write(QStringLiteral("get %1 %2\n").arg(handle).arg(path).toUtf8());
    QByteArray out;
    if (!QTest::qWaitFor([&] { return (out = m_lab->output(m_sim)).count(tag) > before; }, 10000))
        return QStringLiteral("(no answer)");
    const int at = out.lastIndexOf(tag) + tag.size();
    return QString::fromUtf8(out.mid(at, out.indexOf('\n', at) - at)).trimmed();
}

void TestKeyboardLab::arrowStepsReachDeviceAndUndo()
{
    ComClientTiming timing;
    timing.heartbeatIntervalMs = 300;
    timing.deadPeerTimeoutMs = 1500;
    System system(nullptr, timing, 300);
    WindowDriver ui(&system);
    QString error;
    QVERIFY2(ui.load(&error), qPrintable(error));
    Machine *machine = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((machine = system.orphanMap().value(100))
            && machine->connectionStatus() == Machine::Connected && machine->isRefreshed(),
        40000);
    system.actionAddOrphanMachineToSession(machine);
    QTRY_VERIFY_WITH_TIMEOUT(system.machineMap().value(100) == machine && machine->isRefreshed(), 15000);
    Input *input = machine->inputList().at(1);
    QTRY_COMPARE_WITH_TIMEOUT(input->gain()->value(), -6.0, 15000);
    QVERIFY(ui.openSettings(machine, QStringLiteral("MIXER")));
    QQuickItem *slice = nullptr;
    QTRY_VERIFY((slice = ui.item(QStringLiteral("volumeSlice_in_1"))) && slice->isVisible());
    QQuickItem *field = slice->findChild<QQuickItem *>(QStringLiteral("gainField"));
    QVERIFY(field);
    ui.click(field);
    const auto focused = [&] {
        for (QQuickItem *it = ui.window()->activeFocusItem(); it; it = it->parentItem()) {
            if (it == field)
                return true;
        }
        return false;
    };
    QTRY_VERIFY(focused());
    QVERIFY(ui.activate());
    const int steps = system.editJournal()->steps().size();

    // One press, then a fine one straight after: the device follows both.
    QTest::keyClick(ui.window(), Qt::Key_Up);
    QTest::keyClick(ui.window(), Qt::Key_Up, Qt::ShiftModifier);
    QTRY_VERIFY2_WITH_TIMEOUT(qAbs(deviceValue(100, "in/2/gain").toDouble() - (-4.9)) < 0.05,
        qPrintable(QStringLiteral("device %1, window %2")
                       .arg(deviceValue(100, "in/2/gain"))
                       .arg(input->gain()->value())),
        30000);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(input->gain()->value() - (-4.9)) < 0.05, 30000);
    // Presses as close as a held key's repeats make one step, as a drag does.
    QCOMPARE(system.editJournal()->steps().size(), steps + 1);

    // Another test's window on the display may have taken the activation
    // meanwhile: the field has the focus again once this window is active.
    QVERIFY(ui.activate());
    QTRY_VERIFY(focused());
    QTest::keyClick(ui.window(), Qt::Key_Z, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(deviceValue(100, "in/2/gain").toDouble() - (-6.0)) < 0.05, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(input->gain()->value() - (-6.0)) < 0.05, 30000);
    QVERIFY(ui.activate());
    QTest::keyClick(ui.window(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(deviceValue(100, "in/2/gain").toDouble() - (-4.9)) < 0.05, 30000);
}

QTEST_MAIN(TestKeyboardLab)
#include "tst_keyboardlab.moc"
