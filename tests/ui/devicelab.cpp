/*
 * Runs a device simulator on one host of a private test network and lets the calling test, on
 * another host, drive it and read it back. Control goes through the simulator's command input and
 * its collected output; readFromDevice() instead opens a real device connection. The command
 * methods count a reply's text before sending and wait for the count to grow, so an older
 * identical reply is never taken for the new one. They need a successful start() first, and they
 * wait in the Qt event loop, so the test's own events keep running meanwhile.
 */
#include "devicelab.h"

#include <QProcess>
#include <QtTest>

#include "netlab.h"
#include "system.h"

DeviceLab::DeviceLab() = default;

DeviceLab::~DeviceLab()
{
    finish();
}

bool DeviceLab::start(const QString &simulator, const QByteArray &devices, const QStringList &simulatorArgs,
    QString *error, const QByteArray &readyText)
{
    m_lab = std::make_unique<NetLab>();
    if (m_lab->setUp(2, error) != NetLab::SetUp::Ready)
        return false;
    // The simulator opens this file by name from its own process, so the list must be flushed out
    // of the buffer before it starts.
    if (!m_devices.open() || m_devices.write(devices) != devices.size() || !m_devices.flush()) {
        *error = QStringLiteral("the device list could not be written");
        return false;
    }
    m_sim = m_lab->start(2, simulator, QStringList { "--devices", m_devices.fileName() } + simulatorArgs);
    const QByteArray ready = readyText.isEmpty() ? QByteArrayLiteral("listening") : readyText;
    if (!QTest::qWaitFor([&] { return m_lab->output(m_sim).contains(ready); }, 20000)) {
        *error = QStringLiteral("the simulator did not start: ") + QString::fromUtf8(m_lab->output(m_sim));
        return false;
    }
    if (!m_lab->enter(1)) {
        *error = QStringLiteral("could not enter the test host's network");
        return false;
    }
    return true;
}

void DeviceLab::finish()
{
    // Makes a second call harmless: a test may finish early and the destructor still runs this.
    if (!m_lab)
        return;
    m_lab->leave();
    m_lab.reset();
    m_sim = nullptr;
}

QHostAddress DeviceLab::deviceAddress() const
{
    return m_lab->hostAddress(2);
}

QByteArray DeviceLab::simulatorOutput() const
{
    return m_lab && m_sim ? m_lab->output(m_sim) : QByteArray();
}

bool DeviceLab::command(const QString &line)
{
    // The acknowledgement repeats the command, so "set 100 out/1/gain -7" waits for "devsim: ok
    // set 100 out/1/gain -7".
    const QByteArray done = "devsim: ok " + line.toUtf8();
    const int before = simulatorOutput().count(done);
    m_sim->write(line.toUtf8() + '\n');
    return QTest::qWaitFor([&] { return simulatorOutput().count(done) > before; }, 10000);
}

QString DeviceLab::deviceValue(int handle, const QString &path)
{
    const QByteArray tag = QStringLiteral("devsim: get %1 %2 = ").arg(handle).arg(path).toUtf8();
    const int before = simulatorOutput().count(tag);
    m_sim->write(QStringLiteral("get %1 %2\n").arg(handle).arg(path).toUtf8());
    QByteArray out;
    if (!QTest::qWaitFor([&] { return (out = simulatorOutput()).count(tag) > before; }, 10000))
        return QStringLiteral("(no answer)");
    // The output keeps earlier answers for the same slot too; the last tag marks the newest, and
    // its value runs to the line's end.
    const int at = out.lastIndexOf(tag) + tag.size();
    return QString::fromUtf8(out.mid(at, out.indexOf('\n', at) - at)).trimmed();
}

QVariant DeviceLab::readFromDevice(int handle, const QString &model, const QString &slot)
{
    return readFromDevice(deviceAddress(), handle, model, slot);
}

QVariant DeviceLab::readFromDevice(const QHostAddress &address, int handle, const QString &model,
                                   const QString &slot)
{
    ComClient client(nullptr, quint16(handle), address, model, ComClientTiming());
    QVariant value;
    bool connected = false;
    // The read can only go out once connected; the device's answer then arrives as a Write message
    // carrying the slot's name.
    QObject::connect(&client, &ComClient::message, [&](const ComMessage &msg) {
        if (msg.type == ComMessage::Connected) {
            connected = true;
            client.dispatchMessage(ComMessage(quint16(handle), ComMessage::Read, slot));
        } else if (msg.type == ComMessage::Write && msg.name == slot) {
            value = msg.value;
        }
    });
    client.connectToDevice();
    if (!QTest::qWaitFor([&] { return value.isValid(); }, 10000))
        qWarning() << "no answer from the simulated device" << handle << "for" << slot
                   << (connected ? "" : "(no connection)");
    client.disconnectFromDevice();
    return value;
}

bool DeviceLab::restartDevices()
{
    const QByteArray restarted = QByteArrayLiteral("devsim: restarted");
    const int before = simulatorOutput().count(restarted);
    m_sim->write("restart 100\n");
    return QTest::qWaitFor([&] { return simulatorOutput().count(restarted) > before; }, 30000);
}

ComClientTiming DeviceLab::labTiming()
{
    ComClientTiming timing;
    // The dead-peer limit below spans five of these intervals (1500 / 300).
    timing.heartbeatIntervalMs = 300;
    timing.deadPeerTimeoutMs = 1500;
    return timing;
}

std::unique_ptr<System> DeviceLab::newSystem(const ComClientTiming &timing)
{
    return std::make_unique<System>(nullptr, timing, 300);
}

