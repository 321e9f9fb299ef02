// The plug-in's one exported entry.
#include "PlugIns/scanlink/ScanlinkInterface.h"

// Creates the plug-in's object on the given host; a null host gives null.
extern "C" __attribute__((visibility("default"))) od::scanlink::ScanlinkProtocol* ScanlinkCreateInterface(
    const od::scanlink::ScanlinkHost* host) {
  return host ? new od::scanlink::ScanlinkInterface(*host) : nullptr;
}
