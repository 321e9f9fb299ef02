// Colour-matching a document's CMYK or Lab source samples into its RGB working pixels,
// and rendering the RGB image into a CMYK context for the CMYK-capable writers.
//
// Profiles are chosen alike everywhere: the document's own profile when it is set and
// has the right number of components, else the user's default profile (stored in the
// document, so that the document names the profile its pixels are in), else the
// generic space. The conversions never stop for a profile.
#pragma once

#include <cstdint>

#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;
class ODDocumentData;

/// The current layer's CMYK samples (four bytes or words per pixel where RGB would
/// be) become RGB pixels of the same depth. Unless profilesSet, the document's profile
/// (the one embedded in the CMYK file) is taken as its CMYK profile and the RGB profile
/// becomes the user's working profile (or sRGB). With keepCMYK a copy of the samples
/// becomes the document's CMYK context. False when no new context could be made.
bool convertDocumentCMYKToRGB(ODBContextManager* context, ODDocumentData* document, bool profilesSet,
                              bool keepCMYK);

/// The current layer's L, a, b samples (where R, G, B would be) become RGB pixels in
/// the uncalibrated default profile (else sRGB), which becomes the document's profile.
/// When the samples cannot be matched from their own profile, the built-in Lab profile
/// is used; when even that fails, the document is left without a profile and the
/// answer is false, so that Lab samples are never labelled as RGB.
bool convertDocumentLabToRGB(ODBContextManager* context, ODDocumentData* document);

/// Renders the current image into a new CMYK context of the same size and component
/// depth, made the document's CMYK context. Nothing when the document is unchanged and
/// already has one.
void buildDocumentCMYKContext(ODBContextManager* context, ODDocumentData* document);

/// Whether the document's CMYK context holds its picture as it is now: the document is
/// unchanged since it was read, or its plates were changed along with it.
bool cmykPlatesAreCurrent(ODDocumentData* document);

/// After the canvas margins changed (left columns and top rows added, negative ones
/// cut), the CMYK plates as they were before, moved alike into the new canvas: a cut
/// keeps the plates' own samples; an added margin takes the new canvas's rendering.
/// The moved plates become the document's CMYK context, current for its writers.
/// False (and no CMYK context left) when they could not be made.
bool moveCMYKPlatesWithMargins(ODBContextManager* context, ODDocumentData* document, CGContextRef plates,
                               std::int64_t left, std::int64_t top);

/// A turn or mirror of the whole picture, as the browser numbers them: 0 a quarter turn
/// counter-clockwise, 1 a half turn, 2 a quarter turn clockwise, 3 a mirror left to right,
/// 4 a mirror top to bottom, 5 the transverse (mirror across the anti-diagonal).
enum class PictureTurn : int {
  kQuarterCounterclockwise = 0,
  kHalf = 1,
  kQuarterClockwise = 2,
  kMirrorLeftRight = 3,
  kMirrorTopBottom = 4,
  kTransverse = 5,
};

/// The document's own CMYK plates moved along with a turn of its picture, for every road
/// that turns a picture (the window's Image menu, the browser's turn of a file). Made
/// before the turn: while the plates are the picture as it is and the turn takes the
/// whole picture (one layer, no selection), they are turned alike, by the same exact
/// moves of whole pixels. finish() after the turn makes them the document's CMYK
/// context, current for its writers, when they fit the turned picture; otherwise the
/// document is left with no CMYK context, so that no writer takes the plates of the
/// picture as it was.
class CMYKPlatesTurn {
 public:
  CMYKPlatesTurn(ODBContextManager* context, ODDocumentData* document, PictureTurn turn);
  void finish();

 private:
  ODDocumentData* document_;
  CGPtr<CGContext> plates_;
};

/// The user's rendering intent preference as a Quartz rendering intent, derived from the
/// stored conversion priority (perceptual without a context).
SInt32 preferredRenderingIntent(ODBContextManager* context);

}  // namespace od
