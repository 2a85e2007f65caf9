#pragma once

#include <QtGlobal>

// One value a device reported, as it came off the wire: the slot's place in
// the connection's slot map and the raw word, or where the bytes of a blob
// value lie in its batch (ComReports). Fixed size, no string and no variant:
// a frame of meters crosses to the model as plain memory, and the model
// decodes each value where it applies it.
struct ComValueRecord
{
    // In the batch's map (SlotMap::allSlots()); -1: the record stands for
    // the batch's message number `ref`.
    qint32 slotIndex = -1;
    // A blob's offset in the batch's blob bytes (its length is the word);
    // -1 for a word value.
    qint32 ref = -1;
    quint16 word = 0;
};
