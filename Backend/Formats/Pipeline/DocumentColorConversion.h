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

/// The user's rendering intent preference as a Quartz rendering intent, derived from the
/// stored conversion priority (perceptual without a context).
SInt32 preferredRenderingIntent(ODBContextManager* context);

}  // namespace od
