#pragma once

#include <mutex>
#include <utility>
#include <vector>

#include "comreports.h"

// Emptied batches kept for the connections to fill again, so that their
// buffers keep the room they grew to: given back on the model's thread,
// taken on the connections' threads.
class ComReportPool
{
public:
    // An empty batch, with room if one was given back.
    ComReports take()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_spare.empty())
            return ComReports();
        ComReports batch = std::move(m_spare.back());
        m_spare.pop_back();
        return batch;
    }

    void giveBack(ComReports batch)
    {
        batch.clear();
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_spare.size() < maxSpare)
            m_spare.push_back(std::move(batch));
    }

private:
    static constexpr size_t maxSpare = 64;
    std::mutex m_mutex;
    std::vector<ComReports> m_spare;
};
