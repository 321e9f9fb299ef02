// The XMP targets' restart of the toolkit: it keeps every namespace a parsed packet
// declares until it ends, so a target restarts it every kInputsPerToolkitStart inputs
// and registers the program's own namespaces again, keeping a run's memory what its
// inputs cost. Links the library the XMP layer loads (the target's LIBS name it).
#pragma once

#include <exempi/xmp.h>

#if defined(__SANITIZE_ADDRESS__)
#define OD_FUZZ_LEAK_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OD_FUZZ_LEAK_CHECKER 1
#endif
#endif
#if defined(OD_FUZZ_LEAK_CHECKER)
#include <sanitizer/lsan_interface.h>
#endif

#include "Backend/Formats/Metadata/XMPLayer.h"

namespace od::fuzz {

inline constexpr int kInputsPerToolkitStart = 1000;

inline void restartXMPToolkit() {
  xmp_terminate();
  bool started = false;
  {
#if defined(OD_FUZZ_LEAK_CHECKER)
    // libexempi's start after an end loses part of the tables it makes (6 to 12 KB a
    // restart, unreachable at once; no single input's check sees it, the exit check of
    // each -fork job did). The program starts the toolkit once, so only these restarts
    // lose it: what this start allocates is not taken for a leak.
    __lsan::ScopedDisabler restartNotLeaks;
#endif
    started = xmp_init();
  }
  if (started) registerXMPNamespaces();
}

}  // namespace od::fuzz
