#include "simcontrol.h"

#include <QSocketNotifier>
#include <QStringList>

#include <cstdio>
#include <unistd.h>

#include "simdeviceserver.h"
#include "simdeviceset.h"
#include "simhealth.h"

SimControl::SimControl(SimDeviceServer *server, QObject *parent)
    : QObject(parent)
    , m_server(server)
    , m_health(new SimHealth(server, this))
{
    m_notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SimControl::onReadable);
}

void SimControl::onReadable()
{
    char buffer[4096];
    // One read per wake-up; input beyond 4096 bytes leaves the descriptor readable, so the
    // notifier fires again.
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) {
        // End of input: the simulator goes on without a control channel.
        m_notifier->setEnabled(false);
        return;
    }
    m_pending.append(buffer, int(n));
    int end;
    while ((end = m_pending.indexOf('\n')) >= 0) {
        // Decoding waits for the whole line, so a UTF-8 character split between two reads is not
        // damaged. Trimming also removes the carriage return of a line ending in CR LF.
        const QString line = QString::fromUtf8(m_pending.left(end)).trimmed();
        // The line is taken out before it runs; text after the last newline stays for the next
        // read.
        m_pending.remove(0, end + 1);
        if (!line.isEmpty())
            execute(line);
    }
}

QString SimControl::helpText()
{
    return QStringLiteral(
        "commands (one per line on standard input):\n"
        "  set <handle> <path> <value>   change a slot as from the front panel (reported to subscribers)\n"
        "  get <handle> <path>           print the stored value (records decoded, blobs also in hex)\n"
        "  subscribed <handle> <path>    print how many connections are subscribed to the slot\n"
        "  blob <handle> <path> <hex>    store raw bytes in a blob slot (e.g. a record), reported\n"
        "  group <handle> <n> <x> <y> [input...]   place group n (1-12) and set its member inputs\n"
        "  pin <handle> <path> [value]   set a slot (or keep its value) and keep it: writes are refused\n"
        "  unpin <handle> <path>|all     take writes to the slot (or every slot of the device) again\n"
        "  mute | unmute                 send nothing at all (no answers, reports or heartbeats) / resume\n"
        "  echo on|off                   answer heartbeat frames with heartbeat frames (default on)\n"
        "  beat <ms>                     send a heartbeat frame every <ms> ms on every connection (0: off)\n"
        "  lag <ms>                      send everything <ms> ms late, in order (a slow device or link; 0: "
        "off)\n"
        "  drop                          close every connection\n"
        "  refuse on|off                 refuse new connections (the listener is closed)\n"
        "  restart [ms]                  drop everything, reset all values, listen again after ms (1000)\n"
        "  malformed <random|lengths|prefixes|fields> [count]   send bad bytes on every connection\n"
        "  split <handle> <path>         send a report of the slot in two segments 200 ms apart\n"
        "  pair <handle> <path> <path>   send two reports in one segment\n"
        "  spoof <handle> <as> <path>    send a report of the slot under another handle <as>\n"
        "  garbage <ms>                  stream random bytes on every connection, as fast as it takes them\n"
        "  flood <ms>                    stream reports of every meter, as fast as each connection takes "
        "them\n"
        "%1"
        "  stats                         print the counters\n"
        "  help                          this text")
        .arg(SimHealth::helpText());
}

bool SimControl::execute(const QString &line)
{
    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString command = words.value(0);
    const auto fail = [&](const char *why) {
        std::fprintf(stderr, "devsim: %s: %s\n", qPrintable(line), why);
        return false;
    };
    const auto onOff = [&](bool *value) {
        if (words.value(1) != QLatin1String("on") && words.value(1) != QLatin1String("off"))
            return false;
        *value = words.value(1) == QLatin1String("on");
        return true;
    };
    quint16 handle = 0;
    bool flag = false;
    bool done = false;
    QString why;
    if (m_health->execute(words, &done, &why)) {
        if (!done)
            return fail(qPrintable(why));
    } else if (command == QLatin1String("set") && words.size() >= 4) {
        if (!SimDeviceSet::parseNumber(words.at(1), &handle))
            return fail("bad handle");
        const QString value = words.mid(3).join(QLatin1Char(' '));
        if (!m_server->setPanelValue(handle, words.at(2), value))
            return fail("unknown handle or slot");
        done = true;
    } else if (command == QLatin1String("get") && words.size() == 3) {
        if (!SimDeviceSet::parseNumber(words.at(1), &handle))
            return fail("bad handle");
        const QString text = m_server->slotText(handle, words.at(2));
        if (text.isNull())
            return fail("unknown handle or slot");
        qInfo().noquote() << "devsim: get" << words.at(1) << words.at(2) << "=" << text;
        return true;
    } else if (command == QLatin1String("subscribed") && words.size() == 3) {
        const int count = SimDeviceSet::parseNumber(words.at(1), &handle)
            ? m_server->subscriberCount(handle, words.at(2))
            : -1;
        if (count < 0)
            return fail("unknown handle or slot");
        qInfo().noquote() << "devsim: subscribed" << words.at(1) << words.at(2) << "=" << count;
        return true;
    } else if (command == QLatin1String("blob") && words.size() == 4) {
        const QByteArray hex = words.at(3).toLatin1();
        if (hex.size() % 2 || QByteArray::fromHex(hex).toHex() != hex.toLower())
            return fail("bad hex bytes");
        if (!SimDeviceSet::parseNumber(words.at(1), &handle)
            || !m_server->setBlob(handle, words.at(2), QByteArray::fromHex(hex)))
            return fail("unknown handle or not a blob slot");
        done = true;
    } else if (command == QLatin1String("group") && words.size() >= 5) {
        bool ok = SimDeviceSet::parseNumber(words.at(1), &handle);
        QList<int> numbers;
        for (int i = 2; i < words.size() && ok; ++i)
            numbers.append(words.at(i).toInt(&ok));
        if (!ok || !m_server->setGroup(handle, numbers.at(0), numbers.at(1), numbers.at(2), numbers.mid(3)))
            return fail("unknown handle, group or input");
        done = true;
    } else if (command == QLatin1String("pin") && words.size() >= 3) {
        if (!SimDeviceSet::parseNumber(words.at(1), &handle))
            return fail("bad handle");
        // Without a value the slot keeps the one it holds (records among them).
        const QString value = words.size() > 3 ? words.mid(3).join(QLatin1Char(' ')) : QString();
        if (!m_server->pin(handle, words.at(2), value))
            return fail("unknown handle or slot");
        done = true;
    } else if (command == QLatin1String("unpin") && words.size() == 3) {
        if (!SimDeviceSet::parseNumber(words.at(1), &handle) || !m_server->unpin(handle, words.at(2)))
            return fail("unknown handle or slot");
        done = true;
    } else if (command == QLatin1String("mute") || command == QLatin1String("unmute")) {
        m_server->setMuted(command == QLatin1String("mute"));
        done = true;
    } else if (command == QLatin1String("echo") && onOff(&flag)) {
        m_server->setEcho(flag);
        done = true;
    } else if (command == QLatin1String("beat") && words.size() == 2) {
        bool ok = false;
        const int ms = words.at(1).toInt(&ok);
        if (!ok || ms < 0)
            return fail("bad interval");
        m_server->setBeat(ms);
        done = true;
    } else if (command == QLatin1String("lag") && words.size() == 2) {
        bool ok = false;
        const int ms = words.at(1).toInt(&ok);
        if (!ok || ms < 0 || ms > 60000)
            return fail("bad delay");
        m_server->setLag(ms);
        done = true;
    } else if (command == QLatin1String("drop")) {
        m_server->dropAll();
        done = true;
    } else if (command == QLatin1String("refuse") && onOff(&flag)) {
        m_server->setRefusing(flag);
        done = true;
    } else if (command == QLatin1String("restart")) {
        m_server->restart(words.size() > 1 ? qBound(0, words.at(1).toInt(), 600000) : 1000);
        done = true;
    } else if (command == QLatin1String("malformed") && words.size() >= 2) {
        static const QStringList kinds { "random", "lengths", "prefixes", "fields" };
        if (!kinds.contains(words.at(1)))
            return fail("unknown kind");
        m_server->sendMalformed(words.at(1), words.size() > 2 ? qBound(1, words.at(2).toInt(), 10000) : 20);
        done = true;
    } else if (command == QLatin1String("split") && words.size() == 3) {
        if (!SimDeviceSet::parseNumber(words.at(1), &handle) || !m_server->sendSplit(handle, words.at(2)))
            return fail("unknown handle or slot");
        done = true;
    } else if (command == QLatin1String("pair") && words.size() == 4) {
        if (!SimDeviceSet::parseNumber(words.at(1), &handle)
            || !m_server->sendPair(handle, words.at(2), words.at(3)))
            return fail("unknown handle or slot");
        done = true;
    } else if (command == QLatin1String("spoof") && words.size() == 4) {
        quint16 as = 0;
        if (!SimDeviceSet::parseNumber(words.at(1), &handle) || !SimDeviceSet::parseNumber(words.at(2), &as)
            || !m_server->sendSpoofed(handle, as, words.at(3)))
            return fail("unknown handle or slot");
        done = true;
    } else if ((command == QLatin1String("garbage") || command == QLatin1String("flood"))
        && words.size() == 2) {
        bool ok = false;
        const int ms = words.at(1).toInt(&ok);
        if (!ok || ms < 0 || ms > 600000)
            return fail("bad duration");
        if (command == QLatin1String("garbage"))
            m_server->streamGarbage(ms);
        else
            m_server->flood(ms);
        done = true;
    } else if (command == QLatin1String("stats")) {
        qInfo().noquote() << m_server->statsText();
        done = true;
    } else if (command == QLatin1String("help")) {
        std::fprintf(stderr, "%s\n", qPrintable(helpText()));
        return true;
    }
    if (!done)
        return fail("not understood (try help)");
    qInfo().noquote() << "devsim: ok" << line;
    return true;
}
