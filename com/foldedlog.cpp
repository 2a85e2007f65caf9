/*
 * Decides under one lock whether a line is due or just counted; a due one takes the count along.
 */
#include "foldedlog.h"

#include "deadlinetimer.h"

int FoldedLog::admit()
{
    const qint64 now = DeadlineTimer::nowNs();
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_started && now - m_lastLoggedNs < m_intervalNs) {
        ++m_folded;
        return -1;
    }
    m_started = true;
    m_lastLoggedNs = now;
    const int folded = m_folded;
    m_folded = 0;
    return folded;
}
