// The small raster formats' entries for format detection and the open dispatch.
#pragma once

#include <span>

#include "Backend/Formats/Intake/FormatDetection.h"

namespace od {

struct MinorReaderEntry {
  const char* name;   // the reader's name in the probe chain and the open dispatch
  ProbeReader probe;  // what format detection calls (null: the open dispatch only)
  ProbeReader open;   // what the open dispatch calls (null: detection only)
};

std::span<const MinorReaderEntry> minorReaderEntries();
/// Registers the probes of the chain rows (the open dispatch registers the opens).
void registerMinorProbeReaders();

}  // namespace od
