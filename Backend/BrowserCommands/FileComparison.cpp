/*
 * Turns picture files into fixed-size data that can be compared to find duplicates.
 * beginFilesComparing sets up one shared run with its drawing contexts and buffer,
 * getCompareDataOfFile then draws one file at a time into them, and endFilesComparing frees them.
 * The preferences choose between a small fingerprint (colour histogram plus layout) and a full
 * pixel copy, in colour or grey. XMPActive is held at 0 during a run and put back at its end.
 */
#include "Backend/BrowserCommands/FileComparison.h"

#include <memory>
#include <vector>

#include "Backend/Formats/Metadata/ComparisonSignatures.h"
#include "Backend/Formats/Open/LoadDocument.h"
#include "Backend/Shared/Document/DocumentProperties.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/LongRectangleS.h"
#include "Backend/Utils/ODQContexts.h"
#include "Platform/CarbonCore/MacErrors.h"

namespace od {
namespace {

struct CompareRun {
  CGContextRef colour = nullptr;
  CGContextRef grey = nullptr;
  std::vector<UInt8> buffer;
  SInt64 savedXMPActive = 0;
  bool active = false;

  // Does not restore XMPActive, so endFilesComparing must do that first. The swap gives the
  // buffer's memory back, where clear() would keep its capacity.
  void release() {
    if (colour) CGContextRelease(colour);
    if (grey) CGContextRelease(grey);
    colour = grey = nullptr;
    std::vector<UInt8>().swap(buffer);
    active = false;
  }
};

// One run for the whole process: two comparisons cannot overlap, as they would draw into the same
// contexts.
CompareRun& compareRun() {
  static CompareRun run;
  return run;
}

void fillWhite(CGContextRef c) {
  CGContextSetRGBFillColor(c, 1, 1, 1, 1);
  CGContextFillRect(c, CGRectMake(0, 0, CGFloat(CGBitmapContextGetWidth(c)), CGFloat(CGBitmapContextGetHeight(c))));
}

/// The grey context's pixels as the colour context's (every channel the grey value).
void copyGreyIntoColour(CGContextRef grey, CGContextRef colour) {
  const auto* g = static_cast<const UInt8*>(CGBitmapContextGetData(grey));
  auto* c = static_cast<UInt8*>(CGBitmapContextGetData(colour));
  if (!g || !c) return;
  const std::size_t gRow = CGBitmapContextGetBytesPerRow(grey), cRow = CGBitmapContextGetBytesPerRow(colour);
  for (std::size_t y = 0; y < kCompareSide; ++y) {
    const UInt8* gp = g + y * gRow;
    UInt8* cp = c + y * cRow;
    // The fourth, unused byte is set too. Rows are stepped by each context's own stride, which may
    // include padding.
    for (std::size_t x = 0; x < kCompareSide; ++x, cp += 4) cp[0] = cp[1] = cp[2] = cp[3] = gp[x];
  }
}

}  // namespace

OSErr beginFilesComparing(ODBContextManager* context) {
  CompareRun& run = compareRun();
  run.release();
  T_ParameterRec* p = context ? context->paramPtr() : nullptr;
  run.colour = ODQCreateRGBBitmapContext(kCompareSide, kCompareSide, 8, kCGImageAlphaNoneSkipFirst);
  run.grey = ODQCreateGrayBitmapContext(kCompareSide, kCompareSide, 8);
  std::size_t size = kFingerprintBytes;
  // One byte per pixel for grey, four for colour. getCompareDataOfFile reads these two preferences
  // again, so they must not change during a run.
  if (p && p->duplicateUseMoreMemory) size = p->compareGrayscale ? kGreyCopyBytes : 4 * kGreyCopyBytes;
  bool allocated = run.colour && run.grey;
  if (allocated) {
    try {
      run.buffer.assign(size, 0);
    } catch (const std::bad_alloc&) {
      allocated = false;
    }
  }
  // Without every buffer a run cannot compare anything: it does not start.
  if (!allocated) {
    run.release();
    reportFileError(context, memFullErr, "", 0);
    return memFullErr;
  }
  if (p) {
    // Done only after every allocation succeeded, so a failed start leaves the setting as it was.
    // End a run before beginning another, since the value is saved anew each time.
    run.savedXMPActive = p->XMPActive;
    p->XMPActive = 0;
  }
  run.active = true;
  return noErr;
}

void endFilesComparing(ODBContextManager* context) {
  CompareRun& run = compareRun();
  T_ParameterRec* p = context ? context->paramPtr() : nullptr;
  // Without an active run the saved value is not this run's, so a failed start or a second call
  // leaves the setting alone.
  if (run.active && p) p->XMPActive = run.savedXMPActive;
  run.release();
}

// Returns the number of bytes to compare, or 0 when there are none. The early returns leave the
// outputs unset, so check the count first. The buffer and context belong to the run: the next file
// overwrites them and the end of the run frees them.
std::size_t getCompareDataOfFile(ODBContextManager* context, const UInt8** buffer, CGContextRef* colourContext,
                                 bool* hasAlpha, FSRef file) {
  CompareRun& run = compareRun();
  if (!run.active) return 0;
  std::shared_ptr<ODDocumentData> document;
  if (!openDocumentFromFile(context, 1, &document, true, false, file, 4, nullptr, true, SInt32(kCompareSide),
                            SInt32(kCompareSide), nullptr, nullptr, 0) ||
      !document)
    return 0;
  CGContextRef image = getCurrentImageContext(document.get());
  if (!image) return 0;
  const SInt32 w = SInt32(CGBitmapContextGetWidth(image)), h = SInt32(CGBitmapContextGetHeight(image));
  if (w <= 0 || h <= 0) return 0;
  T_ParameterRec* p = context ? context->paramPtr() : nullptr;
  const bool moreMemory = p && p->duplicateUseMoreMemory, grey = p && p->compareGrayscale;
  const LongRectangleS source{0, 0, w, h};
  LongRectangleS target{0, 0, SInt32(kCompareSide), SInt32(kCompareSide)};
  if (moreMemory) {
    // Fitted into the square, a small picture enlarged too: a half-size copy of a
    // photo under 400 pixels must cover the same cells as the photo.
    const SInt64 side = SInt64(kCompareSide);
    // With a side of 100, for example, a 300 x 200 picture becomes 100 x 66 with its top at 17.
    // The 64-bit product cannot overflow, and the minimum of 1 keeps a very thin picture from
    // vanishing.
    const SInt32 fw = w >= h ? SInt32(side) : SInt32(std::max<SInt64>(1, SInt64(w) * side / h));
    const SInt32 fh = w >= h ? SInt32(std::max<SInt64>(1, SInt64(h) * side / w)) : SInt32(side);
    const SInt32 left = SInt32((side - fw) / 2), top = SInt32((side - fh) / 2);
    target = LongRectangleS{left, top, left + fw, top + fh};
  }
  CGContextRef drawn = grey ? run.grey : run.colour;
  // The contexts are reused, so without this the margins of a fitted picture would still show the
  // previous file.
  fillWhite(drawn);
  ODQCopyContextLongRect(image, drawn, source, target, nullptr);
  // The signatures and the caller's context both use the colour context, so it has to hold the
  // picture in grey mode as well.
  if (grey) copyGreyIntoColour(run.grey, run.colour);
  std::size_t count = 0;
  if (moreMemory) {
    if (grey) {
      const auto* g = static_cast<const UInt8*>(CGBitmapContextGetData(run.grey));
      const std::size_t row = CGBitmapContextGetBytesPerRow(run.grey);
      // Packs the rows without padding, so equal pictures give equal bytes whatever the context's
      // stride.
      for (std::size_t y = 0; g && y < kCompareSide; ++y)
        std::copy(g + y * row, g + y * row + kCompareSide, run.buffer.data() + y * kCompareSide);
      count = g ? kGreyCopyBytes : 0;
    } else {
      count = run.buffer.size();
      samplePixelSignature(run.colour, run.buffer.data(), &count);
    }
  } else {
    // All or nothing: the layout signature goes right behind the histogram, and if either one
    // fails the count is 0.
    count = buildColorHistogramSignature(run.colour, run.buffer.data()) > 0 &&
                    buildLayoutSignature(run.colour, run.buffer.data() + kColorHistogramSignatureBytes) ==
                        kLayoutSignatureBytes
                ? kFingerprintBytes
                : 0;
  }
  if (buffer) *buffer = run.buffer.data();
  if (colourContext) *colourContext = run.colour;
  if (hasAlpha) *hasAlpha = hasDocAlphaContext(document.get());
  return count;
}

}  // namespace od
