// How the image window runs its special modes: starting, ending, applying, cancelling
// and resetting a mode, the unskew job on the progress listener's worker, carrying a
// mode over to the next image, and the guards that ask before navigation or closing
// would lose a mode's unapplied changes; and what the unskew (kind 5), white point
// (kind 8) and layer transform (kind 11) commands prepare: the four corner points the
// unskew tracker drags, and the saved state that lets a layer transform be cancelled.
//
// A running mode counts as one change of the document and suspends its undo; ending it
// gives both back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Quartz/CoreGraphics.h"

class QWidget;

namespace od {

class ODImageDocumentDataBridge;
class ODImageDocumentWindowController;

/// Does nothing and answers NO while a mode runs; else sets the kind, stops the film,
/// shows the mode's title bar, marks the document edited and suspends its undo.
bool startSpecialModeWithKind(ODImageDocumentWindowController& window, std::int32_t kind);
/// Ends whatever mode is on without applying: kind 0, the points cleared, the change
/// and the undo given back (a closing pane mode, kind -1, has given them back itself).
void endSpecialMode(ODImageDocumentWindowController& window);
/// A pane mode begins to close: the change and the undo are given back now and the kind
/// becomes -1 until its pane has slid out and endSpecialMode completes it.
void closePaneSpecialMode(ODImageDocumentWindowController& window);
/// A pane mode's pane is out (or closes at once): the panel goes, the closing mode (kind
/// -1) ends, and the pane hides. A mode begun meanwhile is left alone.
void completePaneSpecialMode(ODImageDocumentWindowController& window, QWidget* panel);
/// Leaves the running mode without applying (a layer transform is put back).
void cancelSpecialMode(ODImageDocumentWindowController& window);
/// Takes the mode's result; ends the mode afterwards when asked and not cancelled. The
/// unskew runs as a job and ends the mode when it has succeeded.
void applySpecialMode(ODImageDocumentWindowController& window, bool endAfterwards);
/// The mode's settings back to their start; true when the key that asked is used.
bool resetSpecialMode(ODImageDocumentWindowController& window, bool toImageCorners);
/// The last used settings; true when the mode has them.
bool lastValuesSpecialMode(ODImageDocumentWindowController& window);
/// The navigation and close guards' answers while a mode is on: YES for unapplied
/// changes in the unskew, image filter and transform modes.
bool specialModeHasChangesToApply(ODImageDocumentWindowController& window);
/// The mode prepared again for new image data carrying the old kind.
void specialModeImageDataDidChange(ODImageDocumentWindowController& window);
/// Whether the image may be replaced by the one at the path now; NO after asking the
/// mode's question, whose "Apply" or "Don't Apply" then steps to the path.
bool canChangeImageDataWithDataAtPath(ODImageDocumentWindowController& window, const std::string& path);
/// Whether the window may close now; NO after asking the mode's question, whose "Apply"
/// or "Don't Apply" then closes the window (or asks the quitting application again).
bool canCloseDocumentInSpecialMode(ODImageDocumentWindowController& window);
/// Applies, cancels or resets the mode for a key; true when the key was used.
bool specialModeKeyDown(ODImageDocumentWindowController& window, std::uint32_t character, bool control, bool option,
                        bool command);

/// The unskew job's points: count and count x 16 bytes (x then y, two doubles each).
struct ODUnskewJob {
  std::int64_t count = 0;
  std::vector<std::uint8_t> pointsData;
};
ODUnskewJob unskewJobForPoints(const std::vector<CGPoint>& points);
/// The points of a job whose data holds its count; none for a job that does not.
std::optional<std::vector<CGPoint>> unskewJobPoints(const ODUnskewJob& job);
/// The job's body on the worker thread; false when the picture was left unchanged.
bool applyUnskew(ODImageDocumentDataBridge& data, const ODUnskewJob& job);

/// Point i (0 to 3) of the inner third of a w x h image: w / 3 and 2 x (w / 3) across,
/// h / 3 and 2 x (h / 3) down, in integer division.
CGPoint innerThirdUnskewPoint(std::int64_t w, std::int64_t h, int i);
/// The four starting points: a stored point strictly inside the image is kept unless
/// alwaysReset; any other becomes its inner-third default.
std::vector<CGPoint> unskewStartPoints(const std::vector<CGPoint>& stored, std::int64_t w, std::int64_t h,
                                       bool alwaysReset);

/// The line drawn in a rotation mode (kinds 1, 3, 6 and 7) was let go: the mode ends and
/// the picture turns by the line's angle, one undo step. The dialog kinds (3 and 7) offer
/// the angle in the Rotate dialog first; its Cancel keeps the mode for another line.
void rotateByDrawnLine(ODImageDocumentWindowController& window, double degrees);

bool unskew(ODImageDocumentWindowController& window);
bool whiteCorrection(ODImageDocumentWindowController& window);
bool transformLayer(ODImageDocumentWindowController& window);
/// The image's corners (YES) or the inner-third defaults, handed to the image view.
void resetUnskewPoints(ODImageDocumentWindowController& window, bool corners);
/// A fresh undo manager for the mode, the layer's position saved and moved to its centre.
void transformLayerModePrepare(ODImageDocumentWindowController& window);

}  // namespace od
