// The image window's colour, channel, effect and stereo commands: each is one row of a
// table (a settings dialog asked first or not, the layers merged first or not, one
// operation of the data bridge, the window refreshed afterwards or not). The Effects
// menu and the Adjust menu (the live-preview dialogs and the worker jobs beside them)
// are built here as well.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QMenuBar;

namespace od {

class ODImageDocumentWindowController;

/// YES at once for a one-layer image; else asks "Layers will be merged automatically"
/// (Cancel the default, Continue merges every layer and answers YES).
bool oneLayerRequired(ODImageDocumentWindowController& window);

/// Whether the window takes a picture command now: it has an image, no special mode
/// runs and no worker job changes the picture.
bool acceptsImageCommand(ODImageDocumentWindowController& window);

/// Runs the effect command of that action ("average:", "channelsJoin:", ...) with the
/// sender's tag; false for an unknown action or a window that refuses commands now.
bool performEffectCommand(ODImageDocumentWindowController& window, const std::string& action, std::int64_t tag = 0);
/// The actions of the table, in menu order.
std::vector<std::string> effectCommandActions();

/// Adds the Adjust menu (tag 800) and the Effects menu (tag 900); their items act on the
/// window the function answers and are enabled while it accepts picture commands. An
/// item's data is its action, its "tag" property the tag it passes.
void addAdjustAndEffectsMenus(QMenuBar* bar, std::function<ODImageDocumentWindowController*()> currentWindow);

}  // namespace od
