/*
 * Exercises group handling across System, Group and Machine in one process, using virtual
 * machines. A new System is built before each test function or data row, so indexes and places
 * start over. Membership is changed from the group, the machine's record, session JSON or a device
 * message, then checked on both the group and the machine's parameters. Indexes in code count from
 * 0 and slot paths from 1, so group 6 with module 1 is in/2/group/7. Deletion is finished by
 * flushing deferred delete events, after which guarded pointers can be checked.
 */
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include "group.h"
#include "input.h"
#include "machine.h"
#include "parameter.h"
#include "slotmap.h"
#include "system.h"
#include "workspaceview.h"

namespace {
// Names of group slots still registered in any machine of the system.
QStringList groupRegistrations(const System &system)
{
    QStringList names;
    for (const Machine *m : system.machineMap()) {
        for (const QString &name : m->parameterNames()) {
            if (name.contains(QLatin1String("group/")))
                names << QStringLiteral("%1:%2").arg(m->handle()).arg(name);
        }
    }
    return names;
}

// Each member is a pair of machine handle and zero-based module. The entry carries just name, gain
// and mute, so any other group value has to come from the loading code.
QJsonObject sessionEntry(int index, const QJsonArray &members, double gain = -2.0)
{
    return QJsonObject{{"parameters", QJsonObject{{"name", "Loaded"}, {"gain", gain}, {"mute", true}}},
                       {"meta", QJsonObject{{"index", index}, {"position", QJsonArray{300, 400}}, {"members", members}}}};
}
} // namespace

// The system's groups without devices: creating them, membership through
// virtual machines' records, editing and selection, deleting, and input
// from files and devices that does not fit.
class TstSystemGroups : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { ComMessage::registerMetaType(); }
    // QtTest calls this before every data row too, so the rows of badInput can't see each other's
    // groups or machines.
    void init() { m_system.reset(new System(nullptr, ComClientTiming(), 200)); }
    void cleanup() { m_system.reset(); }

    void addGroupFillsLowestGapUpToTwelve();
    void virtualMembershipTakesEffectAtOnce();
    void editingTogglesWholeMachines();
    void sessionEntryJoinsAndWritesLoadedValues();
    void deletingMachineAndGroup();
    void badInput_data();
    void badInput();

private:
    Machine *addVirtual()
    {
        m_system->actionAddVirtualMachine();
        // The map is ordered by handle, so this returns the new machine only as long as it gets
        // the highest handle in the system.
        return m_system->machineMap().last();
    }
    void deleteAllGroups()
    {
        // Works on a copied list, because each deletion takes an entry out of the map.
        const QList<Group *> groups = m_system->groupMap().values();
        for (Group *group : groups) {
            m_system->setCurrentGroup(group);
            m_system->actionDeleteSelected();
        }
        // No event loop runs between these calls, so pending deferred deletions are carried out
        // here; QPointer checks after this call depend on it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QScopedPointer<System> m_system;
};

void TstSystemGroups::addGroupFillsLowestGapUpToTwelve()
{
    for (int i = 0; i < 4; ++i)
        m_system->actionAddGroup();
    QCOMPARE(m_system->groupMap().keys(), (QList<int>{0, 1, 2, 3}));
    // Groups take places like machines do.
    QCOMPARE(m_system->groupMap().value(0)->position(), QPoint(250, 50));
    // The second place lies 75 below the first: 50 + 75 = 125.
    QCOMPARE(m_system->groupMap().value(1)->position(), QPoint(250, 125));
    // Deleting from the middle leaves the other groups' indexes alone; index 2 becomes the gap
    // that the next add has to fill.
    m_system->setCurrentGroup(m_system->groupMap().value(2));
    m_system->actionDeleteSelected();
    QCOMPARE(m_system->groupMap().keys(), (QList<int>{0, 1, 3}));

    // Attached after the deletion, so the count covers the one add that follows.
    QSignalSpy changed(m_system.data(), &System::groupsChanged);
    // The test fails if this exact message doesn't appear, which also pins the default name: index
    // 2 gives "Group 3".
    QTest::ignoreMessage(QtInfoMsg, "Adding new group \"Group 3\" to the session");
    m_system->actionAddGroup();
    QCOMPARE(m_system->groupMap().keys(), (QList<int>{0, 1, 2, 3}));
    QCOMPARE(changed.count(), 1);
    while (m_system->groupMap().size() < 12)
        m_system->actionAddGroup();
    QCOMPARE(m_system->groupMap().lastKey(), 11);
    // With indexes 0 to 11 taken, one more add must neither create a group nor emit the signal.
    changed.clear();
    m_system->actionAddGroup();
    QCOMPARE(m_system->groupMap().size(), 12);
    QCOMPARE(changed.count(), 0);
}

void TstSystemGroups::virtualMembershipTakesEffectAtOnce()
{
    Machine *m = addVirtual();
    m_system->actionAddGroup();
    Group *group = m_system->groupMap().value(0);
    // Set before the machine joins, so the -5.0 found on the input later can only have come
    // through joining.
    group->gain()->actionSet(-5.0);
    group->actionToggleMachineModule(m, 2);
    QVERIFY(group->hasMember(m, 2));
    QVERIFY(m->inputList().at(2)->groupMemberShip().at(0));
    // The member input took the group's values, the record its place.
    QCOMPARE(m->parameter(QStringLiteral("in/3/group/1/gain"))->value().toDouble(), -5.0);
    // The machine was added first and took the place at 250, 50, so the group sits at the next
    // one, 250, 125.
    QCOMPARE(m->lastGroupsMetadata().positions.at(0), qMakePair(250, 125));

    // Toggling the same module again takes it out. The group's slots leave the machine, while the
    // group itself stays, empty and with its own gain.
    group->actionToggleMachineModule(m, 2);
    QVERIFY(!group->hasMember(m, 2));
    QVERIFY(groupRegistrations(*m_system).isEmpty());
    QCOMPARE(group->gain()->value(), -5.0);
    QCOMPARE(m_system->groupMap().size(), 1);
}

void TstSystemGroups::editingTogglesWholeMachines()
{
    Machine *m = addVirtual();
    m_system->actionAddGroup();
    m_system->actionAddGroup();
    Group *group = m_system->groupMap().value(1);
    // Group 0 is put in editing first, to show that starting on group 1 ends it: one group is
    // edited at a time.
    m_system->groupMap().value(0)->setEditing(true);
    m_system->actionToggleGroupEdit(group);
    QVERIFY(group->editing());
    QVERIFY(!m_system->groupMap().value(0)->editing());
    QCOMPARE(m_system->editingGroup(), group);
    QCOMPARE(m_system->workspaceViewId(), int(WorkspaceView::ModulesView));

    // While a group is being edited, selecting a machine toggles its membership instead: the first
    // call adds all four inputs, the second removes them, and the current machine stays unset.
    m_system->actionToggleMachineSelection(m);
    QCOMPARE(m_system->currentMachine(), nullptr);
    QCOMPARE(group->members().size(), 4);
    m_system->actionToggleMachineSelection(m);
    QCOMPARE(group->members().size(), 0);
    // Selecting a group is ignored during editing, even for the edited group; the same call works
    // again below, once editing has ended.
    m_system->actionToggleGroupSelection(group);
    QCOMPARE(m_system->currentGroup(), nullptr);

    m_system->actionToggleGroupEdit(group);
    QVERIFY(!group->editing());
    QCOMPARE(m_system->editingGroup(), nullptr);
    QCOMPARE(m_system->workspaceViewId(), int(WorkspaceView::SetupView));
    m_system->actionToggleGroupSelection(group);
    QCOMPARE(m_system->currentGroup(), group);
}

void TstSystemGroups::sessionEntryJoinsAndWritesLoadedValues()
{
    Machine *a = addVirtual();
    // Index 6 is used as given, although lower ones are free. No machine has handle 9999, so that
    // member is dropped and the rest of the entry still loads.
    Group *group = Group::fromSessionJson(m_system.data(),
                                          sessionEntry(6, QJsonArray{QJsonArray{a->handle(), 1}, QJsonArray{9999, 0}}));
    QVERIFY(group);
    QCOMPARE(m_system->groupMap().value(6), group);
    QCOMPARE(group->position(), QPoint(300, 400));
    QCOMPARE(group->name()->value(), QStringLiteral("Loaded"));
    QCOMPARE(group->members(), (QList<Group::Member>{{a, 1}}));
    QCOMPARE(a->parameter(QStringLiteral("in/2/group/7/gain"))->value().toDouble(), -2.0);
    QCOMPARE(a->parameter(QStringLiteral("in/2/group/7/mute"))->value().toBool(), true);
    // A member missing from the entry reads as the empty value.
    QVERIFY(qAbs(group->delay()->value()) < 1e-6);
    // The entry has no equalizer values, so the check is that group and member agree, not that
    // they hold a certain number.
    QCOMPARE(group->eqCells().at(0)->freq()->value(),
             a->parameter(QStringLiteral("in/2/group/7/eq/1/freq"))->value().toDouble());
    // Saving writes the members actually held, so the dropped handle 9999 doesn't return to the
    // session.
    const QJsonObject saved = group->toSessionJson().toObject();
    QCOMPARE(saved.value("meta").toObject().value("members").toArray(), (QJsonArray{QJsonArray{a->handle(), 1}}));
}

void TstSystemGroups::deletingMachineAndGroup()
{
    Machine *a = addVirtual();
    Machine *b = addVirtual();
    m_system->actionAddGroup();
    Group *group = m_system->groupMap().value(0);
    // The whole machine adds four inputs and the next call adds module 3 of the other machine to
    // group 0, hence five members.
    a->toggleWholeMachineInGroup(0);
    b->setModuleMembership(0, 3);
    QCOMPARE(group->members().size(), 5);

    m_system->setCurrentMachine(a);
    m_system->actionDeleteSelected();
    QCOMPARE(group->members(), (QList<Group::Member>{{b, 3}}));

    // The group is made both edited and current, so deleting it must also clear the system's
    // editing group.
    m_system->actionToggleGroupEdit(group);
    m_system->setCurrentGroup(group);
    QPointer<Group> guard(group);
    m_system->actionDeleteSelected();
    QCOMPARE(m_system->editingGroup(), nullptr);
    QVERIFY(groupRegistrations(*m_system).isEmpty());
    // The machine's own record has to forget the membership too, not just the group's member list.
    QVERIFY(!b->lastGroupsMetadata().isInModulesGroup.at(0).at(3));
    QCOMPARE(b->parameter(QStringLiteral("in/4/gain"))->value().toDouble(), 0.0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!guard);
}

void TstSystemGroups::badInput_data()
{
    QTest::addColumn<QString>("input");
    // The number of groups expected after the input. A bad index or entry gives 0, while a bad
    // member costs just that member, so its group still counts as 1.
    QTest::addColumn<int>("groups");
    QTest::newRow("session index 12") << "index 12" << 0;
    QTest::newRow("session index -1") << "index -1" << 0;
    QTest::newRow("session member module 9") << "member module 9" << 1;
    QTest::newRow("session member module -1") << "member module -1" << 1;
    QTest::newRow("session member handle not a number") << "member handle text" << 1;
    QTest::newRow("session entry not an object") << "entry array" << 0;
    QTest::newRow("record edit group 12") << "edit group 12" << 0;
    QTest::newRow("record edit module 9 and 4") << "edit module 9" << 0;
    QTest::newRow("toggle module -1") << "toggle module -1" << 1;
    QTest::newRow("duplicate session index") << "duplicate index" << 1;
    QTest::newRow("truncated record from a device") << "truncated record" << 1;
    QTest::newRow("record with bits of absent modules") << "high module bits" << 0;
}

void TstSystemGroups::badInput()
{
    // The text picks the branch below and, in some rows, ends in the number to use, so a new row
    // needs a matching branch or it reaches QFAIL.
    QFETCH(QString, input);
    QFETCH(int, groups);
    Machine *a = addVirtual();
    Machine *b = addVirtual();
    QPointer<Group> first;
    // Rows whose input must be refused outright compare the record with this copy at the end.
    const GroupsMetadata before = a->lastGroupsMetadata();
    if (input == "index 12" || input == "index -1") {
        QVERIFY(!Group::fromSessionJson(m_system.data(), sessionEntry(input.section(' ', 1).toInt(),
                                                                      QJsonArray{QJsonArray{a->handle(), 0}})));
    } else if (input.startsWith("member module")) {
        const int module = input.section(' ', 2).toInt();
        QVERIFY(Group::fromSessionJson(m_system.data(), sessionEntry(0, QJsonArray{QJsonArray{a->handle(), module}})));
    } else if (input == "member handle text") {
        // Neither a text handle nor a negative one names a machine, yet the group is still
        // created.
        QVERIFY(Group::fromSessionJson(m_system.data(),
                                       sessionEntry(0, QJsonArray{QJsonArray{"a", 0}, QJsonArray{-4, 0}})));
    } else if (input == "entry array") {
        QVERIFY(!Group::fromSessionJson(m_system.data(), QJsonArray{1, 2}));
    } else if (input == "edit group 12") {
        // Valid group indexes are 0 to 11, so 12 is the first past the end. The last call goes to
        // the system directly, without passing through the machine's own methods.
        a->setModuleMembership(12, 0);
        a->setModuleMembership(-1, 0);
        a->clearGroupMembership(12);
        a->toggleWholeMachineInGroup(99);
        a->setGroupPosition(12, QPoint(1, 1));
        m_system->applyGroupMembership(a, 12, 0, true, QPoint());
    } else if (input == "edit module 9") {
        a->setModuleMembership(0, 9);
        // These machines have four inputs, so 4 is the first module out of range.
        a->setModuleMembership(0, 4);
        a->setModuleMembership(0, -1);
    } else if (input == "toggle module -1") {
        m_system->actionAddGroup();
        m_system->groupMap().value(0)->actionToggleMachineModule(a, -1);
        m_system->groupMap().value(0)->actionToggleMachineModule(a, 8);
        m_system->groupMap().value(0)->setMember(a, 6, true);
        QVERIFY(m_system->groupMap().value(0)->members().isEmpty());
    } else if (input == "duplicate index") {
        first = Group::fromSessionJson(m_system.data(), sessionEntry(3, QJsonArray{QJsonArray{a->handle(), 0}}, -1));
        QVERIFY(first);
        QVERIFY(first->hasMember(a, 0));
        // The second entry takes over index 3 from a living group and lists a machine that group
        // already holds, so its slots must change owner.
        Group *second = Group::fromSessionJson(
            m_system.data(), sessionEntry(3, QJsonArray{QJsonArray{b->handle(), 1}, QJsonArray{a->handle(), 0}}, -7));
        QVERIFY(second && second != first);
        QCOMPARE(m_system->groupMap().value(3), second);
        // Every registration of the index is the new group's.
        for (const QString &name : groupRegistrations(*m_system)) {
            // Names have the form handle:path, so the part before the first colon finds the
            // machine and the remainder is the parameter path.
            Machine *m = m_system->machineMap().value(name.section(':', 0, 0).toInt());
            const QString path = name.section(':', 1);
            QVERIFY2(second->moduleLevelParameters().contains(m->parameter(path))
                         || second->groupLevelParameters().contains(m->parameter(path)),
                     qPrintable(name));
        }
        QCOMPARE(second->members().size(), 2);
        // The replacing group's -7 must win over the -1 that the first group wrote to the same
        // slot.
        QCOMPARE(a->parameter(QStringLiteral("in/1/group/4/gain"))->value().toDouble(), -7.0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!first);
    } else if (input == "truncated record") {
        // 49 bytes of the 64: group 1 holds input 1 at a place never stored, the rest is missing.
        QByteArray bytes(50, '\0');
        bytes.replace(0, 4, QByteArray(4, char(0xFF)));
        // Index 48 is the last byte that left(49) keeps. The 0x02 at index 49 is cut off, so it
        // must not produce a second group.
        bytes[48] = 0x01;
        bytes[49] = 0x02;
        const SlotDef &def = SlotMap::slotMapForModel("Pelion").slotByName("overlays");
        // Handed straight to the machine as if a device had written it, which makes the system
        // create the group from the record alone.
        a->handleComMessage(ComMessage(quint16(a->handle()), ComMessage::Write, "overlays",
                                       def.decode(SlotValue(bytes.left(49)))));
        QCOMPARE(m_system->groupMap().keys(), QList<int>{0});
        Group *found = m_system->groupMap().value(0);
        QVERIFY(found->hasMember(a, 0));
        // No device to read from: the group keeps its values to itself.
        QVERIFY(!found->ownsValues());
        // The two machines hold the places at 50 and 125, so a group without a stored place gets
        // the next one, 200.
        QCOMPARE(found->position(), QPoint(250, 200));
    } else if (input == "high module bits") {
        QByteArray bytes(64, '\0');
        // Sets the upper four bits and leaves the lower four clear. None of them matches one of
        // the four inputs, so no group may appear.
        bytes[48] = char(0xF0);
        const SlotDef &def = SlotMap::slotMapForModel("Pelion").slotByName("overlays");
        a->handleComMessage(ComMessage(quint16(a->handle()), ComMessage::Write, "overlays", def.decode(SlotValue(bytes))));
    } else {
        QFAIL("unknown row");
    }
    QCOMPARE(m_system->groupMap().size(), groups);
    if (input.startsWith("edit") || input == "entry array" || input.startsWith("index"))
        QCOMPARE(a->lastGroupsMetadata(), before);
    // Whatever the row did, a member must refer to an input its machine really has.
    for (const Group *group : m_system->groupMap()) {
        for (const Group::Member &member : group->members())
            QVERIFY(member.second >= 0 && member.second < member.first->inputList().size());
    }
    deleteAllGroups();
    QVERIFY2(groupRegistrations(*m_system).isEmpty(), qPrintable(groupRegistrations(*m_system).join(' ')));
    // Null in the rows that never set it; in the duplicate row it shows that the replaced group
    // was destroyed.
    QVERIFY(!first);
}

QTEST_MAIN(TstSystemGroups)
#include "tst_systemgroups.moc"
