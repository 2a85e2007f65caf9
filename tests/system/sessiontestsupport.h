#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QMutex>
#include <QProcess>
#include <QString>
#include <QStringList>

#include "systemtiming.h"

namespace SessionTest {

// The session procedures in a test's time: seconds instead of tens of seconds.
inline SystemTiming shortTiming()
{
    SystemTiming timing;
    timing.savePollMs = 20;
    timing.loadReapplyDelayMs = 400;
    timing.loadCheckDelayMs = 1500;
    timing.networkLoadDelayMs = 300;
    timing.networkLoadWaitMs = 3000;
    return timing;
}

// Every log line of the process while it exists, for the texts the procedures log.
class LogCapture
{
public:
    LogCapture()
    {
        {
            const QMutexLocker lock(&s_mutex);
            s_lines.clear();
        }
        s_previous = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture() { qInstallMessageHandler(s_previous); }
    int count(const QString &text) const
    {
        const QMutexLocker lock(&s_mutex);
        int n = 0;
        for (const QString &line : qAsConst(s_lines))
            n += line.contains(text) ? 1 : 0;
        return n;
    }
    bool contains(const QString &text) const { return count(text) > 0; }

private:
    // Called on whichever thread logs: the connections log from their own.
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        {
            const QMutexLocker lock(&s_mutex);
            s_lines.append(text);
        }
        if (s_previous)
            s_previous(type, context, text);
    }
    static inline QMutex s_mutex;
    static inline QStringList s_lines;
    static inline QtMessageHandler s_previous = nullptr;
};

// Reads a session file with Python's zlib and json, independently of the
// application's reader: a compressed file must carry the big-endian length of
// the text it inflates to. Returns {"compressed": bool, "document": ...} or
// {"error": "..."}.
inline QJsonDocument readWithPython(const QString &path, bool compressed)
{
    static const char *script = R"PY(
import json, struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
compressed = sys.argv[2] == '1'
if compressed:
    length = struct.unpack('>I', data[:4])[0]
    text = zlib.decompress(data[4:])
    if len(text) != length:
        print(json.dumps({'error': 'length %d, text %d' % (length, len(text))}))
        sys.exit(0)
else:
    text = data
try:
    document = json.loads(text.decode('utf-8'))
except Exception as e:
    print(json.dumps({'error': 'not JSON: %s' % e}))
    sys.exit(0)
print(json.dumps({'compressed': compressed, 'indented': text.startswith(b'{\n    '), 'document': document}))
)PY";
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QString::fromUtf8(script), path, compressed ? "1" : "0"});
    if (!python.waitForFinished(20000) || python.exitCode() != 0)
        return QJsonDocument::fromJson(
            QByteArray(R"({"error": "python failed: )") + python.readAllStandardError().toHex() + "\"}");
    return QJsonDocument::fromJson(python.readAllStandardOutput());
}

} // namespace SessionTest
