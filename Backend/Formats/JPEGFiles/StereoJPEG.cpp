#include "Backend/Formats/JPEGFiles/StereoJPEG.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "Backend/Formats/JPEG/JPEGLibraryLayer.h"
#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Formats/JPEGFiles/FileRewriting.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/Files/TemporaryFiles.h"
#include "Backend/Utils/ODQContexts.h"
#include "Platform/CarbonCore/MacErrors.h"

namespace od {

namespace {

/// Draws the columns [sourceX, sourceX + width) of the picture at x.
void drawColumns(CGContextRef target, CGImageRef picture, int sourceX, int width, int x, int height) {
  CGImageRef part = sourceX == 0 && std::size_t(width) == CGImageGetWidth(picture)
                        ? picture
                        : CGImageCreateWithImageInRect(picture, CGRectMake(sourceX, 0, width, height));
  if (!part) return;
  CGContextDrawImage(target, CGRectMake(x, 0, width, height), part);
  if (part != picture) CGImageRelease(part);
}

CGContextRef contextWithColumns(CGImageRef picture, int sourceX, int width, int height) {
  CGContextRef c = ODQCreateXRGBBitmapContext(std::size_t(width), std::size_t(height));
  if (c) drawColumns(c, picture, sourceX, width, 0, height);
  return c;
}

/// Joins two JPEG streams into one multi-picture file. The multi-picture builder is not
/// in this build yet: answers false, and the callers then write nothing.
bool joinJPEGsIntoMPOStandIn(const std::vector<UInt8>&, const std::vector<UInt8>&, std::vector<UInt8>*) {
  return false;
}

/// One view as a baseline JPEG file.
bool writeViewJPEG(CGContextRef view, const std::string& path, int quality) {
  const int w = int(CGBitmapContextGetWidth(view));
  const int h = int(CGBitmapContextGetHeight(view));
  std::vector<UInt8> rowBuffer(std::size_t(w) * 3);
  return compressPixelsToJPEGFile(path.c_str(), static_cast<const UInt8*>(CGBitmapContextGetData(view)), 3, 32,
                                  CGBitmapContextGetBytesPerRow(view), w, h, quality, 0, rowBuffer.data(), nullptr,
                                  72, 72, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, 0, nullptr, 0,
                                  0) == 0;
}

bool readFileBytes(const std::string& path, std::vector<UInt8>* out) {
  FSRef ref{};
  return FSRefFromPOSIXPath(path, &ref) == noErr && readWholeFileData(&ref, out, UINT32_MAX) == noErr &&
         !out->empty();
}

}  // namespace

int stereoGapForWidth(int viewWidth) { return (viewWidth + 7) / 8 * 8 - viewWidth; }

CGContextRef createJPSContext(ODDocumentData* document, int* outWidth, int* outHeight, bool withGap) {
  const T_BildRecS* r = document->bildPtr();
  const int w = int(r->Breite);
  const int h = int(r->Hoehe);
  const bool frames = r->FilmBilderAnz >= 2;
  const bool sideBySide = r->_is3D && !frames;
  const int view = sideBySide ? w / 2 : w;
  const int gap = withGap ? stereoGapForWidth(view) : 0;
  const int width = sideBySide ? w + gap : 2 * w + gap;
  if (w < 1 || h < 1) return nullptr;
  CGContextRef c = ODQCreateXRGBBitmapContext(std::size_t(width), std::size_t(h));
  if (!c) return nullptr;
  CGContextSetRGBFillColor(c, 1, 1, 1, 1);
  CGContextFillRect(c, CGRectMake(0, 0, width, h));
  if (frames && r->_is3D) {
    for (int i = 0; i < 2; ++i) {
      CGContextRef frame = getFilmFrameContext(document, i);
      CGImageRef picture = frame ? CGBitmapContextCreateImage(frame) : nullptr;
      if (!picture) continue;
      drawColumns(c, picture, 0, int(CGImageGetWidth(picture)), i == 1 ? 0 : w + gap, h);
      CGImageRelease(picture);
    }
  } else if (CGImageRef picture = createImageFromCurrentContext(document)) {
    if (sideBySide) {
      drawColumns(c, picture, 0, view, 0, h);
      drawColumns(c, picture, view, view, view + gap, h);
    } else {
      drawColumns(c, picture, 0, w, 0, h);
      drawColumns(c, picture, 0, w, w + gap, h);
    }
    CGImageRelease(picture);
  }
  *outWidth = width;
  *outHeight = h;
  return c;
}

bool createMPOViewContexts(ODDocumentData* document, CGContextRef* first, CGContextRef* second) {
  *first = *second = nullptr;
  const T_BildRecS* r = document->bildPtr();
  if (r->FilmBilderAnz >= 2) {
    CGContextRef a = getFilmFrameContext(document, 0);
    CGContextRef b = getFilmFrameContext(document, 1);
    if (!a || !b) return false;
    *first = CGContextRetain(a);
    *second = CGContextRetain(b);
    return true;
  }
  CGImageRef picture = createImageFromCurrentContext(document);
  if (!picture) return false;
  const int w = int(r->Breite);
  const int h = int(r->Hoehe);
  if (r->_is3D) {
    const int half = w / 2;
    CGContextRef left = contextWithColumns(picture, 0, half, h);
    CGContextRef right = contextWithColumns(picture, half, half, h);
    *first = r->_3DMode ? right : left;
    *second = r->_3DMode ? left : right;
  } else {
    // A plain picture is both views whole, as its JPS save shows it; halving it would
    // repeat its left half.
    *first = contextWithColumns(picture, 0, w, h);
    *second = contextWithColumns(picture, 0, w, h);
  }
  CGImageRelease(picture);
  if (*first && *second) return true;
  if (*first) CGContextRelease(*first);
  if (*second) CGContextRelease(*second);
  *first = *second = nullptr;
  return false;
}

bool writeMPOImage(ODBContextManager* context, ODDocumentData* document, SInt64, SInt64, SInt64,
                   const std::string& fileName, const FSRef* folder, ODUserDefaultsStore*, int messageMode,
                   ProgressReporter*, T_SavePrefsRecS* savePrefs, FSRef* outFile) {
  CGContextRef views[2] = {nullptr, nullptr};
  if (!createMPOViewContexts(document, &views[0], &views[1])) return false;
  const int quality = savePrefs && savePrefs->JPEGQualitaet > 0 ? int(savePrefs->JPEGQualitaet) : 80;
  std::vector<UInt8> streams[2];
  bool written = true;
  for (int i = 0; i < 2 && written; ++i) {
    const std::optional<std::string> path = makeUniqueAppTempURL(false, "stereo", ".jpg");
    written = path && writeViewJPEG(views[i], *path, quality) && readFileBytes(*path, &streams[i]);
    if (path) std::remove(path->c_str());
  }
  CGContextRelease(views[0]);
  CGContextRelease(views[1]);
  std::vector<UInt8> joined;
  if (!written || !joinJPEGsIntoMPOStandIn(streams[0], streams[1], &joined)) return false;
  FSIORefNum fork = 0;
  FSRef target{};
  if (!createAndOpenSaveFile(context, fileName, kApplicationCreator, FOUR_CHAR_CODE(".MPO"), &fork, false, folder,
                             messageMode, &target))
    return false;
  const bool ok = writeForkBytesReportingError(context, fork, UInt32(joined.size()), joined.data(), messageMode);
  if (!ok) {
    FSAbandonFork(fork);
    return false;
  }
  closeFork(fork);
  if (outFile) *outFile = target;
  return true;
}

std::string rightStereoPathFor(const std::string& leftPath) {
  const std::size_t n = leftPath.size();
  if (n < 5 || getUpperCaseExtension(leftPath) != "JPG" || leftPath[n - 5] != 'L') return {};
  std::string right = leftPath;
  right[n - 5] = 'R';
  return right;
}

OSErr combineStereoPairToMPO(ODBContextManager* context, FSRef file, FSRef destinationFolder) {
  const std::string left = POSIXPathOfFSRef(&file);
  const std::string right = rightStereoPathFor(left);
  std::vector<UInt8> leftBytes, rightBytes, joined;
  if (right.empty() || !readFileBytes(right, &rightBytes) || !readFileBytes(left, &leftBytes) ||
      !joinJPEGsIntoMPOStandIn(leftBytes, rightBytes, &joined))
    return noErr;
  const std::string name = getNameStringOfFSRef(&file);
  const std::string mpoName = name.substr(0, name.size() - 5) + ".mpo";
  FSIORefNum fork = 0;
  if (createAndOpenSaveFile(context, mpoName, kApplicationCreator, FOUR_CHAR_CODE(".MPO"), &fork, false,
                            &destinationFolder, 1)) {
    if (writeForkBytesReportingError(context, fork, UInt32(joined.size()), joined.data(), 1))
      closeFork(fork);
    else
      FSAbandonFork(fork);
  }
  return noErr;
}

}  // namespace od
