/*
 * Exercises a group that mirrors one set of channel controls onto the inputs of several machines.
 * A write to the group goes out as one message per member slot; with connected members the group's
 * value changes only when a test feeds the echo back, while virtual machines take it at once.
 * Groups and modules count from 0 in the code and from 1 in slot names, so group 1 with module 2
 * is "in/3/group/2/". Joining and connecting can send messages too, so tests clear the host's
 * record before the step they measure.
 */
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include "firhighshelf.h"
#include "group.h"
#include "grouptesthost.h"
#include "highlowshelf.h"
#include "input.h"
#include "machine.h"
#include "parameter.h"
#include "parametric.h"
#include "slotmap.h"

namespace {
// Encoding and decoding again gives the value at the precision or length the slot can hold, which
// may differ from what was sent. The Pelion slot map fits because addMachine creates that model.
ComMessage echo(const ComMessage &sent)
{
    // What the connection hands back after sending: the value as the device stores it.
    const SlotDef &def = SlotMap::slotMapForModel(QStringLiteral("Pelion")).slotByName(sent.name);
    return ComMessage(sent.handle, ComMessage::Write, sent.name, def.decode(def.encode(sent.value)));
}

// Picks the writes of the slot that carries a machine's whole group membership record, in the
// order they were sent.
QList<ComMessage> overlaysWrites(const QList<ComMessage> &sent)
{
    QList<ComMessage> list;
    for (const ComMessage &msg : sent) {
        if (msg.type == ComMessage::Write && msg.name == QLatin1String("overlays"))
            list.append(msg);
    }
    return list;
}

// Counts a machine's parameters by the start of their names. Callers end the prefix with a slash,
// so that "group/2/" does not also match a two-digit group number.
int registeredUnder(const Machine *m, const QString &prefix)
{
    int n = 0;
    for (const QString &name : m->parameterNames())
        n += name.startsWith(prefix) ? 1 : 0;
    return n;
}
} // namespace

// The group with machines that have no network: what it writes to its
// members' slots, how it takes values back, its membership through the
// machines' records, and its EQ switches.
class TstGroup : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before the first test, so the message type is registered before any
    // machine uses it.
    void initTestCase() { ComMessage::registerMetaType(); }

    void constructionOrderAndInitialValues();
    void writeWithoutMembersStoresAtOnce();
    void fanOutToMemberInputs();
    void leavingNeutralisesAndUnregisters();
    void quickRecordEditsBuildOnEachOther();
    void toggleBypassTwiceRestoresGains();
    void resetEqLeavesDisabledCellsAlone();
    void discoveredGroupWaitsForDevice();
    void sessionAndEqJson();
};

void TstGroup::constructionOrderAndInitialValues()
{
    GroupTestHost host;
    Group group(&host, 4);
    // Index 4 is shown as number 5.
    QCOMPARE(group.name()->value(), QStringLiteral("Group 5"));
    QCOMPARE(group.groupLevelParameters().size(), 1);
    QStringList names;
    for (const Parameter *p : group.moduleLevelParameters())
        names << p->name();
    // The order is part of the check: 13 channel and shelf parameters, then 3 for each of the 6
    // cells, 31 in all.
    QStringList expected = {"mute", "gain", "polarity", "delay", "low_shelf/1/freq", "low_shelf/1/slope",
                            "low_shelf/1/gain", "low_shelf/2/freq", "low_shelf/2/slope", "low_shelf/2/gain",
                            "fir_high_shelf/freq", "fir_high_shelf/enable", "fir_high_shelf/gain"};
    for (int c = 1; c <= 6; ++c)
        expected << QStringLiteral("eq/%1/freq").arg(c) << QStringLiteral("eq/%1/gain").arg(c)
                 << QStringLiteral("eq/%1/width").arg(c);
    QCOMPARE(names, expected);
    QCOMPARE(group.lowShelf2()->freq()->value(), 50.0);
    QCOMPARE(group.highShelf()->freq()->value(), 14996.0);
    QCOMPARE(group.eqCells().at(3)->freq()->value(), 1599.55);
    QCOMPARE(group.eqCells().at(5)->width()->value(), 1.0);
    QCOMPARE(group.position(), QPoint(400, 100));
    // A group made without a machine has no device to ask, so its own initial values count from
    // the start.
    QVERIFY(group.ownsValues());
    QCOMPARE(group.lowShelf1()->objectName(), QStringLiteral("low_shelf/1"));
    QVERIFY(!group.eqCells().at(0)->freqHide()->value());
}

void TstGroup::writeWithoutMembersStoresAtOnce()
{
    GroupTestHost host;
    Group group(&host, 0);
    QSignalSpy changed(group.gain(), &DoubleParamInterface::valueChanged);
    group.gain()->actionSet(-3.0);
    // With no member there is no echo to wait for, so the value and its signal come at once and
    // nothing is sent.
    QCOMPARE(group.gain()->value(), -3.0);
    QCOMPARE(changed.count(), 1);
    group.name()->actionSet(QStringLiteral("Front fills"));
    QCOMPARE(group.name()->value(), QStringLiteral("Front fills"));
    QVERIFY(host.sent.isEmpty());
}

void TstGroup::fanOutToMemberInputs()
{
    GroupTestHost host;
    Machine *a = host.addMachine(10, Machine::Connected);
    Machine *b = host.addMachine(20, Machine::Connected);
    Group group(&host, 1);
    group.setMember(a, 0, true);
    // Machine a joins with two of its inputs, which shows below which slots are written per input
    // and which per machine.
    group.setMember(a, 2, true);
    group.setMember(b, 1, true);
    QCOMPARE(group.members(), (QList<Group::Member>{{a, 0}, {a, 2}, {b, 1}}));
    host.sent.clear();

    group.gain()->actionSet(-6.0);
    const QList<QPair<int, QString>> gains = {{10, "in/1/group/2/gain"}, {10, "in/3/group/2/gain"},
                                              {20, "in/2/group/2/gain"}};
    QCOMPARE(host.writes(), gains);
    // Unchanged until a member delivers the value back.
    QCOMPARE(group.gain()->value(), 0.0);
    // One member's echo is enough for the group to take the value; the other two are not awaited.
    a->handleComMessage(echo(host.sent.at(0)));
    QCOMPARE(group.gain()->value(), -6.0);

    host.sent.clear();
    group.name()->actionSet(QStringLiteral("0123456789"));
    // Three members but two writes: the name is stored once per machine, not once per input.
    QCOMPARE(host.writes().size(), 2);
    QVERIFY(host.writes().contains(qMakePair(10, QStringLiteral("group/2/name"))));
    QVERIFY(host.writes().contains(qMakePair(20, QStringLiteral("group/2/name"))));
    b->handleComMessage(echo(host.sent.at(0)));
    // Ten characters were sent and nine came back, and the group takes what the device stored.
    QCOMPARE(group.name()->value(), QStringLiteral("012345678"));
}

void TstGroup::leavingNeutralisesAndUnregisters()
{
    GroupTestHost host;
    Machine *a = host.addMachine(10, Machine::Connected);
    Group group(&host, 1);
    group.setMember(a, 0, true);
    group.setMember(a, 2, true);
    // The 31 module parameters; the group's name is registered separately, outside this prefix.
    QCOMPARE(registeredUnder(a, "in/3/group/2/"), 31);
    host.sent.clear();

    group.setMember(a, 2, false);
    QCOMPARE(registeredUnder(a, "in/3/group/2/"), 0);
    QCOMPARE(registeredUnder(a, "in/1/group/2/"), 31);
    // Input 1 of the machine is still a member, so the name must stay registered.
    QVERIFY(a->parameter(QStringLiteral("group/2/name")));
    QStringList written;
    for (const ComMessage &msg : qAsConst(host.sent))
        written << msg.name.mid(QStringLiteral("in/3/group/2/").size()) + "=" + msg.value.toString();
    // Leaving sets gains and delay to 0 and turns mute and polarity off, so the group no longer
    // affects the sound of that input. Frequencies, slopes, widths and the FIR switch are not
    // written, as they do nothing without gain. The writes are in name order.
    QCOMPARE(written, (QStringList{"delay=0", "eq/1/gain=0", "eq/2/gain=0", "eq/3/gain=0", "eq/4/gain=0",
                                   "eq/5/gain=0", "eq/6/gain=0", "fir_high_shelf/gain=0", "gain=0",
                                   "low_shelf/1/gain=0", "low_shelf/2/gain=0", "mute=false", "polarity=false"}));

    // The last pair gone: the name goes too, and nothing of the group stays.
    group.setMember(a, 0, false);
    QVERIFY(!a->parameter(QStringLiteral("group/2/name")));
    QCOMPARE(registeredUnder(a, "in/1/group/2/"), 0);
    QCOMPARE(group.name()->value(), QStringLiteral("Group 2"));
}

void TstGroup::quickRecordEditsBuildOnEachOther()
{
    GroupTestHost host;
    Machine *a = host.addMachine(10, Machine::Connected);
    host.sent.clear();
    // Two module clicks before the queue has sent the first record.
    a->setModuleMembership(3, 0);
    a->setModuleMembership(3, 1);
    // The record is not cleared in this test, so the indices used below keep matching the edits in
    // order.
    QList<ComMessage> records = overlaysWrites(host.sent);
    QCOMPARE(records.size(), 2);
    GroupsMetadata second = records.at(1).value.value<GroupsMetadata>();
    // Each message replaces the whole record, so the second must contain the first edit although
    // no echo has come back yet.
    QVERIFY(second.isInModulesGroup[3][0] && second.isInModulesGroup[3][1]);

    // The first echo arrives; a third edit still builds on the second.
    a->handleComMessage(echo(records.at(0)));
    // The first echo knows module 0 only. Building on it would lose module 1, so the newest record
    // sent stays the basis while echoes are outstanding.
    a->setGroupPosition(3, QPoint(500, 300));
    records = overlaysWrites(host.sent);
    GroupsMetadata third = records.at(2).value.value<GroupsMetadata>();
    QVERIFY(third.isInModulesGroup[3][0] && third.isInModulesGroup[3][1]);
    QCOMPARE(third.positions[3], qMakePair(500, 300));
    a->handleComMessage(echo(records.at(1)));
    a->handleComMessage(echo(records.at(2)));
    QCOMPARE(a->lastGroupsMetadata(), third);
    QCOMPARE(a->inputList().at(1)->groupMemberShip().at(3), true);

    // Echoes all back: the device's own report counts again.
    GroupsMetadata device = third;
    // A change that came from the device and not from this machine object. With nothing in flight
    // it becomes the basis, so the next edit must carry group 7 along.
    device.isInModulesGroup[7][0] = true;
    a->handleComMessage(ComMessage(10, ComMessage::Write, QStringLiteral("overlays"), QVariant::fromValue(device)));
    a->clearModuleMembership(3, 1);
    GroupsMetadata fourth = overlaysWrites(host.sent).last().value.value<GroupsMetadata>();
    QVERIFY(fourth.isInModulesGroup[7][0]);
    QVERIFY(!fourth.isInModulesGroup[3][1]);

    // A lost connection drops what was in flight.
    a->setModuleMembership(0, 2);
    // Module 2 was sent but never confirmed. After the disconnect the next edit must not build on
    // it, or a membership the device never received would come back.
    a->handleComMessage(ComMessage(10, ComMessage::Disconnected));
    a->clearModuleMembership(0, 3);
    QVERIFY(!a->lastGroupsMetadata().isInModulesGroup[0][2]);
}

void TstGroup::toggleBypassTwiceRestoresGains()
{
    GroupTestHost host;
    // No status is given, so the machine is virtual and the values can be read back right after
    // each write.
    Machine *a = host.addMachine(70000);
    Group group(&host, 0);
    group.setMember(a, 0, true);
    // The order matters below: index 2 is the FIR high shelf.
    QList<DoubleParamInterface *> gains = {group.lowShelf1()->gain(), group.lowShelf2()->gain(),
                                           group.highShelf()->gain()};
    for (Parametric *cell : group.eqCells())
        gains << cell->gain();
    QList<double> before;
    for (int i = 0; i < gains.size(); ++i) {
        gains.at(i)->actionSet(-1.0 - i);
        // Gains of -1 to -9, all different, so a mix-up between filters would show. The value is
        // read back because storing may round it.
        before << gains.at(i)->value();
        QVERIFY(before.last() < -0.5);
    }
    group.highShelf()->enabled()->actionSet(true);

    group.toggleBypass();
    QVERIFY(group.bypass());
    // The FIR shelf is bypassed by its switch and not by its gain, so the loop below leaves out
    // index 2.
    QVERIFY(!group.highShelf()->enabled()->value());
    QCOMPARE(a->parameter(QStringLiteral("in/1/group/1/fir_high_shelf/enable"))->value().toBool(), false);
    for (int i = 0; i < gains.size(); ++i) {
        if (i != 2)
            QCOMPARE(gains.at(i)->value(), 0.0);
    }
    group.toggleBypass();
    QVERIFY(!group.bypass());
    // The switch was on before the bypass, and its former state comes back with the gains.
    QVERIFY(group.highShelf()->enabled()->value());
    for (int i = 0; i < gains.size(); ++i)
        QCOMPARE(gains.at(i)->value(), before.at(i));
}

void TstGroup::resetEqLeavesDisabledCellsAlone()
{
    GroupTestHost host;
    Machine *a = host.addMachine(10, Machine::Connected);
    Group group(&host, 0);
    group.setMember(a, 0, true);
    group.eqCells().at(1)->enabled()->actionSet(false);
    host.sent.clear();
    group.resetEq();
    QStringList names;
    for (const auto &w : host.writes())
        names << w.second;
    QVERIFY(names.contains("in/1/group/1/eq/1/gain"));
    QVERIFY(names.contains("in/1/group/1/low_shelf/2/gain"));
    QVERIFY(!names.contains("in/1/group/1/eq/2/gain"));
    // The FIR high shelf starts switched off.
    QVERIFY(!names.contains("in/1/group/1/fir_high_shelf/gain"));
    // Two low shelves and the five cells still enabled; the disabled cell and the FIR shelf are
    // skipped.
    QCOMPARE(names.size(), 7);
}

void TstGroup::discoveredGroupWaitsForDevice()
{
    GroupTestHost host;
    Machine *a = host.addMachine(10, Machine::Disconnected);
    Machine *b = host.addMachine(20, Machine::Connected);
    host.sent.clear();
    // Found in the record of a machine whose device is away: nothing is
    // owned and nothing is written to members that join.
    Group *group = new Group(&host, 4, a, 0, QPoint(650, 275));
    // Being in the map makes the host the owner, so the test does not delete the group.
    host.groups.insert(4, group);
    QVERIFY(!group->ownsValues());
    QCOMPARE(group->position(), QPoint(650, 275));
    group->setMember(b, 1, true);
    QVERIFY(host.writes().isEmpty());

    // The device comes back: the group asks for its values, takes them, then
    // writes them to every member.
    a->setConnectionStatus(Machine::Connected);
    // The read requests go out some time after the status change, so the event loop has to run.
    QTRY_VERIFY(!host.sent.isEmpty());
    QVERIFY(!group->ownsValues());
    QStringList asked;
    for (const ComMessage &msg : qAsConst(host.sent)) {
        // Requests for the name and for the module parameters both contain "group/5/". They are
        // kept in a list because the host's record is cleared before the answers are given.
        if (msg.type == ComMessage::Read && msg.name.contains("group/5/"))
            asked << msg.name;
    }
    QVERIFY(asked.contains("group/5/name"));
    QVERIFY(asked.contains("in/1/group/5/eq/6/width"));
    host.sent.clear();
    // Must come before the answers, since the last one triggers this line. Qt Test also fails the
    // test if the message never appears.
    QTest::ignoreMessage(QtInfoMsg, "Group  5 is now refreshed and has 2 members");
    for (const QString &name : asked) {
        // Gains get a value of their own that can be recognised later; the rest is answered with
        // what the machine already holds, so the types fit.
        const QVariant value = name.endsWith("gain") ? QVariant(-2.5) : a->parameter(name)->value();
        a->handleComMessage(ComMessage(10, ComMessage::Write, name, value));
    }
    QVERIFY(group->ownsValues());
    QCOMPARE(group->gain()->value(), -2.5);
    // After the last answer the values go to all members, including the machine that supplied
    // them.
    QVERIFY(host.writes().contains(qMakePair(20, QStringLiteral("in/2/group/5/gain"))));
    QVERIFY(host.writes().contains(qMakePair(10, QStringLiteral("in/1/group/5/gain"))));
}

void TstGroup::sessionAndEqJson()
{
    GroupTestHost host;
    Machine *a = host.addMachine(70000);
    Group group(&host, 2);
    // Group index 2 and module 3 give the slots under "in/4/group/3/".
    group.setMember(a, 3, true);
    group.actionSetPosition(QPoint(525, 150));
    group.gain()->actionSet(-4.0);
    group.eqCells().at(2)->gain()->actionSet(3.0);
    const QJsonObject entry = group.toSessionJson().toObject();
    const QJsonObject meta = entry.value("meta").toObject();
    QCOMPARE(meta.value("index").toInt(), 2);
    QCOMPARE(meta.value("position").toArray(), (QJsonArray{525, 150}));
    QCOMPARE(meta.value("members").toArray(), (QJsonArray{QJsonArray{70000, 3}}));
    // The 31 module parameters and the name.
    QCOMPARE(entry.value("parameters").toObject().size(), 32);
    QCOMPARE(entry.value("parameters").toObject().value("gain").toDouble(), a->parameter("in/4/group/3/gain")->value().toDouble());

    const QJsonObject eq = group.eqToJson().toObject();
    // The 31 module parameters without mute, gain, polarity and delay.
    QCOMPARE(eq.size(), 27);
    QVERIFY(!eq.contains("gain") && eq.contains("fir_high_shelf/enable"));

    // An EQ with missing members: zeros, mute and gain untouched, all written to the member.
    group.eqFromJson(QJsonObject{{"eq/1/gain", -1.5}});
    // Compared with the member's stored value because -1.5 may have been rounded on the way; the
    // next check only asks for less than -1.
    QCOMPARE(group.eqCells().at(0)->gain()->value(), a->parameter("in/4/group/3/eq/1/gain")->value().toDouble());
    QVERIFY(group.eqCells().at(0)->gain()->value() < -1.0);
    // This gain was 3 dB and is missing from the JSON, so it must fall back to 0 and not keep its
    // old value.
    QCOMPARE(group.eqCells().at(2)->gain()->value(), 0.0);
    QCOMPARE(group.eqCells().at(2)->freq()->value(), a->parameter("in/4/group/3/eq/3/freq")->value().toDouble());
    // The group's own gain of -4 is not part of the EQ and must survive the load.
    QVERIFY(group.gain()->value() < -3.5);
}

QTEST_MAIN(TstGroup)
#include "tst_group.moc"
