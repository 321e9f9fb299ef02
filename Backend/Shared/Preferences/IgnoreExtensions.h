// The core's ignore-extension list: upper-case file-name extensions that folder scans
// skip, kept as Pascal strings of at most 15 bytes in a fixed table of 129 slots.
#pragma once

#include <string>

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

inline constexpr SInt32 kIgnoreExtensionSlots = 129;

SInt32 getIgnoreExtensionCount();
/// Sets the number of entries in use (0 empties the list), at most the slot count.
void setIgnoreExtensionCount(SInt32 count);
/// Stores the text (at most 15 bytes) in the slot; the count is not changed. A slot
/// outside the table is ignored.
void setIgnoreExtensionAtIndex(const std::string& text, SInt32 index);
/// The text of a slot; empty outside the table.
std::string copyIgnoreExtensionAt(SInt32 index);

}  // namespace od
