// Small document entries behind image-window commands: tiling the picture, whitening
// blue strokes, the add-on enhancement filters on the current layer, the undo step that
// precedes drawing text, red-eye removal with pupil reduction, the plug-in commands and
// the EXIF data as text on the general pasteboard.
#pragma once

#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;
class QTMovie;
struct MordaneRec;
struct VelcronParms;
using VelcronEngineState = VelcronParms;

inline constexpr SInt16 kUndoActionText = 15;
inline constexpr SInt16 kUndoActionRepeat = 84;
inline constexpr SInt16 kUndoActionRemoveBlue = 85;
inline constexpr SInt16 kUndoActionVelcron = 95;
inline constexpr SInt16 kUndoActionMordane = 96;
/// "Remove Red Eye Pro requires a second selection that is larger than the center of the eye."
inline constexpr SInt32 kRedEyePupilSelectionMessage = 195;
/// "Sorry, you can apply filters only to still images."
inline constexpr SInt32 kFilterOnMovieMessage = 262;

/// The picture tiled horizontal x vertical times (frames of a frame animation each
/// alike, without an undo step). False, changing nothing, for counts below 1, a canvas
/// beyond the size limit or contexts that cannot be made.
bool repeatDocImage(ODBContextManager* context, ODDocumentData* document, SInt32 horizontal, SInt32 vertical);
/// Pixels whose blue clearly dominates become white (8 bits: B > 80 and R, G < B - 10;
/// 16 bits: B > 20560 and R, G < B - 2570); the alpha stays. Other depths: only the step.
void removeBlueStrokes(ODBContextManager* context, ODDocumentData* document);

bool getDocVelcronApplied(ODDocumentData* document);
/// The automatic Velcron correction (preset 1) of the current layer at 32 or 64 bits per
/// pixel; false, recording nothing, at other depths.
bool applyVelcronToLayer(ODBContextManager* context, ODDocumentData* document);
/// The correction of the given engine state (its statistics and settings) applied.
bool applyCustomVelcronToLayer(ODBContextManager* context, ODDocumentData* document, VelcronEngineState* parms);
bool applyCustomVelcronTwiceToLayer(ODBContextManager* context, ODDocumentData* document, VelcronEngineState* first,
                                    VelcronEngineState* second);
/// The black-and-white conversion of a 32-bit current layer; false, recording nothing,
/// at other depths.
bool applyMordaneToLayer(ODBContextManager* context, ODDocumentData* document, MordaneRec* rec, bool suppressUndo);

/// A movie of the animation's frames (each for its own delay) written into the private
/// temporary folder; the file goes when the last holder of the movie lets it go. None
/// without a film of at least two frames, or when the movie cannot be written.
std::shared_ptr<QTMovie> makeMovieFromAnimation(ODBContextManager* context, ODDocumentData* document);

/// Undo step 15 "Text" before text is drawn into the current layer.
void recordTextUndoStep(ODBContextManager* context, ODDocumentData* document);

/// The red removed inside the selection, then the eye area spanned by the two points
/// (layer coordinates) shrunk towards its centre through a soft elliptic mask. Equal
/// points: nothing. A selection not strictly inside the rectangle: message 195.
void removeRedEyeWithPupilReduction(ODBContextManager* context, ODDocumentData* document, CGPoint start,
                                    CGPoint finish);
/// The shrunk eye area for a rectangle and the reduce level: w x h centred in it; an
/// empty rectangle when either side is 10 or less.
CGRect redEyePupilRect(CGRect eye, SInt32 reduceLevel);

/// The EXIF entries as "name\t: value\r" lines; none without EXIF data.
std::optional<std::string> exifTextForPasteboard(ODDocumentData* document);
/// Clears the general pasteboard and puts that text on it as plain text.
void copyEXIFTextToPasteboard(ODDocumentData* document);

}  // namespace od
