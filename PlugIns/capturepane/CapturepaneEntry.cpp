// The plug-in's one exported entry.
#include "PlugIns/capturepane/ODICAScannerWindowController.h"

extern "C" __attribute__((visibility("default"))) od::capturepane::ScannerWindowControllerProtocol*
CapturepaneCreateScannerWindowController(const od::capturepane::CapturepaneHost* host) {
  // A null host yields null instead of a controller, so the caller has to check the result before
  // using it.
  return host ? new od::capturepane::ODICAScannerWindowController(*host) : nullptr;
}
