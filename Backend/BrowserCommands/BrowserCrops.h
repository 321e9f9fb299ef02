// The core side of the crop dialog before a photo-service upload: a file opened with a
// proposed crop of a fixed aspect ratio, the proposal for any image rectangle, and the
// crop written to a destination: losslessly for JPEG files whose block structure allows
// it, else by cutting the canvas and saving in the file's own format or as ".jpg"; a
// file the dialog cannot show is copied unchanged. Also the fitting of a rectangle into
// another that the crop preview and the picture-frame export use.
#pragma once

#include <memory>
#include <string>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;
class ODDocumentData;
class OutputNames;
struct T_SavePrefsRecS;

/// A rectangle in image pixels, origin at the top left.
struct PixelRect {
  SInt64 x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

/// The largest rectangle of the given one's aspect ratio inside the image rectangle,
/// centred; never enlarged. Sides are rounded to whole pixels.
void fitCropRectInImageRect(PixelRect* rect, const PixelRect& image);
/// The proposal of the ratio cropA : cropB (the larger over the smaller; sides below 1
/// count as 1), fitted into the image and inset by cropShrink percent.
void computeBrowserCropRect(ODBContextManager* context, PixelRect* out, const PixelRect& image);
/// Opens the file into *document (cropResolution applied) with the proposal in *crop;
/// the image context of its current layer, retained (the caller releases it), or null
/// when the file cannot be opened.
CGContextRef openImageForBrowserCrop(ODBContextManager* context, PixelRect* crop,
                                 std::shared_ptr<ODDocumentData>* document, FSRef file);
/// Writes the crop of the opened document (or with onlyCopy, when cropCopyUnknown is
/// on, a copy of the source) as the name in the destination folder. An empty crop
/// writes nothing. The name written goes through the run's names (a name an existing
/// file holds is asked about; null asks about this file alone). True when a file was
/// written.
bool applyBrowserCrop(ODBContextManager* context, ODDocumentData* document, const std::string& destinationName,
                     bool onlyCopy, const PixelRect& image, const PixelRect& crop, FSRef source,
                     FSRef destinationFolder, OutputNames* names = nullptr);

/// Saves the document as the name in the folder with the settings (its format the
/// writer of its Format), quietly. True when the file was written.
bool saveDocumentIntoFolder(ODBContextManager* context, ODDocumentData* document, const std::string& name,
                            FSRef folder, T_SavePrefsRecS* settings);

}  // namespace od
