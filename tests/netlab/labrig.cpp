/*
 * Builds a private test network, runs simulator processes on its hosts and drives them through
 * their standard input and printed output. start() fills the lab, device list and simulator list
 * that the other members share; a handle is resolved to its host, and the host to the first
 * simulator listed for it. Most exchanges note how often a reply text has been printed, write a
 * line and wait for that count to grow, so output() has to accumulate. The static helpers work on
 * a System or a connection instead and wait for its state while events are processed. finish()
 * takes everything down in a fixed order and also runs before each new start.
 */
#include "labrig.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryFile>
#include <QtTest>

#include <algorithm>

#include "comdispatch.h"
#include "machine.h"
#include "netlab.h"
#include "system.h"

// Ties a process to the host it serves. The process is handed out by the lab and never deleted
// here, so the pointer must not be used once the lab is gone.
struct LabRig::Simulator
{
    int host = 0;
    // Started by addSimulator, not by start: no handle of the rig names it.
    bool added = false;
    QProcess *process = nullptr;
    // Deleted from disk along with this object, so it has to outlive the process that was given
    // its name. Null for a simulator started from a whole command line.
    std::unique_ptr<QTemporaryFile> devices;
};

namespace {

// The device's entry of the simulator's list: the fields the rig knows and
// the test's own members (`more`) after them.
QByteArray deviceEntry(const LabDevice &device)
{
    QJsonObject known { { QStringLiteral("model"), device.model },
        { QStringLiteral("handle"), device.handle } };
    if (!device.name.isEmpty())
        known.insert(QStringLiteral("name"), device.name);
    QByteArray entry = QJsonDocument(known).toJson(QJsonDocument::Compact);
    // Splices the members in as text: {"handle":100,"model":"Pelion"} loses its closing brace,
    // then gains a comma, `more` and a new brace. The leading comma is valid because model and
    // handle are always present. `more` has to be bare JSON members without braces around them.
    if (!device.more.trimmed().isEmpty()) {
        entry.chop(1);
        entry += ", " + device.more.trimmed() + '}';
    }
    return entry;
}

} // namespace

LabRig::LabRig() = default;

LabRig::~LabRig()
{
    // Default destruction would go in reverse order of declaration and drop the simulators' device
    // lists before the lab, so the order is forced here.
    finish();
}

bool LabRig::start(const QVector<LabDevice> &devices, QString *error, const Options &options)
{
    // A rig can be started again; the earlier lab and its simulators go first, which also leaves
    // m_simulators empty for the index pairing below.
    finish();
    if (options.quietWrites)
        NetLab::quietWriteLog();
    ComMessage::registerMetaType();
    m_devices = devices;
    // The largest of 2, the option and the highest host used by a device. Devices on hosts 2 to 4
    // with the option at 0 give 4 hosts; devices on host 2 with the option at 3 give 3.
    int hosts = std::max(2, options.hosts);
    for (const LabDevice &device : devices)
        hosts = std::max(hosts, device.host);
    m_lab = std::make_unique<NetLab>();
    // No simulator runs and no host is entered at this point, so the lab is simply dropped instead
    // of going through finish().
    if (m_lab->setUp(hosts, error) != NetLab::SetUp::Ready) {
        m_lab.reset();
        return false;
    }
    if (options.prepare && !options.prepare(*m_lab, error)) {
        finish();
        return false;
    }
    // Kept in a member because addSimulator() later starts the same program.
    m_program = options.simulator.isEmpty() ? QStringLiteral(LAB_DEVSIM_PROGRAM) : options.simulator;
    // All simulators start before the first is waited for.
    std::vector<QProcess *> started;
    // Each host that gets a process adds one entry to both `started` and m_simulators, so the same
    // index names the same simulator in the wait loop. Hosts without devices or a command line are
    // skipped.
    for (int host = 1; host <= hosts; ++host) {
        QVector<LabDevice> own;
        for (const LabDevice &device : devices) {
            if (device.host == host)
                own.append(device);
        }
        QProcess *process = nullptr;
        // A whole command line takes precedence over the device list, and simulatorArgs and
        // hostArgs are not added to it. Devices given for this host stay in m_devices, so their
        // handles still resolve to it.
        if (options.hostCommandLine.contains(host)) {
            process = m_lab->start(host, m_program, options.hostCommandLine.value(host));
            auto sim = std::make_unique<Simulator>();
            sim->host = host;
            sim->process = process;
            m_simulators.push_back(std::move(sim));
        } else if (!own.isEmpty()) {
            // The empty ready text makes startSimulator() return without waiting and marks the
            // simulator as one of the rig's own.
            process = startSimulator(
                host, own, options.simulatorArgs + options.hostArgs.value(host), QByteArray(), error);
        } else {
            continue;
        }
        if (!process) {
            finish();
            return false;
        }
        started.push_back(process);
    }
    for (size_t i = 0; i < started.size(); ++i) {
        const QByteArray ready = options.hostReadyText.value(m_simulators[i]->host, options.readyText);
        // The 20 s limit applies to each simulator in turn. The whole output is searched, so one
        // that became ready during an earlier wait passes at once.
        if (!QTest::qWaitFor([&] { return m_lab->output(started[i]).contains(ready); }, 20000)) {
            *error = QStringLiteral("the simulator on host %1 did not start: %2")
                         .arg(m_simulators[i]->host)
                         .arg(QString::fromUtf8(m_lab->output(started[i])));
            finish();
            return false;
        }
    }
    // Entering comes last, after every simulator has reported ready.
    if (!options.stayOutside && !m_lab->enter(1)) {
        *error = QStringLiteral("could not enter the test host's network");
        finish();
        return false;
    }
    return true;
}

QProcess *LabRig::startSimulator(int host, const QVector<LabDevice> &devices, const QStringList &args,
    const QByteArray &readyText, QString *error)
{
    QByteArray list;
    for (const LabDevice &device : devices)
        list += (list.isEmpty() ? "[" : ",\n ") + deviceEntry(device);
    list += ']';
    auto sim = std::make_unique<Simulator>();
    sim->host = host;
    // Only the simulators of start() are started without waiting.
    sim->added = !readyText.isEmpty();
    sim->devices = std::make_unique<QTemporaryFile>();
    // The flush matters because another process reads the file by name and would miss anything
    // still buffered here. Comparing the size catches a partial write.
    if (!sim->devices->open() || sim->devices->write(list) != list.size() || !sim->devices->flush()) {
        *error = QStringLiteral("the device list could not be written");
        return nullptr;
    }
    QProcess *process = m_lab->start(
        host, m_program, QStringList { QStringLiteral("--devices"), sim->devices->fileName() } + args);
    sim->process = process;
    // Listed before the wait, so the device list stays on disk even if the simulator is not ready
    // in time; such a simulator remains in the rig until finish().
    m_simulators.push_back(std::move(sim));
    if (!readyText.isEmpty()
        && !QTest::qWaitFor([&] { return m_lab->output(process).contains(readyText); }, 20000)) {
        *error = QStringLiteral("the simulator on host %1 did not start: %2")
                     .arg(host)
                     .arg(QString::fromUtf8(m_lab->output(process)));
        return nullptr;
    }
    return process;
}

QProcess *LabRig::addSimulator(int host, const QVector<LabDevice> &devices, const QStringList &args)
{
    QString error;
    // Without a lab nothing is tried, and the warning below then carries an empty reason.
    QProcess *process
        = m_lab ? startSimulator(host, devices, args, QByteArrayLiteral("listening"), &error) : nullptr;
    if (!process)
        qWarning().noquote() << "no simulator on host" << host << error;
    return process;
}

void LabRig::finish()
{
    // Makes repeated calls harmless, as when a failed start() is followed by the destructor.
    // m_devices is kept, so hostOf() still answers after the rig is finished.
    if (!m_lab)
        return;
    m_lab->leave();
    // The lab ends the simulators before their device lists go.
    m_lab.reset();
    m_simulators.clear();
}

QVector<LabDevice> LabRig::processorAndAmplifier()
{
    // No host is given, so both devices take the LabDevice default of 2 and share one process and
    // its faults.
    return { { 100, QStringLiteral("Pelion"), QStringLiteral("Proc") },
        { 200, QStringLiteral("ArcoS"), QStringLiteral("Amp") } };
}

QVector<LabDevice> LabRig::threeOnOwnHosts()
{
    return { { 100, QStringLiteral("Pelion"), QStringLiteral("Dev100"), 2 },
        { 200, QStringLiteral("ArcoL"), QStringLiteral("Dev200"), 3 },
        { 300, QStringLiteral("Pelion"), QStringLiteral("Dev300"), 4 } };
}

QVector<LabDevice> LabRig::remoteShow()
{
    return { { 100, QStringLiteral("Pelion"), QStringLiteral("Proc") },
        { 101, QStringLiteral("Pelion"), QStringLiteral("Spare") },
        { 200, QStringLiteral("ArcoS"), QStringLiteral("Amp") } };
}

LabRig::Options LabRig::withHosts(int hosts)
{
    Options options;
    options.hosts = hosts;
    return options;
}

bool LabRig::simulatorsRunning() const
{
    // Includes simulators started by addSimulator(), so a test that ends one of those on purpose
    // gets false here.
    for (const auto &sim : m_simulators) {
        if (sim->process->state() != QProcess::Running) {
            qWarning() << "the simulator on host" << sim->host << "is gone";
            return false;
        }
    }
    // A rig without simulators counts as not running, rather than passing because there was
    // nothing to check.
    return !m_simulators.empty();
}

int LabRig::hostOf(int handle) const
{
    for (const LabDevice &device : m_devices) {
        if (device.handle == handle)
            return device.host;
    }
    // Hosts are numbered from 1, so 0 can stand for an unknown handle.
    return 0;
}

QHostAddress LabRig::address(int handle) const
{
    const int host = hostOf(handle);
    // The lab is checked too because the device list outlives it; an unknown handle or a finished
    // rig gives a null address.
    return host && m_lab ? m_lab->hostAddress(host) : QHostAddress();
}

LabRig::Simulator *LabRig::simulatorOf(int handle) const
{
    const int host = hostOf(handle);
    // The first match wins. Simulators from start() are listed before added ones, so an added one
    // on the same host never takes over a handle.
    for (const auto &sim : m_simulators) {
        if (sim->host == host)
            return sim.get();
    }
    qWarning() << "the rig has no simulated device" << handle;
    return nullptr;
}

QProcess *LabRig::simulator(int handle) const
{
    const Simulator *sim = simulatorOf(handle);
    return sim ? sim->process : nullptr;
}

QProcess *LabRig::hostSimulator(int host) const
{
    // Unlike simulatorOf(), finds nothing silently, and can return an added simulator if the host
    // has no other.
    for (const auto &sim : m_simulators) {
        if (sim->host == host)
            return sim->process;
    }
    return nullptr;
}

QByteArray LabRig::output(int handle) const
{
    QProcess *process = simulator(handle);
    return process ? m_lab->output(process) : QByteArray();
}

bool LabRig::command(int handle, const QString &lines)
{
    return command(simulator(handle), lines);
}

bool LabRig::command(QProcess *process, const QString &lines)
{
    if (!process)
        return false;
    // Lines go out one at a time, each only after the one before was acknowledged. The first
    // failure stops the rest, and text without any lines counts as success.
    for (const QString &raw : lines.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString line = raw.trimmed();
        const QByteArray done = "devsim: ok " + line.toUtf8();
        // Counted before writing, since the same command may have been acknowledged earlier: for a
        // second "mute" the count is 1 and the wait ends at 2. Reading it after the write could
        // include the new reply and wait in vain.
        const int before = m_lab->output(process).count(done);
        process->write(line.toUtf8() + '\n');
        if (!QTest::qWaitFor([&] { return m_lab->output(process).count(done) > before; }, 10000)) {
            qWarning().noquote() << "the simulator did not acknowledge" << line;
            return false;
        }
    }
    return true;
}

void LabRig::send(int handle, const QString &lines)
{
    if (QProcess *process = simulator(handle))
        process->write(lines.endsWith(QLatin1Char('\n')) ? lines.toUtf8() : lines.toUtf8() + '\n');
}

bool LabRig::commandAll(const QString &lines)
{
    bool ok = true;
    for (const auto &sim : m_simulators) {
        // command() stands on the left of && so that it runs for every simulator even after one
        // has failed; swapping the operands would skip the remaining ones.
        if (!sim->added)
            ok = command(sim->process, lines) && ok;
    }
    return ok;
}

bool LabRig::restartDevices()
{
    const QByteArray restarted = QByteArrayLiteral("devsim: restarted");
    std::vector<std::pair<QProcess *, int>> waits;
    for (const auto &sim : m_simulators) {
        if (sim->added)
            continue;
        // All restarts are requested before any is waited for, so they overlap. Each count is
        // taken before its own write, so that a fast reply is not mistaken for an old one.
        waits.emplace_back(sim->process, m_lab->output(sim->process).count(restarted));
        sim->process->write("restart 100\n");
    }
    for (const auto &wait : waits) {
        if (!QTest::qWaitFor(
                [&] { return m_lab->output(wait.first).count(restarted) > wait.second; }, 30000)) {
            qWarning() << "a simulator did not restart";
            return false;
        }
    }
    return true;
}

bool LabRig::setHostLinked(int host, bool linked)
{
    const QString ns = m_lab ? m_lab->hostNamespace(host) : QString();
    if (ns.isEmpty())
        return false;
    // Blocks until the tool ends. The result is 0 only if it ran and succeeded; failing to start
    // or crashing gives a negative value and so false.
    return QProcess::execute(QStringLiteral("ip"),
               { QStringLiteral("-n"), ns, QStringLiteral("link"), QStringLiteral("set"),
                   QStringLiteral("eth0"), linked ? QStringLiteral("up") : QStringLiteral("down") })
        == 0;
}

QString LabRig::deviceValue(int handle, const QString &path)
{
    // The fallback text keeps a missing answer apart from a slot whose stored value is empty.
    return deviceValues(handle, { path }, 10000).value(path, QStringLiteral("(no answer)"));
}

QString LabRig::ask(int handle, const QString &question, const QString &path)
{
    QProcess *process = simulator(handle);
    if (!process)
        return QString();
    const QByteArray prefix
        = QStringLiteral("devsim: %1 %2 %3 = ").arg(question).arg(handle).arg(path).toUtf8();
    const int before = m_lab->output(process).count(prefix);
    process->write(QStringLiteral("%1 %2 %3\n").arg(question).arg(handle).arg(path).toUtf8());
    QByteArray out;
    // The lambda keeps the output it looked at, so the parsing below works on the same snapshot
    // that ended the wait.
    if (!QTest::qWaitFor([&] { return (out = m_lab->output(process)).count(prefix) > before; }, 10000))
        return QString();
    // The last occurrence is the newest answer. After "devsim: get 100 in/1/gain = " the text up
    // to the line's end is the value.
    const int at = out.lastIndexOf(prefix) + prefix.size();
    return QString::fromUtf8(out.mid(at, out.indexOf('\n', at) - at)).trimmed();
}

QMap<QString, QString> LabRig::deviceValues(int handle, const QStringList &paths, int ms)
{
    QMap<QString, QString> texts;
    QProcess *process = simulator(handle);
    if (!process)
        return texts;
    // The trailing space keeps handle 10 from matching the answers for handle 100.
    const QByteArray tag = QStringLiteral("devsim: get %1 ").arg(handle).toUtf8();
    // Only output past this point is searched, so answers to earlier gets are not counted or
    // parsed. It must be taken before the write.
    const int from = m_lab->output(process).size();
    QByteArray lines;
    for (const QString &path : paths)
        lines += QStringLiteral("get %1 %2\n").arg(handle).arg(path).toUtf8();
    process->write(lines);
    QByteArray out;
    // Running out of time is not fatal: the answers that did arrive are still parsed and returned.
    // An empty path list is satisfied at once.
    if (!QTest::qWaitFor(
            [&] { return (out = m_lab->output(process).mid(from)).count(tag) >= paths.size(); }, ms))
        qWarning() << "the simulator answered" << out.count(tag) << "of" << paths.size() << "gets";
    for (const QByteArray &line : out.split('\n')) {
        const int at = line.indexOf(tag);
        if (at < 0)
            continue;
        const QString rest = QString::fromUtf8(line.mid(at + tag.size()));
        // "in/1/gain = -6.0" splits at 9 into the key "in/1/gain" and, from 12 on, the value
        // "-6.0". A line without a path before the separator is dropped.
        const int equals = rest.indexOf(QLatin1String(" = "));
        if (equals > 0)
            texts.insert(rest.left(equals), rest.mid(equals + 3).trimmed());
    }
    return texts;
}

QVariant LabRig::readFromDevice(int handle, const QString &slot) const
{
    for (const LabDevice &device : m_devices) {
        if (device.handle == handle)
            return readFromDevice(address(handle), handle, device.model, slot);
    }
    qWarning() << "the rig has no simulated device" << handle;
    return QVariant();
}

QVariant LabRig::readFromDevice(
    const QHostAddress &address, int handle, const QString &model, const QString &slot)
{
    ComClient client(nullptr, quint16(handle), address, model, ComClientTiming());
    QVariant value;
    bool connected = false;
    QObject::connect(&client, &ComClient::message, [&](const ComMessage &msg) {
        if (msg.type == ComMessage::Connected) {
            connected = true;
            // The read is sent only once the client reports its connection; the device's reply
            // then arrives as a Write message for the same slot.
            client.dispatchMessage(ComMessage(quint16(handle), ComMessage::Read, slot));
        } else if (msg.type == ComMessage::Write && msg.name == slot) {
            value = msg.value;
        }
    });
    client.connectToDevice();
    // An invalid value doubles as "not answered yet", so on timeout it is what the caller gets.
    if (!QTest::qWaitFor([&] { return value.isValid(); }, 10000))
        qWarning() << "no answer from the simulated device" << handle << "for" << slot
                   << (connected ? "" : "(no connection)");
    client.disconnectFromDevice();
    return value;
}

QMap<QString, int> LabRig::simulatorCounts(QProcess *process)
{
    QMap<QString, int> counts;
    const QByteArray tag = QByteArrayLiteral("devsim: stats ");
    if (!command(process, QStringLiteral("stats")))
        return counts;
    const QByteArray out = m_lab->output(process);
    // Read as soon as the command is acknowledged, so this relies on the simulator printing its
    // stats line before the "ok" line. The last one is the current one.
    const int at = out.lastIndexOf(tag);
    if (at < 0)
        return counts;
    const QByteArray line = out.mid(at + tag.size(), out.indexOf('\n', at) - at - tag.size());
    // Fields are name=value pairs parted by spaces: "sets=4 open=1" gives sets 4 and open 1.
    // Fields without a name or an equals sign are ignored.
    for (const QByteArray &field : line.trimmed().split(' ')) {
        const int equals = field.indexOf('=');
        if (equals > 0)
            counts.insert(QString::fromLatin1(field.left(equals)), field.mid(equals + 1).toInt());
    }
    return counts;
}

ComClientTiming LabRig::labTiming()
{
    ComClientTiming timing;
    // Five heartbeat intervals fit into the dead-peer limit, so a few late ones on a busy machine
    // do not end the connection.
    timing.heartbeatIntervalMs = 300;
    timing.deadPeerTimeoutMs = 1500;
    return timing;
}

ComClientTiming LabRig::patientTiming()
{
    ComClientTiming timing;
    timing.deadPeerTimeoutMs = 20000;
    return timing;
}

std::unique_ptr<System> LabRig::newSystem(const ComClientTiming &timing)
{
    return std::make_unique<System>(nullptr, timing, 300);
}

Machine *LabRig::readyOrphan(System *system, int handle, int ms)
{
    const auto ready = [&] {
        const Machine *m = system->orphanMap().value(handle);
        return m && m->connectionStatus() == Machine::Connected && m->isRefreshed();
    };
    // The wait processes events, so the map can change between looks; the pointer is therefore
    // fetched anew here and again for the return value.
    if (!QTest::qWaitFor(ready, ms)) {
        qWarning() << "the device" << handle << "did not come up as a refreshed orphan";
        return nullptr;
    }
    return system->orphanMap().value(handle);
}

bool LabRig::waitForOrphans(System *system, int count, int ms)
{
    const auto ready = [&] {
        const QList<Machine *> orphans = system->orphanMap().values();
        // The count must match exactly, so one orphan too many also fails. With a count of 0 an
        // empty map passes immediately.
        return orphans.size() == count && std::all_of(orphans.begin(), orphans.end(), [](Machine *m) {
            return m->connectionStatus() == Machine::Connected && m->isRefreshed();
        });
    };
    if (!QTest::qWaitFor(ready, ms)) {
        qWarning() << "of" << count << "orphans" << system->orphanMap().size() << "came, not all refreshed";
        return false;
    }
    return true;
}

bool LabRig::isSettled(const System *system, int handle)
{
    const Machine *m = system->machineByHandle(handle);
    return m && m->isRefreshed()
        && (m->connectionStatus() == Machine::Connected || m->connectionStatus() == Machine::ConnectedDirty);
}

Machine *LabRig::takeIntoSession(System *system, int handle, int ms)
{
    // The time limit applies to this wait and again to the one below, so the call can take up to
    // twice `ms`.
    Machine *orphan = readyOrphan(system, handle, ms);
    if (!orphan)
        return nullptr;
    system->actionAddOrphanMachineToSession(orphan);
    // Comparing pointers checks that the session took this very object. It also guards the call
    // after &&: the orphan is touched only while the map still holds it.
    if (!QTest::qWaitFor(
            [&] { return system->machineMap().value(handle) == orphan && orphan->isRefreshed(); }, ms)) {
        qWarning() << "the device" << handle << "did not join the session";
        return nullptr;
    }
    return orphan;
}

QMap<QString, QVariant> LabRig::readThroughSession(
    System *system, int handle, const QStringList &names, int ms)
{
    QMap<QString, QVariant> values;
    // Connected before the reads go out so that no answer is missed. Any Write for a listed slot
    // counts, and a later one replaces the earlier value.
    const QMetaObject::Connection c
        = QObject::connect(system->dispatcher(), &ComDispatch::message, [&](const ComMessage &msg) {
              if (msg.handle == handle && msg.type == ComMessage::Write && names.contains(msg.name))
                  values.insert(msg.name, msg.value);
          });
    for (const QString &name : names)
        system->sendMessage(ComMessage(quint16(handle), ComMessage::Read, name));
    // Values are keyed by name, so the names must be distinct: a repeated one would keep the sizes
    // unequal until the time runs out.
    if (!QTest::qWaitFor([&] { return values.size() == names.size(); }, ms))
        qWarning() << "the device answered" << values.size() << "of" << names.size() << "reads";
    // The lambda refers to locals of this call, so the connection must not outlive it.
    QObject::disconnect(c);
    return values;
}

std::unique_ptr<ComDispatch> LabRig::recordingDispatch(QList<ComMessage> *messages)
{
    auto dispatch = std::make_unique<ComDispatch>();
    // The dispatcher is the context object, so the connection ends with it; the caller's list has
    // to live at least as long.
    QObject::connect(dispatch.get(), &ComDispatch::message, dispatch.get(),
        [messages](const ComMessage &m) { messages->append(m); });
    return dispatch;
}

QList<ComMessage> LabRig::messagesOf(
    const QList<ComMessage> &messages, quint16 handle, int type, const QString &name)
{
    QList<ComMessage> out;
    for (const ComMessage &m : messages) {
        if (m.handle == handle && (type < 0 || m.type == type) && (name.isEmpty() || m.name == name))
            out.append(m);
    }
    return out;
}
