#include <QSignalSpy>
#include <QtTest>

#include "machinetesthost.h"
#include "parameter.h"
#include "slotmap.h"

// Reports that change a setting of a connected session machine without a
// write of ours to explain them are the device's own edits (its front panel,
// another controller); echoes of our writes, readings, records, orphans and
// refreshes are not.
class TstDeviceEdits : public QObject
{
    Q_OBJECT

private slots:
    void deviceEdits_data();
    void deviceEdits();
    void ownWriteWindowEnds();
};

void TstDeviceEdits::deviceEdits_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("orphan");
    QTest::addColumn<bool>("refreshed");
    QTest::addColumn<bool>("wroteBefore");
    QTest::addColumn<bool>("bySlot"); // as a connection hands it in: with the slot's index
    QTest::addColumn<bool>("edit");

    QTest::newRow("gain turned on the device")
        << "out/2/gain" << QVariant(-7.5) << false << true << false << true << true;
    QTest::newRow("by name") << "in/1/mute" << QVariant(true) << false << true << false << false << true;
    QTest::newRow("the echo of our write")
        << "out/2/gain" << QVariant(-7.5) << false << true << true << true << false;
    QTest::newRow("the value it already had")
        << "out/2/gain" << QVariant(0.0) << false << true << false << true << false;
    QTest::newRow("a meter") << "out/2/meter" << QVariant(-20.0) << false << true << false << true << false;
    QTest::newRow("an orphan's") << "out/2/gain" << QVariant(-7.5) << true << true << false << true << false;
    QTest::newRow("while refreshing")
        << "out/2/gain" << QVariant(-7.5) << false << false << false << true << false;
}

void TstDeviceEdits::deviceEdits()
{
    QFETCH(QString, name);
    QFETCH(QVariant, value);
    QFETCH(bool, orphan);
    QFETCH(bool, refreshed);
    QFETCH(bool, wroteBefore);
    QFETCH(bool, bySlot);
    QFETCH(bool, edit);

    MachineTestHost host;
    if (orphan)
        host.orphans.insert(7);
    Machine amp(&host, 7, QStringLiteral("ArcoS"));
    amp.setConnectionStatus(Machine::Connected);
    amp.setIsRefreshed(refreshed);
    Parameter *p = amp.parameter(name);
    QVERIFY(p);
    p->setValue(name.endsWith(QLatin1String("mute")) ? QVariant(false) : QVariant(0.0));
    if (wroteBefore)
        amp.writeParameter(name, value);
    QSignalSpy edits(&amp, &Machine::deviceEdited);
    int slotIndex = -1;
    if (bySlot) {
        const SlotMap &map = SlotMap::slotMapForModel(amp.modelName());
        const SlotDef &def = map.slotByName(name);
        QVERIFY(def.isValid());
        map.slotById(def.objectId(), def.fieldId(), &slotIndex);
        QVERIFY(slotIndex >= 0);
    }
    amp.applyDeviceValue(name, value, slotIndex);
    QCOMPARE(p->value().toString(), value.toString()); // taken in every case
    QCOMPARE(edits.count(), edit ? 1 : 0);
    if (edit) {
        QCOMPARE(edits.at(0).at(0).toString(), name);
        QCOMPARE(edits.at(0).at(2).toString(), value.toString());
    }
}

// Our write explains the reports of its slot only for a while.
void TstDeviceEdits::ownWriteWindowEnds()
{
    MachineTestHost host;
    MachineTiming timing;
    timing.ownWriteWindowMs = 100;
    host.setMachineTiming(timing);
    Machine amp(&host, 7, QStringLiteral("ArcoS"));
    amp.setConnectionStatus(Machine::Connected);
    amp.setIsRefreshed(true);
    QSignalSpy edits(&amp, &Machine::deviceEdited);
    amp.writeParameter(QStringLiteral("out/1/gain"), -3.0);
    amp.applyDeviceValue(QStringLiteral("out/1/gain"), -3.0);
    amp.applyDeviceValue(QStringLiteral("out/3/gain"), -4.0); // another slot
    QCOMPARE(edits.count(), 1);
    // Each try hands in another value, as a knob turned on the device would.
    int turn = 0;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            amp.applyDeviceValue(QStringLiteral("out/1/gain"), ++turn % 2 ? -9.0 : -10.0);
            return edits.count() >= 2;
        }(),
        5000);
    QCOMPARE(edits.last().at(0).toString(), QStringLiteral("out/1/gain"));
}

QTEST_GUILESS_MAIN(TstDeviceEdits)
#include "tst_deviceedits.moc"
