// The embedded-picture readers' entries for format detection and the open dispatch.
#pragma once

#include <span>

#include "Backend/Formats/Minor/MinorReaders.h"

namespace od {

std::span<const MinorReaderEntry> containerReaderEntries();

}  // namespace od
