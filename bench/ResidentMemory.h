// The process's resident memory as /proc/self/status gives it, for the benchmarks that
// report what a run holds at its peak: the mark is reset to what is resident now, the run
// made, the mark read.
#pragma once

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace odbench {

/// The resident memory now ("VmRSS:") or its high-water mark ("VmHWM:"), in MiB.
inline double residentMiB(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(field, 0) == 0) return std::atof(line.c_str() + std::strlen(field)) / 1024.0;
  return 0;
}

/// The high-water mark's reset to what is resident now.
inline void resetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace odbench
