#pragma once

// Registers SlotValue and the device records with the meta-type system (so
// they travel in queued signals and QVariants), the OutputsMetadata
// comparators and the equality of the other records. Safe to call more than once.
void registerSlotMetaTypes();
