// The views' list of machines: rows follow the system's map one change at a
// time (a machine that joins is one inserted row, the others keep their
// delegates), in handle order, and a machine replaced under its handle is a
// new row.
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

#include <map>
#include <memory>

#include "machinelistmodel.h"
#include "machinetesthost.h"

// Machines are kept by handle across data rows and sync() calls, so a handle that stays in the
// list stands for the same object and its row has to stay too.
class TstMachineListModel : public QObject
{
    Q_OBJECT

private slots:
    void followsTheMap_data();
    void followsTheMap();
    void replacedMachineIsANewRow();

private:
    Machine *machine(int handle);
    QList<Machine *> machines(const QList<int> &handles);
    static QList<int> handlesOf(const MachineListModel &model);

    // Declared before m_machines and so destroyed after it: the machines are built with a pointer
    // to this host.
    MachineTestHost m_host;
    std::map<int, std::unique_ptr<Machine>> m_machines;
};

// Creates the machine on first use and returns the same pointer afterwards, until the handle is
// erased from m_machines.
Machine *TstMachineListModel::machine(int handle)
{
    std::unique_ptr<Machine> &slot = m_machines[handle];
    if (!slot)
        slot = std::make_unique<Machine>(&m_host, handle, QStringLiteral("Pelion"));
    return slot.get();
}

QList<Machine *> TstMachineListModel::machines(const QList<int> &handles)
{
    QList<Machine *> list;
    for (int handle : handles)
        list.append(machine(handle));
    return list;
}

// Reads every row through its data role and checks it against at(). A row without a machine gives
// -1, and a disagreement between the two gives an empty list.
QList<int> TstMachineListModel::handlesOf(const MachineListModel &model)
{
    QList<int> handles;
    for (int row = 0; row < model.rowCount(); ++row) {
        auto *m = qobject_cast<Machine *>(model.data(model.index(row), Qt::UserRole + 1).value<QObject *>());
        handles.append(m ? m->handle() : -1);
        if (m != model.at(row))
            return {};
    }
    return handles;
}

// The last two columns count signals, not rows: when 101 and 102 leave together, one removal
// covers both. From 100, 102, 104 to 99, 100, 103, 104 there are two insertions, as 99 and 103 are
// not neighbours, and one removal for 102.
void TstMachineListModel::followsTheMap_data()
{
    QTest::addColumn<QList<int>>("before");
    QTest::addColumn<QList<int>>("after");
    QTest::addColumn<int>("inserted");
    QTest::addColumn<int>("removed");
    QTest::newRow("first machine") << QList<int>() << QList<int> { 100 } << 1 << 0;
    QTest::newRow("one joins in the middle") << QList<int> { 100, 102, 104 } << QList<int> { 100, 101, 102, 104 } << 1 << 0;
    QTest::newRow("one joins at the end") << QList<int> { 100, 102 } << QList<int> { 100, 102, 300 } << 1 << 0;
    QTest::newRow("one leaves") << QList<int> { 100, 101, 102 } << QList<int> { 100, 102 } << 0 << 1;
    QTest::newRow("last ones leave") << QList<int> { 100, 101, 102 } << QList<int> { 100 } << 0 << 1;
    QTest::newRow("all leave") << QList<int> { 100, 101 } << QList<int>() << 0 << 1;
    QTest::newRow("one leaves, two join") << QList<int> { 100, 102, 104 } << QList<int> { 99, 100, 103, 104 } << 2 << 1;
    QTest::newRow("unchanged") << QList<int> { 100, 101 } << QList<int> { 100, 101 } << 0 << 0;
}

void TstMachineListModel::followsTheMap()
{
    QFETCH(QList<int>, before);
    QFETCH(QList<int>, after);
    QFETCH(int, inserted);
    QFETCH(int, removed);
    MachineListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.sync(machines(before));
    QCOMPARE(handlesOf(model), before);

    // The spies start after the first sync(), so they count the second one alone.
    QSignalSpy insertions(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removals(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy count(&model, &MachineListModel::countChanged);
    model.sync(machines(after));
    QCOMPARE(handlesOf(model), after);
    QCOMPARE(insertions.count(), inserted);
    QCOMPARE(removals.count(), removed);
    QCOMPARE(resets.count(), 0);
    // One sync() may announce a new count once at most, however many rows it moves.
    QCOMPARE(count.count(), before.size() == after.size() ? 0 : 1);
}

void TstMachineListModel::replacedMachineIsANewRow()
{
    MachineListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.sync(machines({ 100, 101 }));
    // The machine of handle 101 is deleted before the list changes; the row
    // must not read it.
    m_machines.erase(101);
    // The model has to notice the deletion by itself, before any sync().
    QVERIFY(!model.at(1));
    QSignalSpy insertions(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removals(&model, &QAbstractItemModel::rowsRemoved);
    // The new machine may be allocated at the address of the deleted one, so comparing raw
    // pointers could not tell them apart.
    Machine *replacement = machine(101);
    model.sync({ machine(100), replacement });
    QCOMPARE(model.at(1), replacement);
    // One row out and one row in: the row of machine 100 is not touched.
    QCOMPARE(insertions.count(), 1);
    QCOMPARE(removals.count(), 1);
}

QTEST_GUILESS_MAIN(TstMachineListModel)
#include "tst_machinelistmodel.moc"
