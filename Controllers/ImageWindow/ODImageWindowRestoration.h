// The image windows the application keeps for the next launch: each open window with a
// file is noted with its picture's path, its zoom ("UIPreservationDisplayXFactor",
// "UIPreservationDisplayYFactor") and its slices ("UIPreservationSliceObjects"), beside
// the browser windows' kept states; a launch that opens no file of its own opens them
// again. The note is written whenever the zoom changes, when the window first shows and
// when the application quits; closing the window forgets it.
#pragma once

#include <string>
#include <vector>

#include "Platform/Foundation/PropertyList.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBrowserWindowsStore;
class ODDocumentController;
class ODImageDocumentWindowController;

/// One slice as kept: its rectangle (image pixels, origin bottom left), name and link.
struct ODRestorableSlice {
  CGRect rect{};
  std::string name, url;
  friend bool operator==(const ODRestorableSlice&, const ODRestorableSlice&) = default;
};

struct ODImageWindowRestorableState {
  std::string path;
  /// The zoom; zero when none was kept (or the kept one is no zoom the window takes).
  double displayXFactor = 0, displayYFactor = 0;
  std::vector<ODRestorableSlice> slices;
  friend bool operator==(const ODImageWindowRestorableState&, const ODImageWindowRestorableState&) = default;
};

/// At most this many slices are taken back from a kept state, each name and link at most
/// this long; a zoom is taken back only within the window's own range.
inline constexpr std::size_t kMaximumRestoredSlices = 10000;
inline constexpr std::size_t kMaximumRestoredSliceText = 4096;
inline constexpr double kMinimumRestoredZoom = 0.001, kMaximumRestoredZoom = 50;

PropertyValue encodeImageWindowRestorableState(const ODImageWindowRestorableState& state);
/// The kept state as far as it holds sound values: no path without a string, no zoom
/// outside the range or not a number, no slice without four finite numbers of a
/// rectangle inside a 2^31 square.
ODImageWindowRestorableState decodeImageWindowRestorableState(const PropertyValue& value);

/// "ImageWindows.plist" beside the browser windows' kept states.
std::string imageWindowsStorePath();
ODBrowserWindowsStore& imageWindowsStore();

/// Notes the window's state now (nothing for a window without a file, or while windows
/// are not restored).
void invalidateRestorableStateForWindow(ODImageDocumentWindowController& window);
/// The window is closed by the user: its note goes.
void forgetRestorableStateOfWindow(ODImageDocumentWindowController& window);
/// The window takes the kept zoom and slices.
void decodeRestorableStateForWindow(ODImageDocumentWindowController& window, const ODImageWindowRestorableState& state);
/// At launch: the image windows an earlier run kept are opened again, those whose file
/// is gone forgotten.
void restoreImageWindows(ODDocumentController& controller);

}  // namespace od
