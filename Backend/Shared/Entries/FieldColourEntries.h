// Whole-picture effects of the image menu on the current layer: doubling one field of
// an interlaced video frame or swapping the two fields, clipping colours to 5 bits,
// colourizing, moving a grey picture into one colour channel, swapping two colours,
// inverting colour negatives, permuting hues, simulating colour blindness and glass
// blocks. Each records its undo step before it changes anything and marks the
// document changed; redrawing is left to the caller.
//
// Pixels: 8-bit grey (or palette indices), 16-bit grey, 32-bit X, R, G, B and 64-bit
// R, G, B, X with 16-bit components, as the current layer keeps them.
#pragma once

#include <cstdint>
#include <vector>

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;
class ODDocumentData;

inline constexpr SInt16 kUndoActionHalf = 12;
inline constexpr SInt16 kUndoActionColorPermutation = 24;
inline constexpr SInt16 kUndoActionSwapFields = 29;
inline constexpr SInt16 kUndoActionSwapColors = 31;
inline constexpr SInt16 kUndoActionGrayToChannel = 32;
inline constexpr SInt16 kUndoActionColorBlindness = 50;
inline constexpr SInt16 kUndoActionGlassBlocks = 56;
inline constexpr SInt16 kUndoActionColorize = 57;
inline constexpr SInt16 kUndoActionClipTo5Bit = 114;

/// Pictures below 32 bits per pixel become 64 bits per pixel (16-bit components) or 32;
/// with recordUndo the conversion records its own step of the action. False when the
/// picture could not be converted.
bool raiseToColourDepth(ODBContextManager* context, ODDocumentData* document, bool recordUndo, SInt16 undoAction);

// ---- Field lines ---------------------------------------------------------------------

/// Rows in pairs (2k, 2k + 1) from the top: with keepOdd each odd row is copied over the
/// even row before it, otherwise each even row over the odd row after it. A picture of
/// fewer than two rows is left alone and records nothing.
void duplicateFieldLines(ODBContextManager* context, ODDocumentData* document, bool keepOdd, bool recordUndo);
/// Exchanges the rows of every pair (2k, 2k + 1). Nothing, and no step, when the row
/// buffer cannot be had (the memory alert of the kind is shown).
void swapInterlacedFieldLines(ODBContextManager* context, ODDocumentData* document, bool recordUndo,
                              SInt32 alertKind);

// ---- Colour effects -------------------------------------------------------------------

/// Each of R, G, B of a 32-bit picture becomes (v AND 0xF8) OR (v >> 5); other depths
/// stay as they are.
void clipColorsTo5Bits(ODBContextManager* context, ODDocumentData* document);
/// The picture's grey values tinted by the colorize colour of the preferences (the
/// picture made 32 or 64 bits per pixel first).
void colorizeLayer(ODBContextManager* context, ODDocumentData* document);
/// A black RGB picture whose channel (0 red, 1 green, 2 blue) holds the current grey
/// values replaces the current image. Any other channel is refused before anything is
/// recorded: false.
bool moveGrayIntoColorChannel(ODBContextManager* context, ODDocumentData* document, SInt32 channel,
                              bool recordUndo);
/// Pixels within the tolerance of the first colour take the second and the reverse
/// (palette indices for indexed pictures), in the selection or the current layer; the
/// step "Swap Colors" is recorded when there is no selection.
void swapColorsInDocument(ODBContextManager* context, ODDocumentData* document, SInt16 index1, RGBColor colour1,
                          SInt16 index2, RGBColor colour2, int tolerance);
void swapTwoColors(ODBContextManager* context, ODDocumentData* document, SInt16 index1, RGBColor colour1,
                   SInt16 index2, RGBColor colour2, int tolerance);
/// Variants 0 to 2: the built-in curves of colour negatives on 32 and 64-bit pictures;
/// variant 3: the white correction with the film base (210, 124, 75), then the
/// inversion. Other variants change nothing.
void invertColorNegative(ODBContextManager* context, ODDocumentData* document, SInt32 variant, bool suppressUndo);
/// Actions 1 to 6 remap the hue through the hue boundaries reordered per action; 7
/// turns it by the colour-rotation angle. Other actions change and record nothing.
void permuteColors(ODBContextManager* context, ODDocumentData* document, bool recordUndo, SInt32 action);
/// The same with the angle of action 7 given (the batch's own) instead of the preferences'.
void permuteDocumentColors(ODBContextManager* context, ODDocumentData* document, bool recordUndo, SInt32 action,
                           double angle);
/// Kind 0: red takes green's value; 1: green takes red's; 2: red and green each gain
/// blue - |green - red| (clamped). Other kinds record the step and change nothing.
void simulateColorBlindness(ODBContextManager* context, ODDocumentData* document, SInt32 kind);
/// Strips of glassBlockWidth pixels mirrored in themselves: vertical strips from the left
/// with glassBlockKind set, horizontal strips from the top otherwise; the narrower rest
/// stays. The alpha context takes the same. A width below 2 changes and records nothing.
void applyGlassBlocks(ODBContextManager* context, ODDocumentData* document);

// ---- Tables -----------------------------------------------------------------------------

/// The hue (0 to 1) that action 1 to 6 maps a hue (0 to 1) to.
double permutedHue(SInt32 action, double hue);
/// The lookup table of one channel (0 red, 1 green, 2 blue) of a negative variant 0 to
/// 2: 256 entries, or 65536 for 16-bit components; empty for anything else.
std::vector<std::uint16_t> negativeCurveTable(SInt32 variant, int channel, bool sixteenBit);

}  // namespace od
