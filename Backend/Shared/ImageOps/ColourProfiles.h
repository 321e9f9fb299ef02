// Matching pixels between ICC colour profiles: colour spaces and tagged image copies
// from profile files, in-place matching of bitmap contexts, the kind and description of
// a profile, and the document command that converts a document to a profile.
//
// Profiles are file paths. Rendering intents are the Quartz values (0 default,
// 1 absolute, 2 relative, 3 perceptual, 4 saturation). Matching works on contexts of
// 8- or 16-bit components whose colour components fit the profiles; an alpha or filler
// component is carried along unchanged. Failures leave the pixels as they were.
#pragma once

#include <cstddef>
#include <string>

#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/ColorSync/ColorSync.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;
class ODDocumentData;

inline constexpr SInt16 kUndoConvertToProfile = 107;
inline constexpr std::size_t kProfileDescriptionBufferSize = 128;

enum ProfileSpaceKind : int { kProfileSpaceRGB = 0, kProfileSpaceCMYK = 1, kProfileSpaceGray = 2, kProfileSpaceOther = 3 };

/// The ColorSync intent of the two profile-to-profile transforms: as the Quartz intent,
/// and the profile header's own intent for 5 and above.
ColorSyncRenderingIntent colorSyncTransformIntent(SInt32 renderingIntent);

/// The "renderingIntent" preference as a Quartz intent: 1 to 4 as stored, else perceptual.
SInt32 renderingIntentPreference(ODBContextManager* context);
/// A colour space carrying the profile (the caller releases it); null when the profile
/// cannot be opened.
CGColorSpaceRef createColorSpaceFromProfileURL(const std::string& url);
/// A copy of the image tagged with the profile's colour space (pixels unchanged); null
/// when the profile cannot be used.
CGImageRef createImageCopyWithProfileURL(CGImageRef image, const std::string& url);

/// Matches the context in place from the colour space (its own when null) into the
/// context's own colour space.
void redrawContextFromColorSpace(CGContextRef context, CGColorSpaceRef colorSpace, SInt32 renderingIntent);
/// Matches the context in place from the profile into its own colour space. True without
/// change for a grey context; false when the profile cannot be opened or does not fit.
bool convertContextFromProfile(CGContextRef context, const std::string& url, SInt32 renderingIntent);
/// The reverse: matches the context in place from its own colour space into the
/// profile (pixels to be stored with that profile). True without change for a grey
/// context; false when the profile cannot be opened or does not fit.
bool convertContextToProfile(CGContextRef context, const std::string& url, SInt32 renderingIntent);
/// Matches the context in place from one profile to another.
bool convertContextBetweenProfiles(CGContextRef context, const std::string& sourceURL,
                                   const std::string& destinationURL, SInt32 renderingIntent);
/// The same through the transform intents of colorSyncTransformIntent.
bool transformContextBetweenProfiles(CGContextRef context, const std::string& sourceURL,
                                     const std::string& destinationURL, SInt32 renderingIntent);
/// The file's own profile when the open kept the file's samples under it and colour
/// matching shows them matched for the screen only, while the document keeps that
/// profile; empty otherwise.
std::string profileKeptForScreen(ODDocumentData* document);
/// Whether the writer of the format (a record's format code) takes its pixels through
/// pixelsToSave, writing kept samples with their profile: PNG, TIFF, JPEG, WebP, JPEG 2000
/// and Photoshop. A save in any other format takes the samples matched into the working
/// colours.
bool formatWritesKeptProfile(OSType format);
/// The pixels a save in the format (a record's format code) writes and whether it embeds
/// the document's profile. Samples the open kept under the file's own profile only for
/// colour matching go out as they are with that profile in any format whose writer takes
/// them (formatWritesKeptProfile); a save that does not embed the profile takes a copy
/// matched into the working colours and no profile (what the screen shows). Pixels the open matched from the file's own profile only to
/// show them (colour matching, not the user's merge) are matched back into it, in a copy,
/// when the save is in the format the file was read in, so that the saved file keeps the
/// profile it came with and the pixels it held; unless the user asks to merge profiles
/// into the pixels, or the document's profile changed since. Otherwise the image as it is
/// and the record's own profile state.
struct PixelsToSave {
  CGContextRef image = nullptr;
  bool profileValid = false;
  CGPtr<CGContext> matchedBack;  // holds the copy while the save writes it
};
PixelsToSave pixelsToSave(ODBContextManager* context, ODDocumentData* document, CGContextRef image,
                          bool embedsProfile, OSType format);
/// Matches the pixels of `from` (in the source profile) into `into`, another context of
/// the same size (in the destination profile), e.g. a grey picture into a new colour one.
bool matchContextIntoContext(CGContextRef from, CGContextRef into, const std::string& sourceURL,
                             const std::string& destinationURL, SInt32 renderingIntent);
/// Matches the colour context into the separate grey context of the same size.
bool transformContextToGray(CGContextRef context, CGContextRef grayContext, const std::string& sourceURL,
                            const std::string& destinationURL, SInt32 renderingIntent);

/// The profile's colour space kind; kProfileSpaceOther also for a profile that cannot
/// be read.
int getProfileSpaceKind(const std::string& url);
/// The profile's description as UTF-8 in the 128-byte buffer; an empty string when the
/// profile cannot be opened, has no description or one longer than 127 bytes.
void getProfileDescription(const std::string& url, char* buffer);

/// Converts a 32- or 64-bit document to the profile by its colour mode: CMYK mode takes
/// the profile as its CMYK profile; RGB mode re-matches to an RGB profile (or only
/// assigns it when the document has none), becomes grey for a grey profile and CMYK mode
/// for a CMYK one. Other documents are left alone.
void convertDocumentToProfile(ODBContextManager* context, ODDocumentData* document, const std::string& url);

}  // namespace od
