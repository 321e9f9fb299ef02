// Finder icons of an image: the 'icns' family written as a file's custom icon (with the
// document's slices as 'RECT' resources) or as a stand-alone icon file.
//
// Sizes are computed in 64-bit integers, so images of any side fit (16-bit sizes
// overflow above 32,767 pixels).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Platform/CarbonCore/Files.h"

namespace od {

/// The custom icon resource's number, and the first slice resource's.
inline constexpr SInt16 kCustomIconResourceID = -16455;
inline constexpr SInt16 kFirstSliceResourceID = 128;

/// The icon preferences, read from the context's parameter record.
struct IconOptions {
  bool add48 = true;
  bool add128 = true;
  bool add256 = true;
  bool add512 = true;
  bool add1024 = false;
  bool blackBorder = true;
  bool ignoreTransparency = false;
};
IconOptions iconOptionsFromContext(ODBContextManager* context);

/// Scale min(box / size), at most 1; each side rounded and at least 1.
void fitIconSize(SInt64 boxWidth, SInt64 boxHeight, SInt64 width, SInt64 height, SInt64* outWidth,
                 SInt64* outHeight);
/// The reduced icon image (xRGB, fitted into 1024 or 512 pixels); null when it
/// cannot be made.
CGContextRef renderIconImage(const IconOptions& options, CGContextRef source, SInt64 width, SInt64 height);
/// The picture (32-bit xRGB) and mask (8-bit grey) contexts of each member size, 16, 32,
/// 48, 128, 256, 512 and 1024 pixels; null where there is none.
struct IconFamilyContexts {
  CGContextRef image[7] = {};
  CGContextRef mask[7] = {};
};
/// An 'icns' family of the given contexts: for 16 to 128 pixels the colour member of each
/// image given ('is32', 'il32', 'ih32', 'it32', its channels run-length coded) and the
/// mask member of each mask given ('s8mk' ... 't8mk'); for 256 to 1024 pixels a PNG
/// member ('ic08', 'ic09', 'ic10') only where both image and mask are given. A context
/// smaller than its size, or of another depth, counts as none.
std::vector<UInt8> createIconFamily(const IconFamilyContexts& contexts);
/// The 'icns' family of the sizes the options and the image size allow. The alpha
/// (inverted: 255 transparent) is the document's, or without a document the given
/// one; a document's active transparent colour masks the icon when it has no alpha.
std::vector<UInt8> makeIconFamily(const IconOptions& options, ODDocumentData* document, CGContextRef iconImage,
                                  CGContextRef alpha, SInt64 width, SInt64 height);

/// After a save: the custom icon (when the save settings ask for one) and the slices
/// into the file's resource fork, the custom-icon flag set or cleared. Always 0;
/// failures leave the file as it was written.
OSErr writeIconAndSliceResources(ODBContextManager* context, ODDocumentData* document, const std::string& name,
                                 FSRef* outRef, CGContextRef image, SInt64 width, const FSRef* folder,
                                 SInt64 height, int reportMode, const T_SavePrefsRecS* savePrefs);
/// The same for the document's image (its floating selection with useSelection).
OSErr writeIconResourcesForDocument(ODBContextManager* context, ODDocumentData* document, bool useSelection,
                                    int reportMode, const FSRef* file, const T_SavePrefsRecS* savePrefs);
/// A stand-alone 'icns' file (sizes up to 1024 on, no border); an existing file of
/// the name is replaced only once the new one is complete. True when written.
bool saveDocumentAsIconFile(ODBContextManager* context, ODDocumentData* document, CGContextRef image,
                            SInt64 width, SInt64 height, const std::string& name, const FSRef* folder,
                            int reportMode, FSRef* outRef);

}  // namespace od
