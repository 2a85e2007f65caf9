#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "comclient.h"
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

private:
    QStringList texts() const;

    std::unique_ptr<System> m_system;
    Machine *m_machine = nullptr;
};

void TstEventLog::init()
{
    m_system = std::make_unique<System>(nullptr, ComClientTiming(), 200);
    m_system->actionAddVirtualMachine();
    m_machine = m_system->machineMap().first();
    m_system->eventLog()->actionClear();
}

void TstEventLog::cleanup()
{
    m_system.reset();
}

QStringList TstEventLog::texts() const
{
    QStringList list;
    for (const EventLog::Entry &e : m_system->eventLog()->entries())
        list.append(e.kind + QLatin1String(": ") + e.text);
    return list;
}

void TstEventLog::conflictAndConnectionTransitions()
{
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
    log->setMachineFilter(m_machine->handle());
    QCOMPARE(log->rowCount(), 3);
    QCOMPARE(row(0), QStringLiteral("hidden"));
    QCOMPARE(log->kinds(), (QStringList { "alarm", "clip" }));
}

void TstEventLog::boundedOldestGo()
{
    EventLog *log = m_system->eventLog();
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
    QVERIFY2(csv.contains(",-1,session,\"saved \"\"show, late\"\"\nsecond line\",device\n"), csv.constData());
}

QTEST_GUILESS_MAIN(TstEventLog)
#include "tst_eventlog.moc"
