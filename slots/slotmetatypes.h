#pragma once

// Registers SlotValue and the device records with the meta-type system (so
// they travel in queued signals and QVariants), and the OutputsMetadata
// comparators. Safe to call more than once.
void registerSlotMetaTypes();
