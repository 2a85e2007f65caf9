#pragma once

#include <QByteArray>
#include <QVector>

#include "commessage.h"
#include "comvaluerecord.h"
#include "slotmap.h"
#include "slotvalue.h"

// What a connection reported while it handled one event, in order: value
// records (ComValueRecord) for the values its device reported, and whole
// ComMessages for everything else (its connection coming up, heartbeats,
// the echo of a write). The buffers are reused batch after batch
// (clear() keeps their room), so a stream of meters allocates nothing.
class ComReports
{
public:
    int size() const { return m_records.size(); }
    bool isEmpty() const { return m_records.isEmpty(); }
    // Empties the batch, keeping its room.
    void clear();
    void reserve(int records);

    // The map the value records' slot indices are of.
    const SlotMap *map() const { return m_map; }
    void setMap(const SlotMap *map) { m_map = map; }

    void addMessage(ComMessage msg);
    // A word value, or a blob's bytes (copied into the batch).
    void addValue(int slotIndex, quint16 word)
    {
        ComValueRecord r;
        r.slotIndex = slotIndex;
        r.word = word;
        m_records.append(r);
    }
    void addBlob(int slotIndex, const char *data, int length);
    // Replaces the value at `position` (a value record) by a newer one of its slot.
    void replaceValue(int position, quint16 word);
    void replaceBlob(int position, const char *data, int length);

    const ComValueRecord &record(int i) const { return m_records.at(i); }
    const ComValueRecord *records() const { return m_records.constData(); }
    bool isValue(int i) const { return m_records.at(i).slotIndex >= 0; }
    // Of a message record.
    const ComMessage &messageAt(int i) const { return m_messages.at(m_records.at(i).ref); }
    // The raw value of a value record.
    SlotValue rawValue(const ComValueRecord &r) const
    {
        return r.ref < 0 ? SlotValue(qint16(r.word)) : SlotValue(QByteArray(m_blobs.constData() + r.ref, r.word));
    }
    // Any record as the message it stands for: a value as a Write of its
    // slot's path with the decoded value (and its slot index), from `handle`.
    ComMessage message(quint16 handle, int i) const;

private:
    const SlotMap *m_map = nullptr;
    QVector<ComValueRecord> m_records;
    QVector<ComMessage> m_messages;
    QByteArray m_blobs;
};
