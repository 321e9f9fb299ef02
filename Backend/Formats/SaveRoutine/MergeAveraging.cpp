/*
 * Averages a list of image files pixel by pixel and saves the result as one new document. Each
 * file is opened in turn and its samples are added to a single block of 64-bit sums, four to a
 * pixel, on a 16-bit scale that 8-bit and 16-bit pictures share. The first picture that opens
 * fixes the size, and files that do not open or do not fit are passed over. After the loop the
 * sums are divided by the number of pictures added, written into a fresh context, and that
 * document goes through finishing and the normal save.
 */
#include "Backend/Formats/SaveRoutine/MergeAveraging.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "Backend/Formats/Open/LoadDocument.h"
#include "Backend/Formats/Pipeline/PostLoadFinishing.h"
#include "Backend/Shared/ImageOps/ColourDepth.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/MemoryAlerts.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {

namespace {

constexpr SInt32 kAutomaticFormatIndex = 1;
// Used for opening the source files only; finishing and saving the result take the caller's report
// mode instead.
constexpr SInt32 kSilentReportMode = 2;

/// The sums keep the colour components first and the alpha or filler last, whatever the
/// layout: 32-bit pixels hold it first and 64-bit pixels last, so slot m of a pixel goes
/// to sum (m + shift) & 3. Without this a mixed group would average one image's filler
/// with another's red.
unsigned slotShift(CGContextRef image) {
  const CGImageAlphaInfo info = CGBitmapContextGetAlphaInfo(image);
  const bool first = info == kCGImageAlphaFirst || info == kCGImageAlphaPremultipliedFirst ||
                     info == kCGImageAlphaNoneSkipFirst;
  return first ? 3 : 0;
}

// Rows of the image are reached through rowBytes, which may include padding, while the sums are
// packed at width * 4 to a row. An 8-bit sample is shifted up by 8 (200 becomes 51200) so that it
// weighs the same as a 16-bit one. A gray sample goes into all four sums, which is why the slot
// shift plays no part there.
template <typename Sample>
void addRows(const UInt8* base, std::size_t rowBytes, bool gray, unsigned shift, std::uint64_t* sums,
             std::size_t width, std::size_t height) {
  constexpr unsigned kScale = sizeof(Sample) == 1 ? 8 : 0;
  for (std::size_t y = 0; y < height; ++y) {
    const auto* p = reinterpret_cast<const Sample*>(base + y * rowBytes);
    std::uint64_t* s = sums + y * width * 4;
    if (gray) {
      for (std::size_t x = 0; x < width; ++x, s += 4)
        for (unsigned k = 0; k < 4; ++k) s[k] += std::uint64_t(p[x]) << kScale;
    } else {
      for (std::size_t x = 0; x < width; ++x, s += 4, p += 4)
        for (unsigned m = 0; m < 4; ++m) s[(m + shift) & 3] += std::uint64_t(p[m]) << kScale;
    }
  }
}

/// Adds every pixel of the image to its four sums on the 16-bit scale; false for a
/// layout that is neither one nor four components of 8 or 16 bits.
bool addImageToSums(CGContextRef image, std::uint64_t* sums, std::size_t width, std::size_t height) {
  const std::size_t bpc = CGBitmapContextGetBitsPerComponent(image);
  const std::size_t bpp = CGBitmapContextGetBitsPerPixel(image);
  const auto* base = static_cast<const UInt8*>(CGBitmapContextGetData(image));
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(image);
  // The layout is checked before any sum is touched, so a refused image leaves the sums as they
  // were and the caller can leave it out of the count.
  if (!base || (bpc != 8 && bpc != 16) || (bpp != bpc && bpp != 4 * bpc)) return false;
  const bool gray = bpp == bpc;
  if (bpc == 8)
    addRows<UInt8>(base, rowBytes, gray, slotShift(image), sums, width, height);
  else
    addRows<UInt16>(base, rowBytes, gray, slotShift(image), sums, width, height);
  return true;
}

/// Writes sum / count (at most 65535) into every component slot of the 32- or 64-bit
/// context, shifted down to 8 bits for an 8-bit context.
void writeAverage(CGContextRef image, const std::uint64_t* sums, std::uint64_t count, std::size_t width,
                  std::size_t height) {
  const bool deep = CGBitmapContextGetBitsPerComponent(image) == 16;
  const unsigned shift = slotShift(image);
  auto* base = static_cast<UInt8*>(CGBitmapContextGetData(image));
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(image);
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint64_t* s = sums + y * width * 4;
    UInt8* row = base + y * rowBytes;
    for (std::size_t x = 0; x < width; ++x, s += 4)
      for (unsigned m = 0; m < 4; ++m) {
        // The caller must pass a count above zero. The division drops the remainder: 8-bit samples
        // 10 and 13 sum to 2560 + 3328 = 5888, half of that is 2944, and the shift by 8 gives 11.
        const std::uint64_t a = std::min<std::uint64_t>(s[(m + shift) & 3] / count, 65535);
        if (deep)
          reinterpret_cast<UInt16*>(row)[x * 4 + m] = UInt16(a);
        else
          row[x * 4 + m] = UInt8(a >> 8);
      }
  }
}

}  // namespace

void disposeFileRefList(FileRefList* list, SInt32* count) {
  // Swapping with an empty temporary releases the vector's storage, which clear() need not do.
  // Either pointer may be null.
  if (list) FileRefList().swap(*list);
  if (count) *count = -1;
}

// Four sums of 8 bytes make 32 bytes for each pixel, so 100 x 50 needs 160000. An empty size, or
// one whose product would overflow, gives the largest 64-bit value instead of a small wrapped
// number that would pass for a real size. Both limits are tested by division before the
// multiplication they guard.
std::uint64_t averageSumsByteCount(SInt64 width, SInt64 height) {
  constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();
  if (width <= 0 || height <= 0) return kNone;
  if (std::uint64_t(width) > kNone / std::uint64_t(height)) return kNone;
  const std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height);
  if (pixels > kNone / 32) return kNone;
  return pixels * 32;
}

// A count above zero limits the pictures actually added, not the files tried; zero or less means
// no limit. Nothing is saved when no picture could be added.
void averageImageFiles(ODBContextManager* context, const FileRefList& fileList, SInt32 count, FSRef destination,
                       SInt64 formatIndex, const AverageSaveArguments& save) {
  if (fileList.empty()) return;
  Handle sums = nullptr;
  std::size_t width = 0, height = 0;
  std::uint64_t added = 0;
  int deepest = 8;
  for (const FSRef& file : fileList) {
    // Declared inside the loop so that this reference to a picture is dropped before the next file
    // is opened.
    std::shared_ptr<ODDocumentData> document;
    if (!openDocumentFromFile(context, kAutomaticFormatIndex, &document, true, false, file, kSilentReportMode,
                              nullptr, false, 0, 0, nullptr, nullptr, 0) ||
        !document)
      continue;
    T_BildRecS* r = document->bildPtr();
    CGContextRef image = getCurrentImageContext(document.get());
    if (!image) continue;
    // Shallower pictures are brought to four components first, at 16 bits each if the context
    // already has 16-bit components, so no depth is lost. The context is fetched again because the
    // conversion may have replaced it.
    if (r->BitsProPixel < 32) {
      const bool sixteen = CGBitmapContextGetBitsPerComponent(image) == 16;
      convertCurrentImageDepth(context, document.get(), sixteen ? 64 : 32, false, false, 0);
      image = getCurrentImageContext(document.get());
      if (!image) continue;
    }
    const std::size_t w = CGBitmapContextGetWidth(image), h = CGBitmapContextGetHeight(image);
    if (!sums) {
      const std::uint64_t bytes = averageSumsByteCount(SInt64(w), SInt64(h));
      // A size past the allocation limit is refused there with the memory alert.
      if (!allocateHandleWithAlert(context, &sums, bytes, 0, kAlertKindBatch)) break;
      width = w;
      height = h;
    }
    if (w != width || h != height) continue;
    // A handle's block may move unless it is locked, so the pointer taken from it is used only
    // between HLock and HUnlock.
    HLock(sums);
    const bool ok = addImageToSums(image, reinterpret_cast<std::uint64_t*>(*sums), width, height);
    HUnlock(sums);
    if (!ok) continue;
    // Only pictures that were added count here: one 16-bit picture among 8-bit ones is enough to
    // make the result 64 bits a pixel.
    deepest = std::max<int>(deepest, int(CGBitmapContextGetBitsPerComponent(image)));
    ++added;
    if (count > 0 && added >= std::uint64_t(count)) break;
  }

  if (added > 0) {
    std::shared_ptr<ODDocumentData> result = ODDocumentData::create(context);
    // Size and depth have to be set before createContextLikeDocument, which takes the document as
    // its model for the new context.
    setImageDimensions(result.get(), SInt64(width), SInt64(height));
    T_BildRecS* r = result->bildPtr();
    r->BitsProPixel = deepest == 16 ? 64 : 32;
    setDocFileURL(result.get(), "");
    r->SpecGueltig = 0;
    CGPtr<CGContext> image(createContextLikeDocument(result.get(), width, height, false));
    if (image && CGBitmapContextGetData(image.get())) {
      HLock(sums);
      writeAverage(image.get(), reinterpret_cast<const std::uint64_t*>(*sums), added, width, height);
      HUnlock(sums);
      setCurrentImageContext(result.get(), image.get());
      if (finishLoadedDocument(context, result.get(), 0, false, save.reportMode, false) &&
          setDocumentFormatCode(result.get(), SInt32(formatIndex))) {
        // Receives the saved file's reference when the caller supplied no place for it.
        FSRef written{};
        saveImageDocument(context, result.get(), save.fileName, save.resultFile ? save.resultFile : &written,
                          save.uniName, save.uniNameValid, destination, save.saveAs, save.unattended,
                          save.onlySelection, save.saveCopy, save.reportMode, save.allowSegments, save.savePrefs,
                          save.formatOptions);
      }
    }
  }
  if (sums) DisposeHandle(sums);
}

void mergeFilesByAveraging(ODBContextManager* context, const std::vector<BatchFileEntry>& files, SInt32 count,
                           FSRef destination, SInt64 formatIndex, const AverageSaveArguments& save) {
  FileRefList list;
  // Here the count cuts the list itself, so skipped files use it up: with a count of 5 and 8
  // entries, only the first 5 are tried, and if 2 of them do not open, 3 are averaged.
  const std::size_t n = count > 0 ? std::min(files.size(), std::size_t(count)) : files.size();
  for (std::size_t i = 0; i < n; ++i) {
    FSRef ref{};
    // An entry that no longer resolves stays in the list; the open then skips it.
    makeFSRefFromDirIDAndName(files[i].volume, files[i].parentDirID, files[i].name, &ref);
    list.push_back(ref);
  }
  SInt32 listCount = SInt32(list.size());
  averageImageFiles(context, list, count, destination, formatIndex, save);
  disposeFileRefList(&list, &listCount);
}

// Keeps the low 32 bits and reads them as signed: 4294967301 (2^32 + 5) becomes 5, and -1 stays
// -1.
int mapFormatIndex(SInt64 index) { return int(SInt32(UInt32(std::uint64_t(index)))); }

int mapShortFormatIndex(int index) { return index; }

}  // namespace od
