// The image window's commands that open their result in a new window (duplicates,
// dithered copies, the EXIF thumbnail and thermal data, split and joined channels, all
// film frames, the concatenation of the open images, the image calculator) or write data
// embedded in the image to a file; and the add-on filters, red eye, plug-in filters,
// matrix filters and palette reduction, each a short step around one operation of the
// window's document data. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QMenuBar;
class QWidget;

namespace od {

class ODImageDocumentDataBridge;
class ODImageDocumentWindowController;

/// Runs the command of the action with the sender's tag (and the item's title where a
/// command reads it: the palette's name); false for an action that is none of these.
bool performNewImageAction(ODImageDocumentWindowController& window, std::string_view action, std::int64_t tag = 0,
                           const std::string& title = {});

/// The actions this part offers, in menu order.
std::vector<std::string> newImageActions();

/// The name of the palette file of a palette item: the title with ".gpl", in the folder.
std::string palettePathForTitle(const std::string& folder, const std::string& title);

/// Where the user chooses the file for embedded data (a save panel that may make folders,
/// preset to the suggested name); none when cancelled. Tests replace it; none restores the panel.
using ODEmbeddedDataSavePanel = std::function<std::optional<std::string>(QWidget* host, const std::string& suggested)>;
void setEmbeddedDataSavePanel(ODEmbeddedDataSavePanel panel);

/// Whether the Option (Alt) key is held as a plug-in command is chosen. Tests replace it;
/// none restores the keyboard's state.
void setOptionKeySource(std::function<bool()> source);

/// How a plug-in filter or export module is run (tests record the calls); none restores
/// the document data's own members.
using ODPluginPerformer =
    std::function<void(ODImageDocumentDataBridge& data, bool isExport, std::int64_t command, bool optionKey)>;
void setPluginPerformer(ODPluginPerformer performer);

/// Adds the items: the Image menu's "New Image from Image" submenu, the Effects menu's
/// add-on, red-eye, matrix-filter and palette items, and the plug-in filter and export menus.
void addNewImageMenus(QMenuBar* bar, std::function<ODImageDocumentWindowController*()> currentWindow);

}  // namespace od
