/*
 * Builds and reads a batch as one list of fixed-size records, with whole messages and blob bytes
 * in two side stores that records point into by `ref`. Each add appends its record to that one
 * list, so values and messages keep their common order. Replacing a value rewrites its record in
 * place, leaving its position unchanged.
 */
#include "comreports.h"

#include <utility>

void ComReports::clear()
{
    // QVector keeps its room on clear(); a QByteArray resized to nothing
    // keeps it only once reserved.
    m_records.clear();
    m_messages.clear();
    if (!m_blobs.isEmpty()) {
        m_blobs.reserve(m_blobs.capacity());
        m_blobs.resize(0);
    }
}

void ComReports::reserve(int records)
{
    if (m_records.capacity() < records)
        m_records.reserve(records);
}

void ComReports::addMessage(ComMessage msg)
{
    ComValueRecord r;
    r.ref = m_messages.size();
    m_messages.append(std::move(msg));
    m_records.append(r);
}

void ComReports::addBlob(int slotIndex, const char *data, int length)
{
    ComValueRecord r;
    r.slotIndex = slotIndex;
    // Taken before the append, so it is the offset of the first new byte: with 10 bytes stored, a
    // 4-byte blob gets ref 10 and word 4.
    r.ref = m_blobs.size();
    r.word = quint16(length);
    m_blobs.append(data, length);
    m_records.append(r);
}

void ComReports::replaceValue(int position, quint16 word)
{
    ComValueRecord &r = m_records[position];
    // Marks a word value; with an old blob offset left here, rawValue() would read the new word as
    // a length.
    r.ref = -1;
    r.word = word;
}

void ComReports::replaceBlob(int position, const char *data, int length)
{
    // The older bytes stay unused until the batch is cleared.
    ComValueRecord &r = m_records[position];
    r.ref = m_blobs.size();
    r.word = quint16(length);
    m_blobs.append(data, length);
}

ComMessage ComReports::message(quint16 handle, int i) const
{
    const ComValueRecord &r = m_records.at(i);
    // A stored message keeps its own handle; the `handle` argument applies to value records only.
    if (r.slotIndex < 0)
        return m_messages.at(r.ref);
    // Needs setMap() to have been called with the map the indices were taken from.
    const SlotDef &slot = m_map->allSlots().at(r.slotIndex);
    ComMessage msg(handle, ComMessage::Write, slot.path(), slot.decode(rawValue(r)));
    msg.slotIndex = r.slotIndex;
    return msg;
}
