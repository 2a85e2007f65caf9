#pragma once

#include <QtGlobal>

#include <mutex>

// A log line that a broken or hostile peer could send in a flood (every bad
// frame, every spoofed report): the first is logged, the ones that follow
// within the interval are only counted, and the first after it is logged
// with that count. One such line costs at most one log line per interval,
// whatever the rate. Thread-safe.
class FoldedLog
{
public:
    explicit FoldedLog(int intervalMs = 1000)
        : m_intervalNs(qint64(intervalMs) * 1000000)
    {
    }

    // -1: fold this one (log nothing); otherwise log it, with the number of
    // the ones folded since the last that was logged.
    int admit();

private:
    const qint64 m_intervalNs;
    std::mutex m_mutex;
    bool m_started = false;
    qint64 m_lastLoggedNs = 0;
    int m_folded = 0;
};
