/*
 * Proposes a centred crop of a fixed aspect ratio for a picture and writes the chosen crop into a
 * folder. Opening a file yields its document, the proposal and a retained image context; the
 * caller later hands the document and the final rectangle back for writing. Writing takes one of
 * three routes: a plain copy of the source, a lossless cut of the JPEG file, or a cut of the
 * document's canvas followed by a save. Settings come from the context's parameter record, with
 * fallbacks where there is none. The canvas route changes the document itself, so a second crop
 * would start from the picture already cut.
 */
#include "Backend/BrowserCommands/BrowserCrops.h"

#include <algorithm>
#include <cmath>

#include "Backend/BrowserCommands/FileCopying.h"
#include "Backend/Formats/JPEGFiles/LosslessJPEG.h"
#include "Backend/Formats/Open/LoadDocument.h"
#include "Backend/Formats/Open/SelectionPictures.h"
#include "Backend/Formats/Pipeline/FormatIndices.h"
#include "Backend/Formats/SaveRoutine/SaveRoutine.h"
#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/ImageOps/CropAndMargins.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/OutputNames.h"

namespace od {
namespace {

constexpr int kCropReportMode = 4;

SInt64 roundedRatio(double value) { return SInt64(std::llround(value)); }

}  // namespace

// Only the size of the incoming rectangle counts; its position is replaced. With an empty side on
// either rectangle it is left untouched. Fitting 400 x 300 into 200 x 200 scales by 0.5, the
// smaller of 0.5 and 0.67, and gives 200 x 150 at (0, 25).
void fitCropRectInImageRect(PixelRect* rect, const PixelRect& image) {
  if (!rect || rect->width <= 0 || rect->height <= 0 || image.width <= 0 || image.height <= 0) return;
  SInt64 w = rect->width, h = rect->height;
  if (w > image.width || h > image.height) {
    const double scale = std::min(double(image.width) / double(w), double(image.height) / double(h));
    // The lower bound keeps very thin shapes alive: 1000 x 1 fitted into 100 x 100 would round to
    // a height of 0 and becomes 1.
    w = std::clamp<SInt64>(roundedRatio(double(w) * scale), 1, image.width);
    h = std::clamp<SInt64>(roundedRatio(double(h) * scale), 1, image.height);
  }
  *rect = PixelRect{image.x + (image.width - w) / 2, image.y + (image.height - h) / 2, w, h};
}

void computeBrowserCropRect(ODBContextManager* context, PixelRect* out, const PixelRect& image) {
  if (!out) return;
  T_ParameterRec* p = context ? context->paramPtr() : nullptr;
  // A side of 0 (or less) would divide by zero: it counts as 1.
  const SInt64 a = std::max<SInt64>(p ? p->cropA : 1, 1), b = std::max<SInt64>(p ? p->cropB : 1, 1);
  // The ratio is at least 1 whichever way round the two sides were set, so the crop follows the
  // picture's orientation; a square picture takes the upright branch.
  const double ratio = double(std::max(a, b)) / double(std::min(a, b));
  PixelRect proposal = image.width > image.height
                           ? PixelRect{0, 0, image.width, roundedRatio(double(image.width) / ratio)}
                           : PixelRect{0, 0, roundedRatio(double(image.height) / ratio), image.height};
  // The proposal may still be too large here. For 4 : 3 and a 1000 x 500 image it is 1000 x 750,
  // which the fit turns into 667 x 500 at (166, 0).
  fitCropRectInImageRect(&proposal, image);
  const SInt64 shrink = p ? p->cropShrink : 0;
  // The percentage comes off each edge, not off the whole side: 10 turns 667 x 500 at (166, 0)
  // into 533 x 400 at (233, 50). From 50 upwards the sides end at 0, a crop that applyBrowserCrop
  // refuses.
  if (shrink != 0) {
    const SInt64 dx = roundedRatio(double(proposal.width) * double(shrink) / 100.0);
    const SInt64 dy = roundedRatio(double(proposal.height) * double(shrink) / 100.0);
    proposal = PixelRect{proposal.x + dx, proposal.y + dy, std::max<SInt64>(proposal.width - 2 * dx, 0),
                         std::max<SInt64>(proposal.height - 2 * dy, 0)};
  }
  *out = proposal;
}

CGContextRef openImageForBrowserCrop(ODBContextManager* context, PixelRect* crop,
                                 std::shared_ptr<ODDocumentData>* document, FSRef file) {
  if (!document) return nullptr;
  // Read as every consumer of a selection reads a picture, quietly: one that opened only
  // in part (cut, damaged) is not cropped and written as if it were whole.
  *document = openSelectionPicture(context, POSIXPathOfFSRef(&file), nullptr);
  // Set whether or not the file opened, hence before the null check.
  if (context) context->messageNormal = true;
  if (!*document) return nullptr;
  T_BildRecS* r = (*document)->bildPtr();
  T_ParameterRec* p = context ? context->paramPtr() : nullptr;
  if (p && p->cropResolution != 0) r->Xdpi = r->Ydpi = double(p->cropResolution);
  computeBrowserCropRect(context, crop, PixelRect{0, 0, r->Breite, r->Hoehe});
  CGContextRef image = getCurrentImageContext(document->get());
  // Null can also be returned with *document filled, when its current layer has no context.
  return image ? CGContextRetain(image) : nullptr;
}

bool saveDocumentIntoFolder(ODBContextManager* context, ODDocumentData* document, const std::string& name,
                            FSRef folder, T_SavePrefsRecS* settings) {
  // The file takes the given name, not the one the document was opened under.
  HFSUniStr255 uniName{};
  SInt64 uniValid = 0;
  FSRef saved{};
  return saveImageDocument(context, document, name, &saved, &uniName, &uniValid, folder, false, true, false, false,
                           kCropReportMode, false, settings, context ? context->stdUserDefaults() : nullptr);
}

bool applyBrowserCrop(ODBContextManager* context, ODDocumentData* document, const std::string& destinationName,
                     bool onlyCopy, const PixelRect& image, const PixelRect& crop, FSRef source,
                     FSRef destinationFolder, OutputNames* names) {
  T_ParameterRec* p = context ? context->paramPtr() : nullptr;
  OutputNames single;
  if (!names) names = &single;
  // Every name written goes through the run's check: a crop never replaces its original
  // or another file unasked.
  const std::string folderPath = POSIXPathOfFSRef(&destinationFolder);
  // Needs neither a document nor a crop, so it stands before their checks. With the setting off it
  // returns before a name is claimed.
  if (onlyCopy) {
    if (!p || !p->cropCopyUnknown) return false;
    const std::optional<std::string> name = names->claim(folderPath, destinationName);
    FileCopyRequest request;
    return name && makeFileCopyRequest(context, source, destinationFolder, *name, &request) &&
           copyFileWithMetadata(context, request);
  }
  if (!document || crop.width <= 0 || crop.height <= 0) return false;
  T_BildRecS* r = document->bildPtr();
  if (p && p->cropJPEGLossless && r->Format == FOUR_CHAR_CODE("JPEG") && r->h_rate && r->v_rate &&
      r->LossLessSaveMoeglich) {
    // The setting is forced to 1 just for the two snaps and put back before the first return, so
    // the earlier value survives each outcome.
    const SInt64 saved = p->losslessJpegCropping;
    p->losslessJpegCropping = 1;
    SInt32 x = SInt32(crop.x), y = SInt32(crop.y);
    snapPointToJPEGBlocksOrGrid(context, &x, &y, document);
    // The far corner is measured from the snapped origin. If x moved from 20 to 16 with a width of
    // 100, the right edge is snapped from 116, not 120.
    SInt32 right = SInt32(x + crop.width), bottom = SInt32(y + crop.height);
    snapPointToJPEGBlocksOrGrid(context, &right, &bottom, document);
    p->losslessJpegCropping = saved;
    // Both corners can snap to the same column or row; nothing is written then, and the canvas
    // route is not tried instead.
    if (right <= x || bottom <= y) return false;
    const std::optional<std::string> name = names->claim(folderPath, destinationName);
    if (!name) return false;
    FSRef out{};
    // Cuts the source file itself, not the opened document, so changes made to the document in
    // memory don't reach the result.
    return cropJPEGFileLosslessWithDefaults(context, nullptr, *name, &out, kCropReportMode, source,
                                            destinationFolder, x, y, right - x, bottom - y, false);
  }
  // Right and bottom are held to the image, so those margins never become positive and add canvas.
  // For a crop of 533 x 400 at (233, 50) in 1000 x 500 the margins are -50, -50, -233 and -234.
  const SInt64 right = std::min(image.width, crop.x + crop.width), bottom = std::min(image.height, crop.y + crop.height);
  if (!changeCanvasMargins(context, document, -SInt32(crop.y), -SInt32(image.height - bottom), -SInt32(crop.x),
                           -SInt32(image.width - right), false, true, false, kCropReportMode, false))
    return false;
  T_SavePrefsRecS settings{};
  initSavePrefsRecord(&settings);
  settings.JPEGQualitaet = p ? p->cropPercent : 90;
  settings.ResourceAnfuegen = 0;
  if (p && p->cropNoMetadata)
    settings.JPEGEmbed_IPTC = settings.JPEGEmbed_Comment = settings.JPEGEmbed_EXIF = settings.JPEGEmbed_ICC = 0;
  r = document->bildPtr();
  r->JPEGProgressive = 0;
  SInt16 formatIndex = 0;
  // The index itself is not used; the call just tells whether the document's format has one. If
  // not, the crop is saved as JPEG despite the setting.
  if (p && p->cropFormat == 1 && formatIndexForFileType(r->Format, &formatIndex)) {
    const std::optional<std::string> name = names->claim(folderPath, destinationName);
    return name && saveDocumentIntoFolder(context, document, *name, destinationFolder, &settings);
  }
  // "a.b.png" becomes "a.b.jpg", while a leading dot is no extension: ".hidden" becomes
  // ".hidden.jpg".
  const std::size_t dot = destinationName.rfind('.');
  const std::optional<std::string> claimed =
      names->claim(folderPath, (dot == std::string::npos || dot == 0 ? destinationName : destinationName.substr(0, dot)) + ".jpg");
  if (!claimed) return false;
  const std::string& jpegName = *claimed;
  // Format selects the writer, so it must change before the save; the document's URL likewise
  // moves to the claimed name first.
  r->Format = FOUR_CHAR_CODE("JPEG");
  r->UniValid = 0;
  document->setFileURL(POSIXPathOfFSRef(&destinationFolder) + "/" + jpegName);
  const bool normal = context ? context->messageNormal : true;
  if (context) context->messageNormal = false;
  const bool written = saveDocumentIntoFolder(context, document, jpegName, destinationFolder, &settings);
  if (context) context->messageNormal = normal;
  return written;
}

}  // namespace od
