// The switch that says whether MrSID images can be decoded. On macOS the decoder is a
// vendor SDK whose presence a marker item in the plug-ins folder announces; that SDK
// has no Linux build, so MrSID support is never available here and the MrSID reader
// leaves MrSID files to the later probes.
#pragma once

#include <string>

namespace od {

/// The marker item that announces the MrSID decoder in the plug-ins folder.
inline constexpr const char* kMrSIDMarkerName = "mrSIDv12.framework";

/// The check of the core start, given the plug-ins folder: MrSID stays not available.
/// When the folder holds the marker item, a diagnostic line says that the decoder it
/// announces cannot be used on this system.
void checkMrSIDFramework(const std::string& pluginsFolder);
/// Whether MrSID support is enabled: never on Linux.
bool isMrSIDPluginPresent();

}  // namespace od
