/*
 * Reads a MrSID file into the document as one bitmap, 8 bits for grey and 32 for the rest.
 * readMrSIDImage leads: it checks the signature and the decoder, gets the picture's size and
 * magnifications, settles which source rectangle to decode to which pixel size, holds that to the
 * memory budget and has the glue decode it into a new bitmap context. The functions before it work
 * out scene sizes or deal with the user; the size functions touch no shared state. The chosen
 * downsampling level travels from the dialog to the reader through the user defaults.
 */
#include "Backend/Formats/Further/MrSIDReader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Backend/Formats/Further/FurtherReaderHooks.h"
#include "Backend/Formats/Further/MrSIDGlue.h"
#include "Backend/Formats/Intake/FormatDetection.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/ProgressReporter.h"
#include "Backend/Utils/Services/ODUtilities.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Backend/Utils/StringLists/StringLists.h"

namespace od {

namespace {

constexpr OSType kMrSIDFormat = FOUR_CHAR_CODE("msid");

ODUserDefaultsStore* mrSIDDefaults(ODBContextManager* context) {
  return context ? context->stdUserDefaults() : nullptr;
}

// Dialogs may be shown only under alert kinds 0 and 5.
bool mrSIDInteractive(SInt32 alertKind) { return alertKind == 0 || alertKind == 5; }

SInt64 mrSIDRoundUp(SInt64 value, SInt64 factor) { return (value + factor - 1) / factor * factor; }

void mrSIDRefuse(ODBContextManager* context, const std::string& name, SInt32 error, SInt32 alertKind) {
  std::fprintf(stderr, "[OD] %s: the MrSID decoder failed (error %d)\n", name.c_str(), int(error));
  // OSErr has 16 bits: a decoder status such as 50001 would turn into another number, so it is
  // reported as ioErr, while memFullErr passes through.
  reportFileError(context, OSErr(error > 32767 || error < -32768 ? ioErr : error), name, alertKind);
}

}  // namespace

// Level n divides by 2 to the power n - 1, and all four edges go up to multiples of that factor.
// Level 3 on columns 5 to 103 gives factor 4, edges 8 and 104 and a width of 24. Right and bottom
// may then lie past the picture, so the caller cuts them, and an area smaller than the factor can
// end with a size of 0, which readMrSIDImage turns away.
MrSIDScene mrSIDDownsampledScene(SInt64 left, SInt64 top, SInt64 right, SInt64 bottom, SInt64 downsampleWavelet) {
  MrSIDScene scene{left, top, right, bottom, right - left, bottom - top};
  if (downsampleWavelet > 1) {
    // The limit of 30 keeps the shift well inside 64 bits whatever level the defaults hold.
    const SInt64 factor = SInt64(1) << std::min<SInt64>(downsampleWavelet - 1, 30);
    scene.left = mrSIDRoundUp(left, factor);
    scene.top = mrSIDRoundUp(top, factor);
    scene.right = mrSIDRoundUp(right, factor);
    scene.bottom = mrSIDRoundUp(bottom, factor);
    scene.width = (scene.right - scene.left) / factor;
    scene.height = (scene.bottom - scene.top) / factor;
  }
  return scene;
}

// Divides by 2, 3 and so on until neither side is above 4000: 10000 x 6000 becomes 3333 x 2000 at
// 3. It stops at 10 even if a side is still larger. A scale below the decoder's smallest is raised
// to it, so with a smallest of 0.5 the same picture gives 5000 x 3000.
void mrSIDReducedSize(SInt64 width, SInt64 height, double minMagnification, SInt64* resultWidth,
                      SInt64* resultHeight) {
  SInt64 w = width, h = height;
  for (SInt64 n = 2; n <= 10 && (w > 4000 || h > 4000); ++n) {
    w = width / n;
    h = height / n;
  }
  if (width > 0 && minMagnification > double(w) / double(width)) {
    w = std::llround(double(width) * minMagnification);
    h = std::llround(double(height) * minMagnification);
  }
  *resultWidth = w;
  *resultHeight = h;
}

// Takes the fewest steps of the decoder's smallest magnification that reach the box's fit, up to
// full size. For 8000 x 6000 in a 600 x 600 box the fit is 0.075; with a smallest of 0.03125 that
// is 2.4 steps, so 3 are taken and the result is 750 x 563, a little over the box. A smallest
// magnification outside 0 to 1 leaves the full size.
void mrSIDPreviewSize(SInt64 width, SInt64 height, SInt64 boxWidth, SInt64 boxHeight, double minMagnification,
                      SInt64* resultWidth, SInt64* resultHeight) {
  *resultWidth = width;
  *resultHeight = height;
  if (boxWidth < 1 || boxHeight < 1 || width < 1 || height < 1) return;
  const double scale = std::min({1.0, double(boxHeight) / double(height), double(boxWidth) / double(width)});
  double magnification = 1.0;
  if (minMagnification > 0 && minMagnification < 1) {
    // The small subtraction keeps a quotient that rounding left just above a whole number from
    // costing a further step.
    const double multiple = std::ceil(scale / minMagnification - 1e-9);
    magnification = std::min(1.0, std::max(1.0, multiple) * minMagnification);
  }
  *resultWidth = std::max<SInt64>(1, std::llround(double(width) * magnification));
  *resultHeight = std::max<SInt64>(1, std::llround(double(height) * magnification));
}

// Shrinks to a 32nd when a side is over 8192, otherwise to a 16th. From the origin, 10000 x 8000
// gives 312 x 250 pixels out of columns 0 to 9984: the edges are cut to multiples of the divisor
// so that source and result keep that exact ratio.
MrSIDScene mrSIDRetryScene(SInt64 imageWidth, SInt64 imageHeight, const MrSIDScene& scene) {
  const SInt64 divisor = imageWidth > 8192 || imageHeight > 8192 ? 32 : 16;
  MrSIDScene smaller = scene;
  smaller.width = std::max<SInt64>(1, imageWidth / divisor);
  smaller.height = std::max<SInt64>(1, imageHeight / divisor);
  smaller.right = std::max<SInt64>(scene.left + divisor, std::min(scene.right, imageWidth / divisor * divisor));
  smaller.bottom = std::max<SInt64>(scene.top + divisor, std::min(scene.bottom, imageHeight / divisor * divisor));
  return smaller;
}

// Answer 2 opens the address held in the defaults and any other non-zero answer ends quietly. 0
// stands for no dialog shown or none answered, and the message goes out instead.
void showPluginRequiredNotice(ODBContextManager* context, const std::string& fileName, SInt32 alertKind) {
  const FurtherReaderHooks& hooks = furtherReaderHooks();
  SInt64 answer = 0;
  if (mrSIDInteractive(alertKind) && hooks.showPluginRequiredImportDialog)
    answer = hooks.showPluginRequiredImportDialog(fileName);
  if (answer == 2) {
    ODUserDefaultsStore* defaults = mrSIDDefaults(context);
    const std::string address = defaults ? defaults->stringForKey("mrSIDPluginDownloadAddress") : std::string();
    if (!address.empty() && hostServices().openURL) hostServices().openURL(address);
  }
  if (answer != 0) return;
  // No interface to show the notice: the message says what is missing.
  const std::string message = "The file \"" + fileName +
                              "\" is in the MrSID format; reading it needs GDAL's MrSID driver (the MrSID "
                              "decoder plug-in), which is not installed.";
  std::fprintf(stderr, "[OD] %s\n", message.c_str());
  if (context) reportMessageByMode(*context, message, SInt16(alertKind));
}

// The chosen downsampling is not among the outputs: it is stored in the defaults, where
// readMrSIDImage reads it back. Without a dialog hook the answer is 0, which counts as a cancel.
// The outputs are written only on success.
bool askMrSIDImportRegion(ODBContextManager* context, const std::string& path, SInt64* left, SInt64* top,
                          SInt64* right, SInt64* bottom, const FSRef* file, OSType fileType, UInt8* cancel) {
  if (fileType != kMrSIDFormat) return false;
  SInt32 width = 0, height = 0;
  SInt64 colorSpace = 0;
  double minMagnification = 0, maxMagnification = 0;
  if (getMrSIDImageInfo(path.c_str(), &width, &height, &colorSpace, &minMagnification, &maxMagnification) != 0)
    return false;
  ODUserDefaultsStore* defaults = mrSIDDefaults(context);
  SInt64 downsample = defaults ? std::max<SInt64>(1, defaults->integerForKey("downsampleWavelet")) : 1;
  const bool grey = colorSpace == kMrSIDColorSpaceGray || colorSpace == kMrSIDColorSpaceGrayAlpha;
  SInt64 l = 0, r = width, t = 0, b = height;
  const FurtherReaderHooks& hooks = furtherReaderHooks();
  const SInt64 answer =
      hooks.showWaveletImportDialog
          ? hooks.showWaveletImportDialog(file, fileType, width, height, grey, &downsample, &l, &r, &t, &b)
          : 0;
  if (answer != 1) {
    if (cancel) *cancel = 1;
    return false;
  }
  if (defaults) defaults->setInteger(downsample, "downsampleWavelet");
  // The area as the dialog holds it, inside the picture and at least a pixel.
  l = std::clamp<SInt64>(l, 0, width - 1);
  t = std::clamp<SInt64>(t, 0, height - 1);
  // Left and top are settled first, at least one pixel short of the far edge, so the lower limit
  // here never passes the upper one.
  r = std::clamp<SInt64>(r, l + 1, width);
  b = std::clamp<SInt64>(b, t + 1, height);
  if (left) *left = l;
  if (top) *top = t;
  if (right) *right = r;
  if (bottom) *bottom = b;
  return true;
}

bool readMrSIDImage(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                    SInt32 alertKind, ProgressReporter* progress, const FSRef* file, bool preview,
                    SInt32 previewWidth, SInt32 previewHeight, UInt8* cancel) {
  if (!document || !file || !bytes || length < 4 || std::memcmp(bytes, "msid", 4) != 0) return false;
  const std::string name = getNameStringOfFSRef(file);
  if (!isMrSIDAvailable()) {
    showPluginRequiredNotice(context, name, alertKind);
    // The user was told; the file is not offered as one of unknown format after it.
    if (cancel) *cancel = 1;
    return false;
  }
  const std::string path = POSIXPathOfFSRef(file);
  if (path.empty() || path.size() > 2047) return false;
  SInt32 imageWidth = 0, imageHeight = 0;
  SInt64 colorSpace = 0;
  double minMagnification = 0, maxMagnification = 0;
  if (const SInt32 error =
          getMrSIDImageInfo(path.c_str(), &imageWidth, &imageHeight, &colorSpace, &minMagnification, &maxMagnification);
      error != 0) {
    mrSIDRefuse(context, name, error, alertKind);
    if (cancel) *cancel = 1;
    return false;
  }

  // Starts as the whole picture at full size. The steps below may change it in this order: area
  // and scale from the dialog, then either the preview's size or the reduction.
  MrSIDScene scene{0, 0, imageWidth, imageHeight, imageWidth, imageHeight};
  ODUserDefaultsStore* defaults = mrSIDDefaults(context);
  if (mrSIDInteractive(alertKind) && !preview &&
      (imageWidth > kMrSIDLargestWholeSide || imageHeight > kMrSIDLargestWholeSide)) {
    SInt64 left = 0, top = 0, right = imageWidth, bottom = imageHeight;
    if (!askMrSIDImportRegion(context, path, &left, &top, &right, &bottom, file, kMrSIDFormat, cancel)) return false;
    scene = mrSIDDownsampledScene(left, top, right, bottom, defaults ? defaults->integerForKey("downsampleWavelet") : 1);
    scene.right = std::min<SInt64>(scene.right, imageWidth);
    scene.bottom = std::min<SInt64>(scene.bottom, imageHeight);
  }
  if (preview && previewWidth > 0 && previewHeight > 0) {
    mrSIDPreviewSize(imageWidth, imageHeight, previewWidth, previewHeight, minMagnification, &scene.width,
                     &scene.height);
  } else if (defaults && defaults->boolForKey("importmrSIDReduced")) {
    // The reduction applies to what is read (the chosen area at its scale): an area
    // must not be enlarged to the whole picture's reduced size.
    const SInt64 sceneWidth = scene.right - scene.left;
    const double scaled = sceneWidth > 0 ? double(scene.width) / double(sceneWidth) : 1.0;
    SInt64 w = 0, h = 0;
    // The smallest magnification is relative to the source, but the scene may be scaled already.
    // An area 4000 wide set to 1000 has a scale of 0.25, so a smallest of 0.125 becomes 0.5 and
    // the result does not fall below 500.
    mrSIDReducedSize(scene.width, scene.height, minMagnification / std::max(scaled, 1e-9), &w, &h);
    scene.width = w;
    scene.height = h;
  }
  if (scene.width < 1 || scene.height < 1) return false;

  const bool grey = colorSpace == kMrSIDColorSpaceGray || colorSpace == kMrSIDColorSpaceGrayAlpha;
  const SInt32 depth = grey ? 8 : 32;
  // What the decode makes is held to the file's budget before it is made.
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !layerFitsDataBudget(scene.width, scene.height, depth, SInt64(st.st_size))) {
    reportPictureSizeRefused(context, name, scene.width, scene.height, alertKind);
    return false;
  }

  startLoadTiming(document);
  // The second round is reached only by a preview with a new, smaller scene; every other outcome
  // returns from within the loop, with the load timing stopped.
  for (int attempt = 0; attempt < 2; ++attempt) {
    CGContextRef image = grey ? ODQCreateGrayBitmapContext(std::size_t(scene.width), std::size_t(scene.height), 8)
                              : ODQCreateXRGBBitmapContext(std::size_t(scene.width), std::size_t(scene.height));
    if (!image) {
      stopLoadTiming(document);
      reportFileError(context, memFullErr, "", alertKind);
      return false;
    }
    // The source area decides whether the text appears, but the size it names is that of the
    // decoded pixels.
    if (scene.right - scene.left > 1000 || scene.bottom - scene.top > 1000) {
      std::string size;
      formatByteCount(&size, scene.width * scene.height * (depth / 8), true);
      const std::string text = getGeneralLabel(1044) + " (" + size + ")";
      reportProgressText(progress, &text);
    }
    SInt32 status = 0;
    const SInt32 error = decodeMrSIDRegion(path.c_str(), static_cast<UInt8*>(CGBitmapContextGetData(image)),
                                           SInt64(CGBitmapContextGetBytesPerRow(image)), SInt32(scene.width),
                                           SInt32(scene.height), depth, scene.left, scene.top, scene.right,
                                           scene.bottom, &status);
    // Both must be 0: error covers the opening and the buffers, status the decoding itself.
    if (error == 0 && status == 0) {
      setImageDimensions(document, scene.width, scene.height);
      T_BildRecS* rec = document->bildPtr();
      rec->BitsProPixel = depth;
      setCurrentContextsFromBitmap(document, image, true, false);
      CGContextRelease(image);
      rec = document->bildPtr();
      rec->Format = kMrSIDFormat;
      getStr255("mrSID", rec->Verfahren);
      rec->QuellDatenSindCMYK = colorSpace == kMrSIDColorSpaceCMYK ? 1 : 0;
      stopLoadTiming(document);
      return true;
    }
    CGContextRelease(image);
    // A preview the decoder cannot give at this scale is tried once much smaller.
    if (preview && attempt == 0 && (status == kMrSIDStatusOutOfMemory || status == kMrSIDStatusSceneTooLarge)) {
      scene = mrSIDRetryScene(imageWidth, imageHeight, scene);
      continue;
    }
    stopLoadTiming(document);
    mrSIDRefuse(context, name, error != 0 ? error : status, alertKind);
    if (cancel) *cancel = 1;
    return false;
  }
  stopLoadTiming(document);
  return false;
}

// Unpacks a detection request for the reader and answers false when the document, file, data or
// length is missing, before the pointers are followed.
bool readMrSIDImageRequest(DetectionRequest& r) {
  if (!r.document || !r.file || !r.data || !*r.data || !r.length) return false;
  return readMrSIDImage(r.context, r.document, *r.data, *r.length, r.reportMode, r.progress, r.file, r.preview,
                        r.previewWidth, r.previewHeight, r.stopFlag);
}

}  // namespace od
