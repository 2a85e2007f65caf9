/*
 * Checks how MachineDiff::compare turns two MachineValues, each a model name plus a hash from slot
 * path to value, into a list of SlotDifference entries. A table of single-slot pairs covers how a
 * path is classified and when two values count as equal. Separate tests cover sets that can't be
 * compared, paths present on one side only, and the order of the list. The last two tests go
 * through JSON: a Machine's values must survive saving and reading back, and members that don't
 * fit must be dropped on reading.
 */
#include <QtTest>

#include "machine.h"
#include "machinediff.h"
#include "machinetesthost.h"
#include "parameter.h"

Q_DECLARE_METATYPE(SlotDifference::Block)

// The difference of two sets of a machine's values: each class of slot, the
// values the device's conversion makes equal, models that differ and members
// one side lacks.
class TstMachineDiff : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { ComMessage::registerMetaType(); }
    void slotClasses_data();
    void slotClasses();
    void modelsThatDiffer();
    void missingMembers();
    void groupedByChannelAndBlock();
    void sessionEntryRoundTrip();
    void jsonOfWrongType();
};

namespace {
const QString kPelion = QStringLiteral("Pelion");

// Nothing is checked or converted here, so a test can pair any model with any path and a value of
// any type.
MachineValues set(const QString &model, const QHash<QString, QVariant> &values)
{
    MachineValues v;
    v.model = model;
    v.values = values;
    return v;
}
} // namespace

// Qt Test runs this before slotClasses and then runs slotClasses once per row. The columns must
// keep the order in which the row lambda streams its values, and their names and types must match
// the QFETCH lines.
void TstMachineDiff::slotClasses_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QVariant>("left");
    QTest::addColumn<QVariant>("right");
    // -1: no difference listed.
    QTest::addColumn<int>("block");
    QTest::addColumn<QString>("channel");
    QTest::addColumn<int>("cell");

    // The defaults for channel and cell suit rows that expect no difference, where neither is
    // checked. Elsewhere cell 0 is a real expectation: only EQ paths carry a number, so
    // in/1/low_shelf/2/gain must still report 0.
    auto row = [](const char *tag, const QString &model, const QString &path, const QVariant &l,
                   const QVariant &r, int block, const QString &channel = QString(), int cell = 0) {
        QTest::newRow(tag) << model << path << l << r << block << channel << cell;
    };
    const QString P = kPelion;
    const QString A = QStringLiteral("ArcoS");
    // Gains and mutes: the decibel grid is 1/200 dB.
    row("gain equal", P, "in/1/gain", -3.0, -3.0, -1);
    // On that grid -3.0 is -600 and -3.002 is -600.4, which falls on the same step. The next row's
    // -3.01 is -602 and so differs.
    row("gain within a device step", P, "in/1/gain", -3.0, -3.002, -1);
    row("gain a step apart", P, "in/1/gain", -3.0, -3.01, SlotDifference::Gains, "in/1");
    // The numeric type does not matter, so int 6 equals double 6.0. Text is not converted, though:
    // in the next row "6" against 6.0 is listed as a difference.
    row("gain int against double", P, "out/2/gain", 6, 6.0, -1);
    row("gain text against number", P, "out/2/gain", QStringLiteral("6"), 6.0, SlotDifference::Gains,
        "out/2");
    row("mute", P, "out/3/mute", true, false, SlotDifference::Gains, "out/3");
    row("mute same", P, "out/3/mute", false, false, -1);
    row("polarity", P, "in/2/polarity", false, true, SlotDifference::Gains, "in/2");
    row("aes trim", P, "in/1/aes_trim", 0.0, 1.0, SlotDifference::Gains, "in/1");
    row("amplifier gain", A, "out/1/gain", 0.0, 0.5, SlotDifference::Gains, "out/1");
    // Delay.
    row("delay", P, "out/1/delay", 1.5, 2.0, SlotDifference::Delay, "out/1");
    row("delay within a step", P, "out/1/delay", 1.5, 1.50001, -1);
    // Crossover: frequencies on the device's log grid, types as their choice.
    row("high pass", P, "out/1/high_pass/freq", 80.0, 90.0, SlotDifference::Crossover, "out/1");
    row("high pass within a step", P, "out/1/high_pass/freq", 1000.0, 1000.2, -1);
    row("low pass type", P, "out/4/low_pass/type", QStringLiteral("Butterworth 12dB"),
        QStringLiteral("Linkwitz-Riley 24dB"), SlotDifference::Crossover, "out/4");
    row("low pass type same", P, "out/4/low_pass/type", QStringLiteral("Bessel"), QStringLiteral("Bessel"),
        -1);
    // Shelves.
    row("input low shelf", P, "in/1/low_shelf/2/gain", 0.0, 3.0, SlotDifference::Shelves, "in/1");
    row("output high shelf", P, "out/8/high_shelf/freq", 8000.0, 9000.0, SlotDifference::Shelves, "out/8");
    row("fir high shelf", P, "in/2/fir_high_shelf/enable", false, true, SlotDifference::Shelves, "in/2");
    // EQ cells, with the cell's number.
    row("eq gain", P, "out/5/eq/7/gain", 0.0, -4.5, SlotDifference::Eq, "out/5", 7);
    row("eq width", P, "in/3/eq/2/width", 1.0, 0.5, SlotDifference::Eq, "in/3", 2);
    // On the logarithmic grid 1000.0 and 1000.2 share a step, while 1000.0 and 1001.0 in the next
    // row do not.
    row("eq freq within a step", P, "in/3/eq/2/freq", 1000.0, 1000.2, -1);
    row("eq freq a step apart", P, "in/3/eq/2/freq", 1000.0, 1001.0, SlotDifference::Eq, "in/3", 2);
    // Limiters.
    row("limiter threshold", P, "out/1/limiter/tmax_threshold", 20.0, 25.0, SlotDifference::Limiters,
        "out/1");
    row("limiter release", A, "out/2/limiter/tmax_release", 4.0, 8.0, SlotDifference::Limiters, "out/2");
    // Routing.
    row("output source", P, "out/1/source", QStringLiteral("A"), QStringLiteral("B"), SlotDifference::Routing,
        "out/1");
    // Names: only what the device's field holds counts.
    row("channel name", P, "out/1/name", QStringLiteral("Sub L"), QStringLiteral("Sub R"),
        SlotDifference::Names, "out/1");
    // Both names begin with the ten characters "Front fill" and differ only from the eleventh on,
    // so they are equal as far as the field goes.
    row("channel name past the field", P, "out/1/name", QStringLiteral("Front fill left"),
        QStringLiteral("Front fillXYZ"), -1);
    // A path with no in/ or out/ prefix is reported under the channel "machine".
    row("machine name", P, "name", QStringLiteral("Stage left"), QStringLiteral("Stage right"),
        SlotDifference::Names, "machine");
    // Settings of the machine itself.
    row("stereo link", P, "stereo_link_ab", QStringLiteral("false"), QStringLiteral("true"),
        SlotDifference::Settings, "machine");
    // Never compared: status, hide flags, network settings, preset facts, groups.
    row("meter", P, "in/1/meter", -60.0, -10.0, -1);
    // The path shares its start with out/1/high_pass/freq, which is compared, so the prefix alone
    // can't decide whether a slot counts.
    row("hide flag", P, "out/1/high_pass/freq_hide", false, true, -1);
    row("ip mode", P, "ip_mode", QStringLiteral("DHCP"), QStringLiteral("Static"), -1);
    row("preset name", P, "in/1/preset_name", QStringLiteral("A"), QStringLiteral("B"), -1);
    // This ends in "gain" under in/1 just as in/1/gain does, yet it must stay out of the list.
    row("group field", P, "in/1/group/1/gain", 0.0, 3.0, -1);
    row("mute all", P, "mute_all", false, true, -1);
    row("amplifier output type", A, "out/1/output_type", QStringLiteral("a"), QStringLiteral("b"), -1);
}

void TstMachineDiff::slotClasses()
{
    QFETCH(QString, model);
    QFETCH(QString, path);
    QFETCH(QVariant, left);
    QFETCH(QVariant, right);
    QFETCH(int, block);
    QFETCH(QString, channel);
    QFETCH(int, cell);

    const QList<SlotDifference> diff
        = MachineDiff::compare(set(model, { { path, left } }), set(model, { { path, right } }));
    if (block < 0) {
        QVERIFY2(diff.isEmpty(), qPrintable(path));
        return;
    }
    // A failed QCOMPARE returns from the test, so first() below is not reached with an empty list.
    QCOMPARE(diff.size(), 1);
    const SlotDifference &d = diff.first();
    QCOMPARE(d.path, path);
    QCOMPARE(int(d.block), block);
    QCOMPARE(d.channel, channel);
    QCOMPARE(d.cell, cell);
    // Both values as they were given, in engineering units.
    QCOMPARE(d.left, left);
    QCOMPARE(d.right, right);
    // The comparison is symmetric.
    QCOMPARE(MachineDiff::compare(set(model, { { path, right } }), set(model, { { path, left } })).size(), 1);
}

// An empty list does not prove equality: the gains 0.0 and 6.0 differ here, yet compare returns
// nothing because the models do. Callers have to ask comparable() to tell the two cases apart. A
// model that isn't known is not comparable even with itself.
void TstMachineDiff::modelsThatDiffer()
{
    const MachineValues pelion = set(kPelion, { { "in/1/gain", 0.0 } });
    const MachineValues pelionF = set(QStringLiteral("PelionF"), { { "in/1/gain", 6.0 } });
    const MachineValues unknown = set(QStringLiteral("Quill"), { { "in/1/gain", 6.0 } });
    QVERIFY(!MachineDiff::comparable(pelion, pelionF));
    QVERIFY(MachineDiff::compare(pelion, pelionF).isEmpty());
    QVERIFY(!MachineDiff::comparable(unknown, unknown));
    QVERIFY(MachineDiff::compare(unknown, set(QStringLiteral("Quill"), {})).isEmpty());
    QVERIFY(MachineDiff::comparable(pelion, pelion));
}

// A path held by one side only is listed with an invalid QVariant for the other side, not with a
// default value. The equal in/1/gain drops out, which leaves two entries.
void TstMachineDiff::missingMembers()
{
    const MachineValues left = set(kPelion, { { "in/1/gain", 0.0 }, { "out/1/delay", 2.0 } });
    const MachineValues right = set(kPelion, { { "in/1/gain", 0.0 }, { "out/2/eq/1/gain", 1.0 } });
    const QList<SlotDifference> diff = MachineDiff::compare(left, right);
    QCOMPARE(diff.size(), 2);
    QCOMPARE(diff.at(0).path, QStringLiteral("out/1/delay"));
    QCOMPARE(diff.at(0).left, QVariant(2.0));
    QVERIFY(!diff.at(0).right.isValid());
    QCOMPARE(diff.at(1).path, QStringLiteral("out/2/eq/1/gain"));
    QVERIFY(!diff.at(1).left.isValid());
    QCOMPARE(diff.at(1).right, QVariant(1.0));
}

// The hash has no order of its own, so compare must sort: the machine first, then inputs, then
// outputs, and within a channel gains before EQ before limiters. Numbers sort by value; as text,
// out/10 would come before out/2 and eq/10 before eq/2.
void TstMachineDiff::groupedByChannelAndBlock()
{
    const MachineValues left = set(kPelion,
        { { "out/10/gain", 1.0 }, { "out/2/limiter/tmax_threshold", 1.0 }, { "out/2/eq/2/gain", 1.0 },
            { "out/2/eq/10/gain", 1.0 }, { "out/2/gain", 1.0 }, { "in/2/delay", 1.0 },
            { "name", QStringLiteral("x") } });
    MachineValues right = left;
    // The non-const begin() detaches the copy from the data it shares with left, so left keeps its
    // values. Each of the seven slots then differs and must appear once in the result.
    for (auto it = right.values.begin(); it != right.values.end(); ++it)
        it.value() = it.key() == QLatin1String("name") ? QVariant(QStringLiteral("y")) : QVariant(2.0);
    QStringList paths;
    for (const SlotDifference &d : MachineDiff::compare(left, right))
        paths << d.path;
    QCOMPARE(paths,
        QStringList({ "name", "in/2/delay", "out/2/gain", "out/2/eq/2/gain", "out/2/eq/10/gain",
            "out/2/limiter/tmax_threshold", "out/10/gain" }));
}

void TstMachineDiff::sessionEntryRoundTrip()
{
    // A machine's values, saved as a session entry and read back, are its own values.
    MachineTestHost host;
    Machine machine(&host, 70000, kPelion);
    machine.parameter(QStringLiteral("out/1/eq/3/gain"))->setValue(-4.5);
    machine.parameter(QStringLiteral("out/2/high_pass/type"))->setValue(QStringLiteral("Bessel"));
    const MachineValues now = MachineValues::fromMachine(machine);
    // Guards the comparisons below, since two empty sets would also give no differences.
    QVERIFY(now.values.size() > 300);
    const QJsonObject entry = machine.toSessionJson().toObject();
    const MachineValues saved = MachineValues::fromJson(kPelion, entry);
    // Compare passes over status and other slots it never lists, so only the count shows whether
    // one of those was lost on the way.
    QCOMPARE(saved.values.size(), now.values.size());
    QVERIFY(MachineDiff::compare(now, saved).isEmpty());
    // The same trip through the value set's own toJson(), without the machine's session entry.
    const MachineValues again = MachineValues::fromJson(kPelion, now.toJson());
    QVERIFY(MachineDiff::compare(now, again).isEmpty());

    // And one change shows as that one slot.
    machine.parameter(QStringLiteral("out/1/eq/3/gain"))->setValue(-3.0);
    // The saved set goes in as left and the current one as right, so the old -4.5 is expected on
    // the left and the new -3.0 on the right.
    const QList<SlotDifference> diff = MachineDiff::compare(saved, MachineValues::fromMachine(machine));
    QCOMPARE(diff.size(), 1);
    QCOMPARE(diff.first().path, QStringLiteral("out/1/eq/3/gain"));
    QCOMPARE(diff.first().left.toDouble(), -4.5);
    QCOMPARE(diff.first().right.toDouble(), -3.0);
}

// Reading drops bad members one by one and keeps the rest of the entry. Text for a gain, an object
// for a mute and a path that names no slot all go; only the delay stays.
void TstMachineDiff::jsonOfWrongType()
{
    QJsonObject json;
    json.insert(QStringLiteral("in/1/gain"), QStringLiteral("loud"));
    json.insert(QStringLiteral("in/1/mute"), QJsonObject());
    json.insert(QStringLiteral("in/1/delay"), 1.0);
    json.insert(QStringLiteral("not/a/slot"), 1.0);
    const MachineValues values = MachineValues::fromJson(kPelion, json);
    QCOMPARE(values.values.keys(), QStringList({ "in/1/delay" }));
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(TstMachineDiff)
#include "tst_machinediff.moc"
