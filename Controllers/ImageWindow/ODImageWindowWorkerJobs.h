// The four adjustments that run on a worker thread: median, unsharp mask, sharpen edges
// and local contrast. Their dialogs run like the other adjustment dialogs; the
// confirmed values go to a job of the shared progress listener (no stop button), which
// changes the picture on its thread while the window is locked (commands and tools
// refused, closing waiting); the window comes to the front afterwards.
#pragma once

#include <any>
#include <map>
#include <string>

namespace od {

class ODImageDocumentDataBridge;
class ODImageDocumentWindowController;

/// Each runs its dialog and answers whether it ended with OK (and a job was started).
bool median(ODImageDocumentWindowController& window);
bool unsharpMask(ODImageDocumentWindowController& window);
bool sharpenEdges(ODImageDocumentWindowController& window);
bool enhanceLocalContrast(ODImageDocumentWindowController& window);

/// The jobs, on the worker thread, on the window's data bridge: the values as the commands hand them over (median: a
/// long long under "median"; unsharp mask: doubles "radius", "amount", "threshold";
/// sharpen edges: long long "sharpen", bool "isNormalMethod"; local contrast: doubles
/// "radius", "amount").
using ODJobValue = std::map<std::string, std::any>;
void applyMedian(ODImageDocumentDataBridge& data, const ODJobValue& value);
void applyUnsharpMask(ODImageDocumentDataBridge& data, const ODJobValue& value);
void applySharpenEdges(ODImageDocumentDataBridge& data, const ODJobValue& value);
void applyEnhanceLocalContrast(ODImageDocumentDataBridge& data, const ODJobValue& value);

}  // namespace od
