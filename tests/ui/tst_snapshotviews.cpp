// The snapshot and merge views in a real window, driven with real mouse and
// key events, against a system of virtual machines and one made dirty by
// the reports of a device.
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

#include "differencemodel.h"
#include "machine.h"
#include "parameter.h"
#include "snapshotstore.h"
#include "startup.h"
#include "system.h"
#include "windowdriver.h"

// Loads single QML views through show() and checks that what is clicked in them changes the
// machines of a System as chosen. One test takes a snapshot and recalls only part of it; the other
// plays a device whose reports disagree with the session and merges the two. Both set up
// parameters in code, count the differences in the model, click, and then read the parameters
// back. Each test declares its System before the driver, so the view is destroyed first.
class TstSnapshotViews : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void takeAndRecallOnlyEq();
    void mergeFromTheWindow();

private:
    std::unique_ptr<WindowDriver> show(System *system, const QString &file);
};

void TstSnapshotViews::initTestCase()
{
    ComMessage::registerMetaType();
    // Paths asked of QStandardPaths from here on lie in test locations, apart from the user's own
    // files, so this comes before the first System.
    QStandardPaths::setTestModeEnabled(true);
    Startup::registerQmlTypes();
}

// Returns null after logging the reason if the view does not load, so callers check the pointer
// first. The driver keeps the raw system pointer, and the system must outlive it.
std::unique_ptr<WindowDriver> TstSnapshotViews::show(System *system, const QString &file)
{
    auto ui = std::make_unique<WindowDriver>(system);
    QString error;
    if (!ui->loadView(file, QSize(1000, 600), &error)) {
        qWarning().noquote() << error;
        return nullptr;
    }
    return ui;
}

void TstSnapshotViews::takeAndRecallOnlyEq()
{
    System system(nullptr, ComClientTiming(), 200);
    system.actionAddVirtualMachine();
    Machine *m = system.machineMap().last();
    system.setCurrentMachine(m);
    m->writeParameter("out/1/eq/2/gain", -3.0);
    auto ui = show(&system, QStringLiteral("SnapshotsView.qml"));
    QVERIFY(ui);

    // The click gives the name field the focus; the letters that follow are sent to the window and
    // go wherever the focus is.
    QVERIFY(ui->clickShown("snapshotName"));
    for (const char c : QByteArray("Verse"))
        QTest::keyClick(ui->window(), c);
    QVERIFY(ui->clickShown("snapshotTake"));
    QTRY_COMPARE(system.snapshots()->names(), QStringList({"Verse"}));

    // Two parameters now depart from the snapshot, the EQ gain with 2 against -3 and the input
    // gain with -9, hence the two rows expected below.
    m->writeParameter("out/1/eq/2/gain", 2.0);
    m->writeParameter("in/1/gain", -9.0);
    QVERIFY(ui->clickShown("snapshot_Verse"));
    QTRY_COMPARE(system.differences()->rowCount(), 2);
    QVERIFY(ui->shownItem("differenceLeft_out/1/eq/2/gain"));

    // Narrows the recall to the EQ: its gain returns from 2 to -3, while the input gain keeps -9
    // although the snapshot differs there too.
    QVERIFY(ui->clickShown("snapshotScope_eq"));
    QVERIFY(ui->clickShown("snapshotRecall"));
    QTRY_COMPARE(m->parameter("out/1/eq/2/gain")->value().toDouble(), -3.0);
    QCOMPARE(m->parameter("in/1/gain")->value().toDouble(), -9.0);
    QCOMPARE(m->parameter("mute_all")->value().toBool(), false);
}

void TstSnapshotViews::mergeFromTheWindow()
{
    System system(nullptr, ComClientTiming(), 200);
    system.actionAddVirtualMachine();
    Machine *m = system.machineMap().last();
    m->writeParameter("out/1/eq/2/gain", -3.0);
    m->writeParameter("in/1/gain", -9.0);
    // Hands the machine a write message under its own handle, as if the device had sent it.
    const auto report = [m](const QString &name, const QVariant &v) {
        m->handleComMessage(ComMessage(quint16(m->handle()), ComMessage::Write, name, v));
    };
    m->handleComMessage(ComMessage(quint16(m->handle()), ComMessage::Connected));
    // Echoes the session's own values back, so these parameters agree on both sides. device_handle
    // is held back because its report comes last and completes the exchange.
    for (const QString &name : m->parameterNames()) {
        if (name != QLatin1String("device_handle") && Machine::isRefreshableParameter(name))
            report(name, m->parameter(name)->value());
    }
    // Only these two reports contradict the session: 4 against -3 and -1 against -9.
    report("out/1/eq/2/gain", 4.0);
    report("in/1/gain", -1.0);
    // The length is given because the first byte is zero; read as a C string, the array would be
    // empty.
    report("device_handle", QByteArray("\x00\x07", 2));
    QCOMPARE(m->connectionStatus(), Machine::ConnectedDirty);

    auto ui = show(&system, QStringLiteral("ConflictMergeView.qml"));
    QVERIFY(ui);
    // Functions written in QML take their arguments as QVariant, so the machine pointer is wrapped
    // before the call.
    QVERIFY(QMetaObject::invokeMethod(ui->root(), "open", Q_ARG(QVariant, QVariant::fromValue(m))));
    QTRY_COMPARE(system.differences()->rowCount(), 2);
    // The EQ line from the device, the gains left to the session.
    QVERIFY(ui->clickShown("differenceRight_out/1/eq/2/gain"));
    // Row 1 is the EQ line that was clicked; the input gain keeps the session's side.
    QTRY_VERIFY(system.differences()->data(system.differences()->index(1), DifferenceModel::TakesRightRole).toBool());
    QVERIFY(ui->clickShown("conflictMerge"));
    QTRY_COMPARE(m->connectionStatus(), Machine::ResolvingConflicts);
    // The merge stays in ResolvingConflicts until the device reports its handle once more. Then
    // the EQ gain has the device's 4 and the input gain the session's -9.
    report("device_handle", QByteArray("\x00\x07", 2));
    QCOMPARE(m->connectionStatus(), Machine::Connected);
    QCOMPARE(m->parameter("out/1/eq/2/gain")->value().toDouble(), 4.0);
    QCOMPARE(m->parameter("in/1/gain")->value().toDouble(), -9.0);
}

QTEST_MAIN(TstSnapshotViews)
#include "tst_snapshotviews.moc"
