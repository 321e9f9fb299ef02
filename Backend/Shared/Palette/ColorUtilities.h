// Small colour commands of the image window and the batch: exchanging two colours,
// counting the pixels of one colour, listing the palette indices an 8-bit image uses,
// combining one document into another through an alpha mask, and finding QR codes.
//
// Alpha masks hold inverted alpha: 0 opaque, the maximum (255 or 65535) transparent.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;
class ODDocumentData;

/// Exchanges two colours in the selection (or the whole current image): 8 bits the two
/// indices, 16 bits the red components, 32 bits the 8-bit colours within 3 x tolerance
/// (sum of channel differences; above tolerance 0 the deviation from the matched colour
/// is mirrored around the other; colour 1 is tested first), 64 bits the exact colours.
/// Undo step 31 when there is no selection region.
void swapDocumentColors(ODBContextManager* context, ODDocumentData* document, SInt32 index1, RGBColor color1,
                        SInt32 index2, RGBColor color2, SInt32 tolerance);
/// Pixels of the current image equal to value1 (8 and 16 bits), or to values 1 to 3 in
/// bytes 1 to 3 (32 bits) or components 0 to 2 (64 bits); 0 at other depths.
SInt64 countPixelsOfColor(ODDocumentData* document, SInt32 value1, SInt32 value2, SInt32 value3);
/// Table entry 1 for every index an 8-bit current image uses, else 0.
void markUsedPaletteIndices(ODDocumentData* document, UInt8 table[256]);
/// Blends the source into the target where the mask (the target's alpha context, else
/// the source's) is not 0: weight of the target M - mask. Message 212 when neither has
/// alpha; nothing when the component sizes differ. Parts of the mask's rows or columns
/// the target reaches beyond count as 0 (the target stays).
void combineDocumentsThroughAlpha(ODBContextManager* context, ODDocumentData* target, ODDocumentData* source,
                                  bool recordUndo, SInt32 reportMode);

/// A QR code found in an image: its text and where it lies (Quartz coordinates of the
/// image, origin at the bottom left).
struct QRCodeFeature {
  std::string messageString;
  CGRect bounds;
  CGPoint topLeft, topRight, bottomLeft, bottomRight;
};
/// The QR codes of the current layer (alpha combined over white, the transparent colour
/// masked out); nothing (no array) without a picture.
std::optional<std::vector<QRCodeFeature>> detectQRCodesInDocument(ODDocumentData* document);

}  // namespace od
