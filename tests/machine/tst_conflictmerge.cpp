/*
 * Brings a machine into conflict with its device and checks how ConflictMerge settles it.
 * reconnect() plays the device: it reports the machine's own values except for chosen overrides
 * and ends with device_handle, after which the status is either Connected or ConnectedDirty.
 * choices() then compares the difference, resolves it with the sides its table names and reads the
 * writes recorded in host.sent. A second device_handle report completes the cycle and makes the
 * machine Connected.
 */
#include <QtTest>

#include "conflictmerge.h"
#include "machine.h"
#include "machinetesthost.h"
#include "parameter.h"

// A dirty machine resolved slot by slot, against a host that keeps what the
// machine sends: the difference shown, each side's values pushed, the status.
class TstConflictMerge : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { ComMessage::registerMetaType(); }
    void choices_data();
    void choices();
    void onlyADirtyMachine();

private:
    static void reconnect(Machine &m, const QMap<QString, QVariant> &overrides);
};

namespace {
ComMessage valueMsg(const Machine &m, const QString &name, const QVariant &value)
{
    return ComMessage(quint16(m.handle()), ComMessage::Write, name, value);
}
} // namespace

// Connects the machine and lets its device report the session's values, except `overrides`.
void TstConflictMerge::reconnect(Machine &m, const QMap<QString, QVariant> &overrides)
{
    // The order is part of the setup: Connected first, then the values, device_handle last. That
    // is why the loop leaves device_handle out.
    m.handleComMessage(ComMessage(quint16(m.handle()), ComMessage::Connected));
    const QStringList names = m.parameterNames();
    for (const QString &name : names) {
        if (name == QLatin1String("device_handle") || !Machine::isRefreshableParameter(name))
            continue;
        // Without an override the device echoes the current value, so the session's values must be
        // set before this function is called.
        m.handleComMessage(valueMsg(m, name, overrides.value(name, m.parameter(name)->value())));
    }
    // The length 2 is needed because the array starts with a zero byte. The bytes are fixed and go
    // with handle 7, which both tests use.
    m.handleComMessage(valueMsg(m, QStringLiteral("device_handle"), QByteArray("\x00\x07", 2)));
}

void TstConflictMerge::choices_data()
{
    QTest::addColumn<QString>("blockKey");
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("lineSide");
    // Values the device is sent, in order: in/2/gain, out/1/eq/2/gain, out/3/eq/1/freq.
    QTest::addColumn<QVariantList>("pushed");
    // Never used as a side: rows with it have an empty line, and choices() then adds no entry to
    // merge.lines.
    const int none = -1;
    // The session holds -9, -3 and 200, the device -1, 5 and 400. What no block or line names is
    // taken from the session.
    QTest::newRow("everything from the session")
        << QString() << QString() << none << QVariantList { -9.0, -3.0, 200.0 };
    QTest::newRow("EQ from the device") << "eq" << QString() << none << QVariantList { -9.0, 5.0, 400.0 };
    QTest::newRow("EQ of out/1 from the device")
        << "out/1 eq" << QString() << none << QVariantList { -9.0, 5.0, 200.0 };
    // A line outranks its block: "eq" alone would push 400 for this frequency, the line brings
    // back 200.
    QTest::newRow("EQ from the device but one line")
        << "eq"
        << "out/3/eq/1/freq" << int(ConflictMerge::Session) << QVariantList { -9.0, 5.0, 200.0 };
    QTest::newRow("one line from the device")
        << QString() << "in/2/gain" << int(ConflictMerge::Device) << QVariantList { -1.0, -3.0, 200.0 };
}

void TstConflictMerge::choices()
{
    QFETCH(QString, blockKey);
    QFETCH(QString, line);
    QFETCH(int, lineSide);
    QFETCH(QVariantList, pushed);
    MachineTestHost host;
    Machine m(&host, 7, QStringLiteral("Pelion"));
    m.parameter("in/2/gain")->setValue(-9.0);
    m.parameter("out/1/eq/2/gain")->setValue(-3.0);
    m.parameter("out/3/eq/1/freq")->setValue(200.0);
    reconnect(m, { { "in/2/gain", -1.0 }, { "out/1/eq/2/gain", 5.0 }, { "out/3/eq/1/freq", 400.0 } });
    QCOMPARE(m.connectionStatus(), Machine::ConnectedDirty);

    // The question shows the difference: the session's value, then the device's.
    const QList<SlotDifference> diff = ConflictMerge::difference(m);
    // Exactly the three overrides; slots reported with the session's value don't count as
    // differences.
    QCOMPARE(diff.size(), 3);
    QCOMPARE(diff.at(0).path, QStringLiteral("in/2/gain"));
    QCOMPARE(diff.at(0).left.toDouble(), -9.0);
    QCOMPARE(diff.at(0).right.toDouble(), -1.0);
    QCOMPARE(diff.at(1).path, QStringLiteral("out/1/eq/2/gain"));
    QCOMPARE(diff.at(2).path, QStringLiteral("out/3/eq/1/freq"));

    ConflictMerge merge;
    if (!blockKey.isEmpty())
        merge.blocks.insert(blockKey, ConflictMerge::Device);
    if (!line.isEmpty())
        merge.lines.insert(line, ConflictMerge::Side(lineSide));
    // Drops what connecting sent, so that only writes of the resolution are collected below.
    host.sent.clear();
    QVERIFY(ConflictMerge::resolve(m, merge));
    QCOMPARE(m.connectionStatus(), Machine::ResolvingConflicts);
    QMap<QString, QVariant> written;
    for (const ComMessage &msg : qAsConst(host.sent)) {
        // If a slot is written twice, the map keeps the later value, the one the device ends up
        // with.
        if (msg.type == ComMessage::Write)
            written.insert(msg.name, msg.value);
    }
    // A slot that was never written would read as 0, which no row expects, so a missing write
    // fails too.
    QCOMPARE(written.value("in/2/gain").toDouble(), pushed.at(0).toDouble());
    QCOMPARE(written.value("out/1/eq/2/gain").toDouble(), pushed.at(1).toDouble());
    QCOMPARE(written.value("out/3/eq/1/freq").toDouble(), pushed.at(2).toDouble());
    // Everything else is pushed as Apply pushes it, and the session holds the merge.
    QVERIFY(written.contains("name"));
    QCOMPARE(m.parameter("out/1/eq/2/gain")->value().toDouble(), pushed.at(1).toDouble());

    // Connected once the device has it all.
    m.handleComMessage(valueMsg(m, QStringLiteral("device_handle"), QByteArray("\x00\x07", 2)));
    QCOMPARE(m.connectionStatus(), Machine::Connected);
    QVERIFY(ConflictMerge::difference(m).isEmpty());
}

void TstConflictMerge::onlyADirtyMachine()
{
    MachineTestHost host;
    Machine m(&host, 7, QStringLiteral("Pelion"));
    // Refused before any connection, and again below when connected without differences; the
    // second refusal must send nothing either.
    QVERIFY(!ConflictMerge::resolve(m, ConflictMerge()));
    reconnect(m, {});
    QCOMPARE(m.connectionStatus(), Machine::Connected);
    host.sent.clear();
    QVERIFY(!ConflictMerge::resolve(m, ConflictMerge()));
    QVERIFY(host.sent.isEmpty());
    QVERIFY(ConflictMerge::difference(m).isEmpty());
}

QTEST_GUILESS_MAIN(TstConflictMerge)
#include "tst_conflictmerge.moc"
