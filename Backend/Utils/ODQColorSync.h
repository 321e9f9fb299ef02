// Profile services of the core: reading and storing ICC profile data, the colour model
// of a profile, transforms between two profiles, 16-bit CMYK samples into a reader's
// pixel buffer and proofing a bitmap context through a second profile.
//
// Profile URLs are file paths here; an empty path is none. The application's built-in
// profiles and its profiles folder are looked up through ProfileLocations, which the
// application shell installs; until then the built-in profiles are the files the colour
// layer finds (sRGB.icc and adobeRGB.icc in Resources/Profiles, the generic CMYK
// profile) and there is no profiles folder.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "Backend/Utils/ODGWorld.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/ColorSync/ColorSync.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// Where the built-in profiles and the application's profiles folder are. Members left
/// empty keep the defaults described above.
struct ProfileLocations {
  /// The user's RGB working profile; none unless the provider sets one.
  std::function<std::string()> RGBProfileURL;
  std::function<std::string()> CMYKProfileURL;
  std::function<std::string()> sRGBProfileURL;
  std::function<std::string()> uncalibratedProfileURL;
  /// The folder stored profiles go into (created by the provider); empty for none.
  std::function<std::string()> profilesFolder;
};
void installProfileLocations(ProfileLocations locations);
const ProfileLocations& profileLocations();

/// Sets *outLength to 0 and *outBytes to null, then loads the profile and hands its
/// bytes back in a new SizedBlock the caller frees. False when it cannot be loaded.
bool ODQReadProfileDataFromURL(const std::string& url, UInt32* outLength, void** outBytes);
/// Stores a profile under its description in the profiles folder (see the source for
/// the naming); answers its path, the built-in profile's path for the descriptions
/// "CMYK" and "sRGB", or empty.
std::string ODQSaveProfileDataToProfilesFolder(const void* bytes, std::size_t length);
/// 0 grey, 1 RGB, 2 CMYK or CMY, 3 anything else and profiles that cannot be loaded.
int ODQGetProfileColorModel(const std::string& url);
std::string ODQGetUncalibratedProfileURL();
/// The application's sRGB profile: what a picture that names no profile of its own is in.
std::string ODQGetSRGBProfileURL();
/// source (device to PCS) then destination (PCS to device), perceptual, best quality;
/// with reverse the two change places. Empty on failure.
ColorSyncTransformRef ODQCreateProfileTransform(const ColorSyncProfileRef& source,
                                                const ColorSyncProfileRef& destination, bool reverse);
/// Converts width x height x 4 CMYK samples (0 = full ink; complemented in place) of the
/// profile into the 32-bit world's pixels (alpha byte first, set opaque). False for an
/// empty path, a missing world or a world not of 32 bits per pixel, or a failed transform.
bool ODQConvertCMYK16IntoODGWorld(ODGWorld** world, const std::string& sourceProfileURL, UInt16* samples);
/// Converts the context's pixels to the proofing profile and back in place. Only 32-bit
/// (8-bit samples, alpha or unused first) and 64-bit (16-bit samples, alpha or unused
/// last) RGB contexts are proofed; anything else, a missing profile or memory, does nothing.
void ODQProofContextThroughProfile(CGContextRef context, const std::string& contextProfileURL,
                                   const std::string& proofProfileURL);

}  // namespace od
