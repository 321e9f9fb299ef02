// The XMP targets' restart of the toolkit: it keeps every namespace a parsed packet
// declares until it ends, so a target restarts it every kInputsPerToolkitStart inputs
// and registers the program's own namespaces again, keeping a run's memory what its
// inputs cost. Links the library the XMP layer loads (the target's LIBS name it).
#pragma once

#include <exempi/xmp.h>

#include "Backend/Formats/Metadata/XMPLayer.h"

namespace od::fuzz {

inline constexpr int kInputsPerToolkitStart = 1000;

inline void restartXMPToolkit() {
  xmp_terminate();
  if (xmp_init()) registerXMPNamespaces();
}

}  // namespace od::fuzz
