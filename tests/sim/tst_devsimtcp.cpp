// The simulator's device side over real sockets: host 2 runs the simulator,
// this process talks to it from host 1 through a ComClient and a raw socket.
#include <QtTest>

#include <QProcess>
#include <QRandomGenerator>
#include <QTcpSocket>

#include <memory>

#include "comclient.h"
#include "comcodec.h"
#include "labrig.h"
#include "netlab.h"

namespace {
// Drives one simulated Pelion with handle 7 over TCP and through its console, and checks what
// reaches the client. Most tests use a ComClient and collect its messages in order; others write
// frames to a raw socket, to see batches or to send junk. Console commands go to the simulator's
// standard input, and their effect is awaited in its output. Since a single simulator serves all
// tests, what one sets stays for the next until a restart. Messages on one connection are answered
// in order, which the tests use to know when earlier requests are done.
constexpr quint16 device = 0x0007;
}

class TestDevsimTcp : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void subscriptionsReportUntilCancelled();
    void metersComeAsBatches();
    void garbageNeverStopsTheSimulator();
    void refusedConnectionsEndTheClient();
    void pinnedSlotRefusesWrites();

private:
    void control(const QByteArray &line);
    LabRig m_rig;
    // Points to the process found through m_rig; set in initTestCase() once the rig has started.
    QProcess *m_sim = nullptr;
};

void TestDevsimTcp::initTestCase()
{
    // The simulator's own single-device options.
    LabRig::Options options;
    options.hostCommandLine[2] = QStringList { "--model", "Pelion", "--handle", "7", "--name", "Rack" };
    options.readyText = "tcp listening";
    QVERIFY2(m_rig.start({ { 7, "Pelion", "Rack" } }, options), qPrintable(m_rig.error()));
    m_sim = m_rig.simulator(7);
}

void TestDevsimTcp::cleanupTestCase()
{
    // cleanupTestCase() runs even when initTestCase() failed, and then there is no simulator to
    // ask about. Otherwise this shows that the simulator survived all the tests.
    if (m_rig.isStarted())
        QVERIFY(m_rig.simulatorsRunning());
    m_rig.finish();
}

// Sends one command line to the simulator's console. On return the bytes have at best been handed
// over, not acted on, so a caller that depends on the effect must wait for the matching output or
// message.
void TestDevsimTcp::control(const QByteArray &line)
{
    m_sim->write(line + '\n');
    m_sim->waitForBytesWritten(5000);
}

void TestDevsimTcp::subscriptionsReportUntilCancelled()
{
    ComClient client(nullptr, device, m_rig.lab().hostAddress(2), QStringLiteral("Pelion"));
    QList<ComMessage> got;
    connect(&client, &ComClient::message, this, [&](const ComMessage &m) { got.append(m); });
    // Counts by name alone, whatever the message type, so the answers to reads and the reports to
    // a subscriber add up in one number.
    const auto count = [&](const QString &name) {
        return int(std::count_if(got.cbegin(), got.cend(), [&](const ComMessage &m) { return m.name == name; }));
    };
    QSignalSpy connected(&client, &ComClient::message);
    client.connectToDevice();
    QTRY_VERIFY_WITH_TIMEOUT(!got.isEmpty() && got.first().type == ComMessage::Connected, 10000);

    client.dispatchMessage(ComMessage(device, ComMessage::Subscribe, "out/2/gain"));
    client.dispatchMessage(ComMessage(device, ComMessage::Subscribe, "in/3/meter"));
    QTRY_COMPARE_WITH_TIMEOUT(count("out/2/gain"), 1, 10000); // reported at once
    QTRY_VERIFY_WITH_TIMEOUT(count("in/3/meter") >= 10, 10000); // and the meter moves on its own
    // The console tells how many subscriptions a slot has: 1 now, and 0 after the cancellation
    // below.
    control("subscribed 7 out/2/gain");
    QTRY_VERIFY_WITH_TIMEOUT(
        m_rig.lab().output(m_sim).contains("devsim: subscribed 7 out/2/gain = 1"), 10000);

    control("set 7 out/2/gain -3");
    QTRY_COMPARE_WITH_TIMEOUT(count("out/2/gain"), 2, 10000);
    // The meter goes on reporting, so the newest message may be its own; the gain's value is
    // compared when the gain came last.
    QCOMPARE(got.last().name == QLatin1String("out/2/gain") ? got.last().value.toDouble() : -3.0, -3.0);

    client.dispatchMessage(ComMessage(device, ComMessage::CancelSubscriptions));
    // The read serves as a marker. It follows the cancellation on the same connection, so once its
    // answer is here the cancellation has been carried out and no earlier meter report is still on
    // its way.
    client.dispatchMessage(ComMessage(device, ComMessage::Read, "device_handle"));
    QTRY_COMPARE_WITH_TIMEOUT(count("device_handle"), 1, 10000);
    control("subscribed 7 out/2/gain");
    QTRY_VERIFY_WITH_TIMEOUT(
        m_rig.lab().output(m_sim).contains("devsim: subscribed 7 out/2/gain = 0"), 10000);
    // Taken after the marker came back, so this number must not grow any more.
    const int meters = count("in/3/meter");
    control("set 7 out/2/gain -4");
    QTRY_VERIFY_WITH_TIMEOUT(m_rig.lab().output(m_sim).contains("ok set 7 out/2/gain -4"), 10000);
    // A second marker: a report of -4 to a subscriber would arrive before this answer, so the
    // counts can be compared without an arbitrary pause.
    client.dispatchMessage(ComMessage(device, ComMessage::Read, "device_handle"));
    QTRY_COMPARE_WITH_TIMEOUT(count("device_handle"), 2, 10000);
    QCOMPARE(count("in/3/meter"), meters);
    QCOMPARE(count("out/2/gain"), 2);
    // The set stands: a read reports it.
    client.dispatchMessage(ComMessage(device, ComMessage::Read, "out/2/gain"));
    QTRY_COMPARE_WITH_TIMEOUT(count("out/2/gain"), 3, 10000);
    // With no subscription left, nothing can come after the answer to the read, so the last
    // message is that answer.
    QCOMPARE(got.last().value.toDouble(), -4.0);
}

// Uses a raw socket because the frames themselves are of interest: the three meters must arrive
// together in one batch message. ComCodec builds the requests, and the test cuts the incoming
// stream into frames itself.
void TestDevsimTcp::metersComeAsBatches()
{
    QTcpSocket socket;
    socket.connectToHost(m_rig.lab().hostAddress(2), 63489);
    QVERIFY(socket.waitForConnected(10000));
    const SlotMap &map = SlotMap::slotMapForModel(QStringLiteral("Pelion"));
    QByteArray frames;
    const QStringList meters { "in/1/meter", "out/1/meter", "out/8/meter" };
    for (const QString &path : meters) {
        QByteArray frame;
        QVERIFY(ComCodec::requestFrame(&frame, ComMessage(device, ComMessage::Subscribe, path), map, 0, 0));
        frames += frame;
    }
    socket.write(frames);

    // Three single reports first, then batches of all three.
    QByteArray buffer;
    DeviceMessage batch;
    QElapsedTimer t;
    t.start();
    // Ends with the first read that brings a batch, or after ten seconds; the check of the command
    // after the loop then reports the failure.
    while (batch.command != 15 && t.elapsed() < 10000) {
        socket.waitForReadyRead(200);
        buffer += socket.readAll();
        // A frame has a 17-byte header, with the payload length in bytes 15 and 16, low byte
        // first. Bytes 0x2C and 0x01 give 44 + 256 = 300, so that frame takes 317 bytes. The casts
        // to quint8 keep bytes from 0x80 upwards from turning negative.
        while (buffer.size() >= 17) {
            const int length = quint8(buffer.at(15)) | quint8(buffer.at(16)) << 8;
            // TCP may deliver part of a frame; the rest stays in the buffer and is completed by a
            // later read.
            if (buffer.size() < 17 + length)
                break;
            QVERIFY(buffer.startsWith("$OIPD"));
            const DeviceMessage m = DeviceMessage::fromBytes(buffer.mid(17, length));
            // Removing header and payload together puts the next frame's signature at position 0,
            // where the check above looks for it.
            buffer.remove(0, 17 + length);
            if (m.command == 15)
                batch = m;
        }
    }
    QCOMPARE(batch.command, quint8(15));
    QCOMPARE(batch.sourceHandle, device);
    QCOMPARE(batch.destinationHandle, quint16(0xFF00));
    QCOMPARE(batch.typeCode, quint8(63));
    const QVector<DeviceMessage> records = batch.batchRecords();
    QStringList paths;
    for (const DeviceMessage &r : records) {
        QCOMPARE(r.command, quint8(1));
        QCOMPARE(r.typeCode, quint8(3));
        // A record names its slot by object and field number; the model's slot map turns these
        // back into a path that can be compared.
        paths << map.slotById(r.sourceObject, r.fieldId).path();
    }
    // The order of records within a batch is left open. `meters` is written in sorted order
    // already, so sorting the received paths is enough.
    paths.sort();
    QCOMPARE(paths, meters);
}

void TestDevsimTcp::garbageNeverStopsTheSimulator()
{
    const SlotMap &map = SlotMap::slotMapForModel(QStringLiteral("Pelion"));
    // The fixed seed yields the same junk on every run, so a failure can be repeated.
    QRandomGenerator random(5);
    // Round 0 sends bytes without any framing and the later rounds put them in valid frames, so
    // both the search for frames and the handling of payloads meet junk. Each round connects anew,
    // which also shows that the round before did not stop the simulator from accepting.
    for (int round = 0; round < 4; ++round) {
        QTcpSocket socket;
        socket.connectToHost(m_rig.lab().hostAddress(2), 63489);
        QVERIFY(socket.waitForConnected(10000));
        QByteArray junk;
        for (int i = 0; i < 300; ++i) {
            QByteArray payload(int(random.bounded(0, 60)), Qt::Uninitialized);
            for (char &c : payload)
                c = char(random.bounded(256));
            // Bytes 4 and 5 carry the destination handle, high byte first: 0 and 7 make 0x0007.
            // Without this, random handles would seldom hit the device and most junk would be
            // dropped early. From round 2 on the low byte is random as well.
            if (i % 3 == 0) {
                payload[4] = 0;
                payload[5] = char(round < 2 ? 7 : random.bounded(256)); // often to our device
            }
            junk += round == 0 ? payload : ComCodec::frame(i % 2 ? "$OIPD" : "$OIPN", 0, 0, payload);
        }
        socket.write(junk);
        socket.waitForBytesWritten(5000);
        socket.disconnectFromHost();
    }
    // Still answering, the values intact where the junk did not hit them.
    ComClient client(nullptr, device, m_rig.lab().hostAddress(2), QStringLiteral("Pelion"));
    QList<ComMessage> got;
    connect(&client, &ComClient::message, this, [&](const ComMessage &m) { got.append(m); });
    client.connectToDevice();
    QTRY_VERIFY_WITH_TIMEOUT(!got.isEmpty(), 10000);
    client.dispatchMessage(ComMessage(device, ComMessage::Read, "device_handle"));
    QTRY_VERIFY_WITH_TIMEOUT(got.last().name == QLatin1String("device_handle"), 10000);
    // The handle comes as two raw bytes. The explicit length is needed because the text starts
    // with a zero byte, which would otherwise end it at once.
    QCOMPARE(got.last().value, QVariant(QByteArray("\x00\x07", 2)));
    Q_UNUSED(map);
}

void TestDevsimTcp::refusedConnectionsEndTheClient()
{
    control("refuse on");
    QTRY_VERIFY_WITH_TIMEOUT(m_rig.lab().output(m_sim).contains("refusing connections"), 10000);
    {
        ComClient client(nullptr, device, m_rig.lab().hostAddress(2), QStringLiteral("Pelion"));
        // The spies are set up before connecting, so a signal that comes early is still recorded.
        QSignalSpy ended(&client, &ComClient::disconnected);
        client.connectToDevice();
        QVERIFY(ended.wait(10000));
        QCOMPARE(ended.at(0).at(0).value<quint16>(), device);
    }
    // The refused client is gone by now, as its block has ended, so the next client is the one
    // that tries the reopened port.
    control("refuse off");
    QTRY_VERIFY_WITH_TIMEOUT(m_rig.lab().output(m_sim).contains("ok refuse off"), 10000);
    ComClient client(nullptr, device, m_rig.lab().hostAddress(2), QStringLiteral("Pelion"));
    QSignalSpy messages(&client, &ComClient::message);
    client.connectToDevice();
    QVERIFY(messages.wait(10000));
    QCOMPARE(messages.at(0).at(0).value<ComMessage>().type, int(ComMessage::Connected));

    // A restart ends the connection and wipes what was set.
    QSignalSpy ended(&client, &ComClient::disconnected);
    client.dispatchMessage(ComMessage(device, ComMessage::Write, "in/1/name", "Changed"));
    control("restart 200");
    QVERIFY(ended.wait(10000));
    ComClient again(nullptr, device, m_rig.lab().hostAddress(2), QStringLiteral("Pelion"));
    QList<ComMessage> got;
    connect(&again, &ComClient::message, this, [&](const ComMessage &m) { got.append(m); });
    // Waiting for the restart message keeps the new client from connecting while the device is
    // still away.
    QTRY_VERIFY_WITH_TIMEOUT(m_rig.lab().output(m_sim).contains("devsim: restarted"), 10000);
    again.connectToDevice();
    QTRY_VERIFY_WITH_TIMEOUT(!got.isEmpty(), 10000);
    again.dispatchMessage(ComMessage(device, ComMessage::Read, "in/1/name"));
    QTRY_VERIFY_WITH_TIMEOUT(got.last().name == QLatin1String("in/1/name"), 10000);
    // The start value is back, not "Changed".
    QCOMPARE(got.last().value, QVariant("In 1"));
}

// A pinned slot keeps the pinned value against writes, reports it to a
// subscriber that wrote something else, and takes writes again once unpinned.
void TestDevsimTcp::pinnedSlotRefusesWrites()
{
    ComClient client(nullptr, device, m_rig.lab().hostAddress(2), QStringLiteral("Pelion"));
    QList<ComMessage> got;
    connect(&client, &ComClient::message, this, [&](const ComMessage &m) { got.append(m); });
    client.connectToDevice();
    QTRY_VERIFY_WITH_TIMEOUT(!got.isEmpty() && got.first().type == ComMessage::Connected, 10000);
    const QString slot = QStringLiteral("out/3/module_preset_number");
    // The last value the device reported for the slot after `from` messages.
    const auto reported = [&](int from) {
        // Stays invalid when no matching message is found. Later messages overwrite earlier ones,
        // so after a local echo of 0 and a device report of 2 the result is 2.
        QVariant value;
        for (int i = from; i < got.size(); ++i) {
            if (got.at(i).name == slot && got.at(i).type == ComMessage::Write)
                value = got.at(i).value;
        }
        return value;
    };
    // Asks the device for the slot's value and returns the answer. The handle is read right after
    // the slot as a marker: once it is answered, the slot's answer is in `got` too. A timeout
    // gives an invalid QVariant.
    const auto readBack = [&] {
        // Remembered before the requests go out, so messages from earlier steps do not count as
        // answers.
        const int from = got.size();
        client.dispatchMessage(ComMessage(device, ComMessage::Read, slot));
        client.dispatchMessage(ComMessage(device, ComMessage::Read, "device_handle"));
        const auto answered = [&] {
            for (int i = from; i < got.size(); ++i) {
                if (got.at(i).name == QLatin1String("device_handle"))
                    return true;
            }
            return false;
        };
        // qWaitFor() runs the event loop until the condition holds. The QTRY macros do not fit
        // here, since they leave with a plain return and this lambda has to return a value.
        if (!QTest::qWaitFor(answered, 10000))
            return QVariant();
        return reported(from);
    };

    control("pin 7 out/3/module_preset_number 2");
    QTRY_VERIFY_WITH_TIMEOUT(
        m_rig.lab().output(m_sim).contains("ok pin 7 out/3/module_preset_number 2"), 10000);
    // Pinning does more than block writes: it puts the value 2 in place, as the read shows.
    QCOMPARE(readBack(), QVariant(2));

    client.dispatchMessage(ComMessage(device, ComMessage::Subscribe, slot));
    QTRY_COMPARE_WITH_TIMEOUT(reported(0), QVariant(2), 10000);
    // Marks the point before the write, so that the 2 reported on subscribing cannot pass for the
    // device's reply to it.
    const int beforeWrite = got.size();
    client.dispatchMessage(ComMessage(device, ComMessage::Write, slot, 0));
    // The local echo says 0; the device answers that it keeps 2.
    QTRY_VERIFY_WITH_TIMEOUT(
        m_rig.lab().output(m_sim).contains("set of pinned slot out/3/module_preset_number refused"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(reported(beforeWrite), QVariant(2), 10000);
    QCOMPARE(readBack(), QVariant(2));

    control("unpin 7 out/3/module_preset_number");
    QTRY_VERIFY_WITH_TIMEOUT(
        m_rig.lab().output(m_sim).contains("ok unpin 7 out/3/module_preset_number"), 10000);
    // The write and the read inside readBack() use the same connection, so the device handles the
    // write first and the read shows its outcome.
    client.dispatchMessage(ComMessage(device, ComMessage::Write, slot, 0));
    QCOMPARE(readBack(), QVariant(0));
    client.dispatchMessage(ComMessage(device, ComMessage::CancelSubscriptions));

    // An unknown slot gets an error line on the console.
    control("pin 7 no/such/slot 1");
    QTRY_VERIFY_WITH_TIMEOUT(
        m_rig.lab().output(m_sim).contains("pin 7 no/such/slot 1: unknown handle or slot"), 10000);
}

QTEST_GUILESS_MAIN(TestDevsimTcp)
#include "tst_devsimtcp.moc"
