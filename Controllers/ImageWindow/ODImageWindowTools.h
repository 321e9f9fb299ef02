// The image window's tools: choosing the current tool (from the Tools menu or a hot key
// of the toolbox's table), and the stored tool settings of the Tools > Tool Settings
// submenu (storing the current tool's settings under a name, applying a stored one).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "Controllers/ImageWindow/ODToolSettingsPresets.h"

class QKeyEvent;
class QMenuBar;

namespace od {

class ODImageDocumentDataBridge;
class ODImageDocumentWindowController;

/// Makes the tool of the tag current: 127 chooses the white point (27) measuring the
/// grey point, and both white-point tags store their kind under "ODWhitePointKind".
void selectTool(ODImageDocumentDataBridge& data, std::int64_t tag);

enum class ODStoreToolSettingsResult { stored, cancelled, nothingToStore, failed };
/// Stores the image's current tool settings under the name. A name already taken asks
/// "Cancel", "Overwrite" or "Keep both" (the first free "<name> <n>"); *storedName gets
/// the name written, *error the reason of a failure (a folder that cannot be made).
ODStoreToolSettingsResult storeToolSettingsAs(ODImageDocumentDataBridge& data, const ODToolSettingsPresets& presets,
                                              const std::string& name, void* hostWindow, std::string* storedName,
                                              std::string* error);
/// Applies the stored settings of that name; false with the reason for a preset that has
/// gone, is damaged or names no known tool.
bool applyToolSettings(ODImageDocumentDataBridge& data, const ODToolSettingsPresets& presets, const std::string& name,
                       std::string* error);

/// The window's commands: asks for a name and stores, or applies the named preset;
/// failures are told to the user.
void storeToolSettings(ODImageDocumentWindowController& window);
void selectToolSettings(ODImageDocumentWindowController& window, const std::string& name);

/// Adds the Tools menu: one item per tool of the toolbox's table (action "selectTool:",
/// checked for the current one) and the Tool Settings submenu with "Store Tool
/// Settings…" and one item per stored preset (action "selectToolSettings:", tags from
/// 100 in the list's order, each carrying its preset's name).
void addToolsMenu(QMenuBar* bar, std::function<ODImageDocumentWindowController*()> currentWindow);
/// A typed character without Ctrl or Alt that the toolbox's hot-key table knows makes
/// its tool current; true when the key was used.
bool handleToolHotKey(ODImageDocumentWindowController& window, const QKeyEvent& event);

}  // namespace od
