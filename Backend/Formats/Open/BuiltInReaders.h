// The readers built into the application, registered with format detection and the
// open dispatch in one place, once at start-up.
#pragma once

namespace od {

/// Registers every built-in reader under its probe-chain rows and its dispatch-table
/// rows. Call once before opening files (the command line and the interface do it at
/// start-up; tests that open files call it themselves).
void registerBuiltInReaders();

}  // namespace od
