// The retro formats' entries for format detection and the open dispatch.
#pragma once

#include <span>

#include "Backend/Formats/Intake/FormatDetection.h"

namespace od {

struct RetroReaderEntry {
  const char* name;     // the reader's name in the probe chain and the open dispatch
  ProbeReader probe;    // what format detection calls (null: the open dispatch only)
  ProbeReader open;     // what the open dispatch calls
};

std::span<const RetroReaderEntry> retroReaderEntries();
/// Registers the probes of the chain rows.
void registerRetroProbeReaders();

}  // namespace od
