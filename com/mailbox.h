#pragma once

#include <QVector>

#include <mutex>
#include <utility>

// A list handed from threads to one thread: put() from anywhere, takeAll()
// on the thread that empties it. put() tells when the list was empty, so
// the sender wakes the receiver once for all that comes until it takes
// them, not once for each.
template <typename T>
class Mailbox
{
public:
    // True when the list was empty: the receiver is to be woken.
    bool put(T item)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        const bool first = m_items.isEmpty();
        m_items.append(std::move(item));
        return first;
    }

    // Several at once, in their order, under one lock. True when the list
    // was empty before and anything was put.
    bool putAll(QVector<T> &items)
    {
        if (items.isEmpty())
            return false;
        const std::lock_guard<std::mutex> lock(m_mutex);
        const bool first = m_items.isEmpty();
        if (first)
            m_items.swap(items);
        else
            m_items.append(items);
        items.clear();
        return first;
    }

    // Everything put so far, in order.
    QVector<T> takeAll()
    {
        QVector<T> taken;
        const std::lock_guard<std::mutex> lock(m_mutex);
        taken.swap(m_items);
        return taken;
    }

private:
    std::mutex m_mutex;
    QVector<T> m_items;
};
