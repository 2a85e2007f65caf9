/*
 * Puts a System with one virtual machine through state changes, edits and session actions, and
 * checks the entries its EventLog then holds. The session is built anew and the log emptied before
 * each test, so tests can compare exact counts and whole lists. The stored entries run oldest
 * first, while the model rows run newest first. Entries for parameter edits turn up once the event
 * loop has run, so those tests wait with QTRY macros, while entries added directly are checked at
 * once.
 */
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "comclient.h"
#include "editjournal.h"
#include "output.h"
#include "parameter.h"
#include "eventlog.h"
#include "machine.h"
#include "system.h"

// The event log without devices: what a session machine's states and the
// session's own signals leave in it, the filters, the bound and the CSV's
// quoting.
class TstEventLog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void conflictAndConnectionTransitions();
    void sessionEvents();
    void filtersNewestFirst();
    void boundedOldestGo();
    void csvQuotesTexts();
    void oneEntryPerStepWithItsOrigin_data();
    void oneEntryPerStepWithItsOrigin();
    void dragExtendsItsEntryAndUndoIsLogged();
    void frontPanelCoalescedAndBounded();
    void sessionSaveIsLogged();

private:
    QStringList texts() const;

    std::unique_ptr<System> m_system;
    Machine *m_machine = nullptr;
};

void TstEventLog::init()
{
    SystemTiming timing;
    timing.loadReapplyDelayMs = 50;
    timing.loadCheckDelayMs = 100;
    m_system = std::make_unique<System>(nullptr, ComClientTiming(), 200, timing);
    m_system->actionAddVirtualMachine();
    m_machine = m_system->machineMap().first();
    // Adding the machine may already have left entries; they go, so that tests count from zero.
    m_system->eventLog()->actionClear();
}

void TstEventLog::cleanup()
{
    m_system.reset();
}

// Flattens the log to "kind: text" lines, oldest first, so one comparison checks number, order,
// kind and wording together.
QStringList TstEventLog::texts() const
{
    QStringList list;
    for (const EventLog::Entry &e : m_system->eventLog()->entries())
        list.append(e.kind + QLatin1String(": ") + e.text);
    return list;
}

void TstEventLog::conflictAndConnectionTransitions()
{
    // The same status reads differently by where it comes from: Connected at first gives a
    // connection entry, but after ResolvingConflicts it gives the end of the conflict.
    m_machine->setConnectionStatus(Machine::Connected);
    m_machine->setConnectionStatus(Machine::ConnectedDirty);
    m_machine->setConnectionStatus(Machine::ResolvingConflicts);
    m_machine->setConnectionStatus(Machine::Connected);
    m_machine->setHandleAndStatus(m_machine->handle(), Machine::Disconnected);
    m_machine->setHandleAndStatus(m_machine->handle(), Machine::Disconnected); // no change: nothing
    QCOMPARE(texts(),
        (QStringList { "connection: connected", "conflict: conflict: the device differs from the session",
            "conflict: resolving the conflict", "conflict: conflict resolved",
            "connection: connection lost" }));
    QCOMPARE(m_system->eventLog()->entries().first().machine, m_machine->name());

    // A machine already connected when the log starts watching it (a found
    // device taken into the session) has its connection logged then.
    m_machine->setConnectionStatus(Machine::Connected);
    EventLog later;
    later.watch(m_machine);
    QCOMPARE(later.entries().size(), 1);
    QCOMPARE(later.entries().first().text, QStringLiteral("connected, taken into the session"));
}

void TstEventLog::sessionEvents()
{
    emit m_system->saveFailed(QStringLiteral("/x/show.crd"), QStringLiteral("the disk is full"));
    m_system->actionSetIsDonePairing(false);
    m_system->actionSetIsDonePairing(true);
    QCOMPARE(texts(),
        (QStringList { "session: /x/show.crd not saved: the disk is full", "pairing: pairing started",
            "pairing: pairing done" }));
    QCOMPARE(m_system->eventLog()->entries().first().origin, QStringLiteral("window"));
}

void TstEventLog::filtersNewestFirst()
{
    EventLog *log = m_system->eventLog();
    log->add(QStringLiteral("alarm"), m_machine, QStringLiteral("first"));
    log->add(QStringLiteral("clip"), nullptr, QStringLiteral("second"));
    log->add(QStringLiteral("alarm"), m_machine, QStringLiteral("third"));
    const auto row = [log](int r) { return log->data(log->index(r), EventLog::TextRole).toString(); };
    QCOMPARE(log->rowCount(), 3);
    QCOMPARE(row(0), QStringLiteral("third"));
    log->setKindFilter(QStringLiteral("alarm"));
    QCOMPARE(log->rowCount(), 2);
    QCOMPARE(row(1), QStringLiteral("first"));
    log->add(QStringLiteral("clip"), m_machine, QStringLiteral("hidden"));
    QCOMPARE(log->rowCount(), 2);
    log->setKindFilter(QString());
    // Of the four entries, "second" belongs to no machine and drops out, which leaves three.
    log->setMachineFilter(m_machine->handle());
    QCOMPARE(log->rowCount(), 3);
    QCOMPARE(row(0), QStringLiteral("hidden"));
    QCOMPARE(log->kinds(), (QStringList { "alarm", "clip" }));
}

void TstEventLog::boundedOldestGo()
{
    EventLog *log = m_system->eventLog();
    // Numbers 0 to maxEntries + 4 are added, five more than fit. So 0 to 4 are dropped, 5 is the
    // oldest left and maxEntries + 4 stands in row 0.
    for (int i = 0; i < EventLog::maxEntries + 5; ++i)
        log->add(QStringLiteral("clip"), nullptr, QString::number(i));
    QCOMPARE(log->totalCount(), EventLog::maxEntries);
    QCOMPARE(log->entries().first().text, QStringLiteral("5"));
    QCOMPARE(
        log->data(log->index(0), EventLog::TextRole).toString(), QString::number(EventLog::maxEntries + 4));
}

void TstEventLog::csvQuotesTexts()
{
    EventLog *log = m_system->eventLog();
    log->add(QStringLiteral("session"), nullptr, QStringLiteral("saved \"show, late\"\nsecond line"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.csv"));
    QVERIFY(log->actionExportCsv(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray csv = file.readAll();
    QVERIFY(csv.startsWith("time,end_time,machine,handle,kind,text,origin\n"));
    // The text holds a comma, quotes and a line break, so the field is quoted and its inner quotes
    // are doubled. Without a machine the handle is written as -1, and an entry added without an
    // origin gets "device".
    QVERIFY2(csv.contains(",-1,session,\"saved \"\"show, late\"\"\nsecond line\",device\n"), csv.constData());
}

void TstEventLog::oneEntryPerStepWithItsOrigin_data()
{
    QTest::addColumn<int>("origin"); // -1 and -2: no scope, one event-loop turn
    QTest::addColumn<int>("outputs");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("originName");

    // The text depends on the number of values: one shows old and new, while three without a scope
    // show the first path and 3 - 1 = 2 more. A scope's own name replaces the path.
    QTest::newRow("a fader") << -1 << 1 << "out/1/gain 0 -> -6"
                             << "window";
    QTest::newRow("one turn, three outputs") << -1 << 3 << "out/1/gain and 2 more (3 values)"
                                             << "window";
    QTest::newRow("over OSC") << int(EditRecorder::Osc) << 1 << "OSC /x 0 -> -6"
                              << "OSC";
    QTest::newRow("from a browser") << int(EditRecorder::Browser) << 2 << "OSC /x (2 values)"
                                    << "browser";
    // A record has no short value: the step's name alone.
    QTest::newRow("the machine moved") << -2 << 0 << "metadata"
                                       << "window";
}

void TstEventLog::oneEntryPerStepWithItsOrigin()
{
    QFETCH(int, origin);
    QFETCH(int, outputs);
    QFETCH(QString, text);
    QFETCH(QString, originName);
    {
        // The scope ends with this block, before the wait below, so it is gone when the entry is
        // looked for. Negative origins open no scope: they are codes of the data table and must
        // not be cast to Origin.
        std::unique_ptr<EditScope> scope;
        if (origin >= 0)
            scope = std::make_unique<EditScope>(
                m_system->editRecorder(), QStringLiteral("OSC /x"), EditRecorder::Origin(origin));
        for (int n = 0; n < outputs; ++n)
            m_machine->outputList().at(n)->gain()->actionSet(-6.0);
        if (origin == -2)
            m_machine->actionSetPosition(m_machine->position() + QPoint(30, 0));
    }
    QTRY_COMPARE(m_system->eventLog()->totalCount(), 1);
    QTest::qWait(10); // nothing more follows the turn
    QCOMPARE(m_system->eventLog()->totalCount(), 1);
    const EventLog::Entry e = m_system->eventLog()->entries().first();
    QCOMPARE(e.kind, QStringLiteral("edit"));
    QCOMPARE(e.text, text);
    QCOMPARE(e.origin, originName);
    QCOMPARE(e.machine, m_machine->name());
}

// A drag is one undo step and one entry whose text follows it; undo and
// redo are entries of their own.
void TstEventLog::dragExtendsItsEntryAndUndoIsLogged()
{
    DoubleParamInterface *gain = m_machine->outputList().at(1)->gain();
    for (double v : { -1.0, -2.0, -3.5 }) {
        gain->actionSet(v);
        // Lets the event loop run between the moves, so they fall in separate turns. Set in one
        // go, they would not show that a later turn extends the entry: it keeps the first old
        // value, 0, and takes the last new one, -3.5.
        QTest::qWait(5);
    }
    QTRY_COMPARE(m_system->eventLog()->entries().first().text, QStringLiteral("out/2/gain 0 -> -3.5"));
    QCOMPARE(m_system->eventLog()->totalCount(), 1);
    QCOMPARE(m_system->editJournal()->steps().size(), 1);
    QVERIFY(m_system->editJournal()->undo());
    QVERIFY(m_system->editJournal()->redo());
    // Undo and redo name the path without values, and their entries are there at once, without a
    // wait.
    QCOMPARE(texts(),
        (QStringList { "edit: out/2/gain 0 -> -3.5", "edit: undo: out/2/gain", "edit: redo: out/2/gain" }));
}

void TstEventLog::frontPanelCoalescedAndBounded()
{
    EventLog *log = m_system->eventLog();
    // A knob turned: one entry whose value follows it.
    for (double v : { -1.0, -2.0, -3.0 })
        emit m_machine->deviceEdited(QStringLiteral("in/1/gain"), v + 1.0, v);
    // The three signals carry 0 to -1, -1 to -2 and -2 to -3. The merged entry keeps the first old
    // value and the last new one.
    QCOMPARE(log->totalCount(), 1);
    QCOMPARE(log->entries().first().text, QStringLiteral("in/1/gain 0 -> -3"));
    QCOMPARE(log->entries().first().origin, QStringLiteral("front panel"));
    QCOMPARE(log->entries().first().kind, QStringLiteral("front panel"));
    // A device sending changes of many slots at once: a bounded number of
    // entries a second, and one that counts the rest.
    for (int i = 0; i < 30; ++i)
        emit m_machine->deviceEdited(QStringLiteral("out/%1/delay").arg(i), 0.0, double(i));
    // The knob's entry already takes one of the ten places in this second, so 9 of the 30 slots
    // get an entry and 30 - 9 = 21 are counted in the closing one. That one is added later, hence
    // the wait.
    QCOMPARE(log->totalCount(), EventLog::maxFrontPanelPerSecond);
    QTRY_COMPARE_WITH_TIMEOUT(log->totalCount(), EventLog::maxFrontPanelPerSecond + 1, 5000);
    QCOMPARE(log->entries().last().text,
        QStringLiteral("21 more changes from the devices not listed (more than 10 a second)"));
}

void TstEventLog::sessionSaveIsLogged()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("show.crd"));
    QVERIFY(m_system->actionSaveCurrentSession(path));
    QCOMPARE(texts(), (QStringList { QStringLiteral("session: session saved to ") + path }));
    m_system->actionLoadSessionFromFile(path);
    // The load may finish after the call returns, so its entry is waited for; just the start is
    // compared, since more text may follow the path.
    QTRY_VERIFY(texts().last().startsWith(QStringLiteral("session: session loaded from ") + path));
}

QTEST_GUILESS_MAIN(TstEventLog)
#include "tst_eventlog.moc"
