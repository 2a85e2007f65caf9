/*
 * Checks how a write through a SynchronizingSubLease is copied to linked outputs. LinkedMachine
 * plays both roles the lease needs: it is the connected machine that records the writes and the
 * set that lists the outputs. Outputs with the same non-zero sync id are linked, and a write to
 * one is sent to the members with the path rewritten for each. The order of the recorded writes
 * follows the order of syncOutputs.
 */
#include <QtTest>

#include "machineparameter.h"
#include "synchronizingsublease.h"
#include "syncoutput.h"
#include "syncoutputset.h"
#include "testleases.h"

namespace {
struct FakeOutput : SyncOutput
{
    FakeOutput(int number, int sync) : number(number), sync(sync) {}
    int syncId() const override { return sync; }
    QString syncObjectName() const override { return QStringLiteral("out/%1").arg(number); }
    int number;
    int sync;
};

// A connected machine with three outputs: 1 and 3 linked by sync id 2, output 2 alone.
class LinkedMachine : public ConnectedTestLease, public SyncOutputSet
{
public:
    // Returns pointers to the members below, valid as long as the machine lives. The tests expect
    // writes in this order, so reordering the list changes their results.
    QList<const SyncOutput *> syncOutputs() const override { return {&out1, &out2, &out3}; }

    FakeOutput out1{1, 2};
    // Sync id 0 means not linked, so this output writes for itself alone.
    FakeOutput out2{2, 0};
    FakeOutput out3{3, 2};
};
} // namespace

class TestSyncLease : public QObject
{
    Q_OBJECT

private slots:
    void spreadsWrites_data();
    void spreadsWrites();
    void followsTheCurrentSyncId();
};

void TestSyncLease::spreadsWrites_data()
{
    QTest::addColumn<int>("output");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("sent");

    QTest::newRow("gain spread") << 1 << "out/1/gain" << QStringList{"out/1/gain", "out/3/gain"};
    // The order is that of the output list, so output 1 comes first although output 3 was written.
    QTest::newRow("gain spread from the second member") << 3 << "out/3/gain" << QStringList{"out/1/gain", "out/3/gain"};
    QTest::newRow("nested path spread") << 1 << "out/1/eq/2/freq" << QStringList{"out/1/eq/2/freq", "out/3/eq/2/freq"};
    // Polarity is still written once per linked output, but the path is not rewritten: two members
    // give out/1/polarity twice, and output 3 is never addressed.
    QTest::newRow("polarity stays") << 1 << "out/1/polarity" << QStringList{"out/1/polarity", "out/1/polarity"};
    QTest::newRow("output alone") << 2 << "out/2/gain" << QStringList{"out/2/gain"};
    QTest::newRow("output alone, polarity") << 2 << "out/2/polarity" << QStringList{"out/2/polarity"};
}

void TestSyncLease::spreadsWrites()
{
    QFETCH(int, output);
    QFETCH(QString, path);
    QFETCH(QStringList, sent);

    LinkedMachine machine;
    const FakeOutput *owner = output == 1 ? &machine.out1 : output == 2 ? &machine.out2 : &machine.out3;
    // The machine is passed as parent and deletes the lease, so there is no delete here. The
    // parameter below is declared later than the machine and so is gone before that happens.
    auto *lease = new SynchronizingSubLease(owner, &machine, &machine);
    QCOMPARE(lease->parent(), &machine);

    MachineParameter<double> p(lease, path);
    // The parameter is registered with the machine itself, under its unchanged path, so answers
    // can reach it through the sublease.
    QCOMPARE(machine.registered(path), &p);
    p.write(-6.0);

    QStringList paths;
    for (const auto &w : qAsConst(machine.writes)) {
        paths << w.first;
        QCOMPARE(w.second, QVariant(-6.0));
    }
    QCOMPARE(paths, sent);
    // The connected machine has not answered, so the parameter still has its default value after
    // the write.
    QCOMPARE(p.get(), 0.0);
}

void TestSyncLease::followsTheCurrentSyncId()
{
    LinkedMachine machine;
    // At this point output 2 has sync id 0. The id must therefore be read at each write, not
    // stored when the lease is built.
    SynchronizingSubLease lease(&machine.out2, &machine, &machine);
    MachineParameter<double> delay(&lease, QStringLiteral("out/2/delay"));

    machine.out2.sync = 2; // output 2 joins the link later
    delay.write(1.5);
    // Now the outputs 1, 2 and 3 all have id 2, so one write becomes three, with the writer's own
    // output in the middle.
    QCOMPARE(machine.writes.size(), 3);
    QCOMPARE(machine.writes.at(0).first, QStringLiteral("out/1/delay"));
    QCOMPARE(machine.writes.at(1).first, QStringLiteral("out/2/delay"));
    QCOMPARE(machine.writes.at(2).first, QStringLiteral("out/3/delay"));
}

QTEST_GUILESS_MAIN(TestSyncLease)
#include "tst_synclease.moc"
