#include "Backend/Formats/JPEGFiles/JPEGReader.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "Backend/Formats/Intake/FormatDetection.h"
#include "Backend/Formats/JPEG/JPEGLibraryLayer.h"
#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Formats/JPEGFiles/JPEGSegmentRewrite.h"
#include "Backend/Formats/JPEGFiles/JPEGSegments.h"
#include "Backend/Formats/Metadata/EXIFRecord.h"
#include "Backend/Formats/Metadata/EXIFServices.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/ODGWorld.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Backend/Utils/PreferenceHooks.h"
#include "Backend/Utils/WorkerPool.h"
#include "Platform/CarbonCore/HugePages.h"
#include "Platform/CarbonCore/PathKinds.h"

namespace od {

namespace {

// The bytes of a stream's entropy-coded data, the scans without their headers: what a
// picture's size is weighed against. Comments, APPn segments and tables buy nothing.
SInt64 jpegEntropyCodedBytes(const UInt8* b, SInt64 n) {
  const std::size_t size = std::size_t(n);
  std::size_t at = 2;
  SInt64 coded = 0;
  while (at + 2 <= size) {
    if (b[at] != 0xFF) break;
    const UInt8 marker = b[at + 1];
    if (marker == 0xFF) {
      ++at;
      continue;
    }
    if (marker == 0xD9) break;
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    std::size_t payload = 0;
    if (!readJPEGSegmentBounds(b, size, at, &payload, &at)) break;
    if (marker != 0xDA) continue;
    // The scan's data runs to the first marker that is neither a stuffed byte nor a restart
    // (the next FF is looked for by memchr: a camera picture's scan is megabytes long).
    const std::size_t start = at;
    while (at < size) {
      const void* mark = std::memchr(b + at, 0xFF, size - at);
      if (!mark) {
        at = size;
        break;
      }
      at = std::size_t(static_cast<const UInt8*>(mark) - b);
      if (at + 1 < size) {
        const UInt8 next = b[at + 1];
        if (next != 0x00 && next != 0xFF && (next < 0xD0 || next > 0xD7)) break;
      }
      ++at;
    }
    coded += SInt64(at - start);
  }
  return coded;
}

constexpr SInt32 kStartSearchWindow = 200;

bool beginsWithStartMarker(const UInt8* bytes, SInt64 length) {
  return length >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

/// The offset of the first FF D8 FF within the first 200 bytes, or 0.
SInt32 findStartMarker(const UInt8* bytes, SInt32 length) {
  for (SInt32 j = 0; j < kStartSearchWindow && j + 4 < length; ++j)
    if (beginsWithStartMarker(bytes + j, length - j)) return j;
  return 0;
}

/// The scale the decoder may use for a preview of at least target × target size.
int previewScale(SInt64 width, SInt64 height, SInt32 targetWidth, SInt32 targetHeight) {
  for (int m : {8, 4, 2})
    if (width / m >= targetWidth && height / m >= targetHeight) return m;
  return 1;
}

/// The layout of the record's image context, as createBitmapContextForDepth gives it.
bool imageContextKind(const T_BildRecS* rec, ODQBitmapKind* kind) {
  const bool grey = rec->BitsProPixel == 8;
  return rec->Breite > 0 && rec->Hoehe > 0 &&
         ODQGetBitmapKindForColorModel(std::size_t(rec->BitsProPixel), grey ? kODQModelGray : kODQModelRGB, false, kind);
}

extern "C" void freeDecodedRows(void*, void* data) { std::free(data); }

// ---- the early decode of a launch's file ----------------------------------------------

/// Largest file decoded early: its bytes are held once more until the open reads them.
constexpr std::uintmax_t kEarlyDecodeMaxFileBytes = std::uintmax_t(512) << 20;

/// The one early decode. The thread fills it under the lock in two steps (the file's
/// bytes and picture, then the decoded rows), and the open takes the rows from it.
struct EarlyDecode {
  std::mutex mutex;
  std::condition_variable changed;
  std::thread thread;
  bool begun = false;     // begun and not yet ended
  bool prepared = false;  // the bytes were read and weighed (usable or not)
  bool usable = false;    // a JPEG whose picture fits its data: it is being decoded
  bool done = false;      // the decode ended (or never started)
  bool taken = false;     // an open took the rows, or found them unusable
  std::vector<UInt8> bytes;
  std::size_t bytesPerRow = 0, height = 0;
  JPEGGrowingRows rows;
  int result = 0, horizontal = 0, vertical = 0, quality = 0;
};

EarlyDecode& earlyDecode() {
  // Never destroyed: endEarlyJPEGDecode has joined the thread before the program ends.
  static EarlyDecode* const shared = new EarlyDecode;
  return *shared;
}

/// The whole file at path when it begins as the open decodes a JPEG early (its start
/// marker first), or nothing: a file of another kind, or one that cannot be read or is
/// larger than the bound, is not read beyond its first bytes.
std::vector<UInt8> readWholeFileForEarlyDecode(const std::string& path) {
  std::vector<UInt8> bytes;
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || size < 4 || size > kEarlyDecodeMaxFileBytes) return bytes;
  std::FILE* file = openUserFileStream(path.c_str(), "rb");
  if (!file) return bytes;
  UInt8 head[3] = {0, 0, 0};
  if (std::fread(head, 1, sizeof head, file) == sizeof head && beginsWithStartMarker(head, sizeof head)) {
    bytes.resize(std::size_t(size));
    std::memcpy(bytes.data(), head, sizeof head);
    const std::size_t got = std::fread(bytes.data() + sizeof head, 1, bytes.size() - sizeof head, file);
    if (got != bytes.size() - sizeof head) bytes.clear();
  }
  std::fclose(file);
  return bytes;
}

void runEarlyDecode(const std::string& path) {
  // The workers the first drawing bands over start now, not when it needs them.
  startPoolWorkers();
  EarlyDecode& e = earlyDecode();
  std::vector<UInt8> bytes = readWholeFileForEarlyDecode(path);
  // Only a stream that starts at the file's start, as the open decodes it unrepaired, and
  // only a picture its entropy-coded data can pay for, as the open weighs it.
  int width = 0, height = 0, components = 0;
  bool usable = beginsWithStartMarker(bytes.data(), SInt64(bytes.size())) &&
                readJPEGStreamHeader(bytes.data(), bytes.size(), &width, &height, &components, nullptr) == 1 &&
                width > 0 && height > 0;
  const SInt64 bits = components == 1 ? 8 : 32;
  if (usable) {
    const SInt64 coded = jpegEntropyCodedBytes(bytes.data(), SInt64(bytes.size()));
    usable = layerFitsDataBudget(width, height, bits, coded);
  }
  JPEGGrowingRows rows;
  rows.bytesPerRow = std::size_t(width) * std::size_t(bits / 8);
  rows.limit = std::size_t(height);
  // Bytes no decode will read are given back at once.
  if (!usable) std::vector<UInt8>().swap(bytes);
  {
    std::lock_guard lock(e.mutex);
    e.bytes = std::move(bytes);
    e.bytesPerRow = rows.bytesPerRow;
    e.height = std::size_t(height);
    e.usable = usable;
    e.prepared = true;
    e.done = !usable;
  }
  e.changed.notify_all();
  if (!usable) return;
  // The bytes stay where they are until the thread ends: an open only reads them.
  int horizontal = 0, vertical = 0, quality = 0, result = 0;
  // A fresh page costs the decoder a fault each (a third of its time for a camera
  // picture): with the rows taken whole before it starts, a worker maps their pages
  // ahead of it meanwhile.
  const bool whole = reserveJPEGGrowingRows(&rows, rows.limit, e.bytes.size());
  UInt8* const rowsData = rows.data;
  const std::size_t rowsBytes = rows.capacity * rows.bytesPerRow;
  std::atomic<bool> decoded{false};
  forPoolTasks(whole ? 2 : 1, [&](std::size_t task) {
    if (task == 1) {
      mapBufferPagesAhead(rowsData, rowsBytes, decoded);
      return;
    }
    result = decodeJPEGStreamToGrowingRows(e.bytes.data(), e.bytes.size(), &rows, 1, 0, &horizontal, &vertical, 1,
                                           &quality);
    decoded.store(true, std::memory_order_relaxed);
  });
  {
    std::lock_guard lock(e.mutex);
    e.rows = rows;
    e.result = result;
    e.horizontal = horizontal;
    e.vertical = vertical;
    e.quality = quality;
    e.done = true;
  }
  e.changed.notify_all();
}

/// The early decode's rows when it decoded exactly these bytes in full into rows of the
/// given width in bytes, and the open's limit holds all of them: the same rows, warnings
/// and outputs the open's own decode would give. False otherwise (the open decodes).
bool takeEarlyDecode(const UInt8* bytes, std::size_t length, int scale, JPEGGrowingRows* rows, int* horizontal,
                     int* vertical, int* quality, int* result) {
  EarlyDecode& e = earlyDecode();
  std::unique_lock lock(e.mutex);
  if (!e.begun || e.taken || scale != 1) return false;
  e.changed.wait(lock, [&] { return e.prepared; });
  if (!e.usable || e.bytes.size() != length || e.bytesPerRow != rows->bytesPerRow || rows->limit < e.height ||
      std::memcmp(e.bytes.data(), bytes, length) != 0)
    return false;
  e.changed.wait(lock, [&] { return e.done; });
  e.taken = true;
  // The decode has ended and the open holds the same bytes: the early copy goes.
  std::vector<UInt8>().swap(e.bytes);
  // A decode that failed or was refused (short of memory then, perhaps) is the open's to repeat.
  if (e.result <= 0 || e.rows.refused || !e.rows.data) {
    std::free(e.rows.data);
    e.rows = JPEGGrowingRows{};
    return false;
  }
  rows->data = e.rows.data;
  rows->capacity = e.rows.capacity;
  rows->rows = e.rows.rows;
  rows->dataEnded = e.rows.dataEnded;
  rows->endMarkerMissing = e.rows.endMarkerMissing;
  std::memcpy(rows->corruptData, e.rows.corruptData, sizeof rows->corruptData);
  rows->refused = false;
  e.rows = JPEGGrowingRows{};
  *horizontal = e.horizontal;
  *vertical = e.vertical;
  if (quality) *quality = e.quality;
  *result = e.result;
  return true;
}

struct Decoded {
  int result = 0;
  bool refused = false;    // the picture is larger than its data or the memory allows
  bool dataEnded = false;  // a scan ended before the picture: the rows that arrived
  bool endMarkerMissing = false;  // every scan whole, the end marker not there
  std::string corruptData;  // the library's warning that the coded data is corrupt
};

/// Decodes the stream at the scale into rows that grow as they arrive, held to the
/// budget of the entropy-coded bytes, and makes them the current layer's image context,
/// as tall as the rows that arrived. A new bitmap's memory is the clear colour.
Decoded decodeIntoLayer(ODDocumentData* document, const UInt8* bytes, SInt64 length, int scale, SInt64 codedBytes,
                        int* quality) {
  T_BildRecS* rec = document->bildPtr();
  Decoded out;
  ODQBitmapKind kind{};
  if (!imageContextKind(rec, &kind)) return out;
  const SInt64 layerRowBytes = computeODGWorldRowBytes(rec->Breite, layerBitsForWorld(rec->BitsProPixel));
  JPEGGrowingRows rows;
  rows.bytesPerRow = std::size_t(rec->Breite) * kind.bitsPerPixel / 8;
  rows.limit = layerRowBytes > 0 ? std::size_t(decodeBudgetForData(codedBytes) / layerRowBytes) : 0;
  int h = 0, v = 0;
  if (!takeEarlyDecode(bytes, std::size_t(length), scale, &rows, &h, &v, quality, &out.result))
    out.result = decodeJPEGStreamToGrowingRows(bytes, std::size_t(length), &rows, scale, 0, &h, &v, 1, quality);
  rec->h_rate = h;
  rec->v_rate = v;
  out.refused = rows.refused;
  out.dataEnded = rows.dataEnded;
  out.endMarkerMissing = rows.endMarkerMissing;
  out.corruptData = rows.corruptData;
  CGContextRef context = nullptr;
  if (out.result > 0 && rows.rows > 0) {
    CGColorSpaceRef space =
        CGColorSpaceCreateWithName(rec->BitsProPixel == 8 ? kCGColorSpaceGenericGray : kCGColorSpaceGenericRGB);
    // Spare rows the decoder did not reach are given back first.
    if (rows.rows < rows.capacity)
      if (void* cut = std::realloc(rows.data, rows.rows * rows.bytesPerRow)) rows.data = static_cast<UInt8*>(cut);
    context = CGBitmapContextCreateWithData(rows.data, std::size_t(rec->Breite), rows.rows, kind.bitsPerComponent,
                                            rows.bytesPerRow, space, kind.info, freeDecodedRows, nullptr);
    CGColorSpaceRelease(space);
  }
  if (!context) {
    std::free(rows.data);
    if (out.result > 0) out.result = 0;
    return out;
  }
  if (SInt64(rows.rows) < rec->Hoehe) setImageDimensions(document, rec->Breite, SInt64(rows.rows));
  setCurrentImageContext(document, context);
  CGContextRelease(context);
  return out;
}

void setPascalText(Str255 target, const std::string& text) {
  const std::size_t n = std::min<std::size_t>(text.size(), 255);
  target[0] = UInt8(n);
  std::memcpy(target + 1, text.data(), n);
}

/// "JPEG", or the quality text filled with "JPEG" and the quality; " (progressive)"
/// follows for progressive frames.
std::string formatDescription(int quality, bool progressive) {
  std::string text = "JPEG";
  if (quality >= 1) {
    const std::string pattern = localizedText("%@ (quality approx. %ld%%)");
    text.clear();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
      if (pattern.compare(i, 2, "%@") == 0) {
        text += "JPEG";
        ++i;
      } else if (pattern.compare(i, 3, "%ld") == 0) {
        text += std::to_string(quality);
        i += 2;
      } else if (pattern.compare(i, 2, "%%") == 0) {
        text += '%';
        ++i;
      } else {
        text += pattern[i];
      }
    }
  }
  if (progressive) text += localizedText(" (progressive)");
  return text;
}

void takeEXIFResolution(ODBContextManager* context, T_BildRecS* rec) {
  ODUserDefaultsBridge* bridge = context ? context->userDefaults() : nullptr;
  if (!bridge || !bridge->integerForKey("EXIFResolutionOverwriteJPEGResolution") || !rec->EXIFDataPtr) return;
  SInt64 numerator = 0, denominator = 0;
  if (getEXIFEntryRational(rec->EXIFDataPtr, 0, 282, &numerator, &denominator) && numerator > 0 && denominator > 0)
    rec->Xdpi = double(numerator) / double(denominator);
  if (getEXIFEntryRational(rec->EXIFDataPtr, 0, 283, &numerator, &denominator) && numerator > 0 && denominator > 0)
    rec->Ydpi = double(numerator) / double(denominator);
}

}  // namespace

void beginEarlyJPEGDecode(const std::string& path) {
  EarlyDecode& e = earlyDecode();
  std::lock_guard lock(e.mutex);
  if (e.begun) return;
  e.prepared = e.usable = e.done = e.taken = false;
  e.begun = true;
  try {
    e.thread = std::thread(runEarlyDecode, path);
  } catch (const std::system_error&) {
    e.begun = false;  // no thread: the open decodes as always
  }
}

void endEarlyJPEGDecode() {
  EarlyDecode& e = earlyDecode();
  std::thread thread;
  {
    std::lock_guard lock(e.mutex);
    if (!e.begun) return;
    thread = std::move(e.thread);
  }
  if (thread.joinable()) thread.join();
  std::lock_guard lock(e.mutex);
  std::free(e.rows.data);
  e.rows = JPEGGrowingRows{};
  std::vector<UInt8>().swap(e.bytes);
  e.begun = false;
}

bool earlyJPEGDecodeWasTaken() {
  EarlyDecode& e = earlyDecode();
  std::lock_guard lock(e.mutex);
  return e.begun && e.taken && e.result > 0;
}

namespace {

bool readJPEGImageNamed(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt32 length,
                        const FSRef* fileRef, const std::string& name, OSType fileType, bool takeTextBlocks,
                        SInt32 startOffset, SInt16 messageMode, bool reducedDecoding, SInt32 targetWidth,
                        SInt32 targetHeight);

}  // namespace

bool readJPEGImage(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt32 length,
                   const FSRef* fileRef, OSType fileType, SInt32 /*reserved1*/, bool takeTextBlocks, SInt32 startOffset,
                   SInt16 messageMode, SInt32 /*reserved2*/, bool reducedDecoding, SInt32 targetWidth,
                   SInt32 targetHeight) {
  return readJPEGImageNamed(context, document, bytes, length, fileRef,
                            fileRef ? getNameStringOfFSRef(fileRef) : std::string(), fileType, takeTextBlocks,
                            startOffset, messageMode, reducedDecoding, targetWidth, targetHeight);
}

bool readEmbeddedJPEGStream(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt32 length,
                            const std::string& shownName, SInt16 messageMode) {
  return readJPEGImageNamed(context, document, bytes, length, nullptr, shownName, FOUR_CHAR_CODE("JPEG"), false, 0,
                            messageMode, false, 0, 0);
}

namespace {

/// Whether the stream's frame is JPEG-LS (SOF55): a coding of its own, which the JPEG
/// library here does not decode.
bool isJPEGLSStream(const UInt8* b, SInt64 n) {
  for (SInt64 at = 2; at + 4 <= n;) {
    if (b[at] != 0xFF) return false;
    const int marker = b[at + 1];
    if (marker == 0xFF) {
      ++at;  // a fill byte
      continue;
    }
    if (marker == 0xF7) return true;
    if (marker == 0xDA || marker == 0xD9 ||
        (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC))
      return false;
    at += 2 + (SInt64(b[at + 2]) << 8 | b[at + 3]);
  }
  return false;
}

bool readJPEGImageNamed(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt32 length,
                        const FSRef* fileRef, const std::string& name, OSType fileType, bool takeTextBlocks,
                        SInt32 startOffset, SInt16 messageMode, bool reducedDecoding, SInt32 targetWidth,
                        SInt32 targetHeight) {
  if (!document || !bytes || length <= 0 || startOffset < 0 || startOffset >= length) return false;
  const std::string extension = getUpperCaseExtension(name);

  // Start repair and search. The caller's bytes may be a read-only mapping: a swapped
  // start marker is repaired in a copy.
  const UInt8* data = bytes;
  std::vector<UInt8> repaired;
  SInt32 offset = startOffset;
  if (startOffset == 0) {
    if (length >= 2 && bytes[0] == 0xD8 && bytes[1] == 0xFF) {
      repaired.assign(bytes, bytes + length);
      repaired[0] = 0xFF;
      repaired[1] = 0xD8;
      data = repaired.data();
    }
    if (fileRef && !beginsWithStartMarker(data, length)) {
      const SInt32 found = findStartMarker(data, length);
      if (found > 0 && extension == "JPG") offset = found;
    }
  }
  if (extension == "SKP") return false;
  // A sound JPEG-LS stream is no damaged JPEG: it is refused by name.
  if (isJPEGLSStream(data + offset, SInt64(length) - offset)) {
    if (context)
      reportMessageByMode(*context, "The file \"" + name + "\" is JPEG-LS, which Ordalith does not read.", messageMode);
    return false;
  }

  T_BildRecS* rec = document->bildPtr();
  const UInt8* stream = data + offset;
  const SInt64 streamLength = SInt64(length) - offset;
  SInt64 components = 0, width = 0, height = 0;
  UInt8 progressive = 0, cmyk = 0;
  if (!parseJPEGMetadataSegments(context, document, stream, SInt32(streamLength), name, &components, &progressive,
                                 &cmyk, document, takeTextBlocks, true, true, messageMode, 0, &width, &height,
                                 fileType))
    return false;
  if (progressive) rec->JPEGWarProgressive = 1;
  if (cmyk) rec->QuellDatenSindCMYK = 1;
  setImageDimensions(document, width, height);

  int scale = 1;
  if (reducedDecoding && targetWidth != 0 && targetHeight != 0)
    scale = previewScale(width, height, targetWidth, targetHeight);
  if (scale > 1) {
    rec->VolleBreite = SInt32(width);
    rec->VolleHoehe = SInt32(height);
    setImageDimensions(document, (width + scale - 1) / scale, (height + scale - 1) / scale);
  }
  if (components == 1) {
    rec->BitsProPixel = 8;
    fillGrayPalette(rec->Palette, 8, true);
  } else {
    rec->BitsProPixel = 32;
  }

  // The picture is weighed against its entropy-coded data, refused before anything of
  // its size is allocated, and made as tall as the rows its scan reached.
  const SInt64 codedBytes = jpegEntropyCodedBytes(stream, streamLength);
  if (!layerFitsDataBudget(rec->Breite, rec->Hoehe, rec->BitsProPixel, codedBytes)) {
    reportPictureSizeRefused(context, name, rec->Breite, rec->Hoehe, messageMode);
    return false;
  }
  startLoadTiming(document);
  int quality = 0;
  Decoded pass = decodeIntoLayer(document, stream, streamLength, scale, codedBytes, &quality);
  if (pass.result == kJPEGLosslessNotScalable) {
    // The stream cannot be decoded at a reduced size: the full size it is.
    setImageDimensions(document, rec->VolleBreite, rec->VolleHoehe);
    pass = layerFitsDataBudget(rec->Breite, rec->Hoehe, rec->BitsProPixel, codedBytes)
                  ? decodeIntoLayer(document, stream, streamLength, 1, codedBytes, &quality)
                  : Decoded{0, true, false, false, {}};
  }
  if (pass.refused) {
    stopLoadTiming(document);
    setCurrentImageContext(document, nullptr);
    reportPictureSizeRefused(context, name, rec->Breite, rec->Hoehe, messageMode);
    return false;
  }
  const int result = pass.result;
  rec->LossLessSaveMoeglich = 1;
  const bool decoded = result > 0;
  if (!decoded) setCurrentImageContext(document, nullptr);

  rec->Format = FOUR_CHAR_CODE("JPEG");
  if (quality >= 1) rec->JPEGSourceQuality = quality;
  setPascalText(rec->Verfahren, formatDescription(quality, rec->JPEGWarProgressive != 0));
  stopLoadTiming(document);

  if (decoded) takeEXIFResolution(context, rec);
  if (decoded && extension == "JPS") rec->_is3D = 1;
  // A scan that ended early is damage, whether an end marker follows or not.
  if (decoded && pass.dataEnded)
    reportIncompleteImageData(name);
  else if (decoded && !pass.corruptData.empty() && !reducedDecoding)
    // Possible damage in the library's words; a preview (a thumbnail) shows what decoded,
    // and the open and the verifier say it.
    reportDamagedImageData(context, name, pass.corruptData, messageMode, true);
  else if (decoded && pass.endMarkerMissing)
    // Every scan arrived whole: the picture is all there, and the missing end marker is
    // said (a window shows it in its notice bar).
    reportReaderNotice("The file \"" + name + "\" has no end marker; its picture is whole.");
  return decoded;
}

}  // namespace

bool readJPEGImageRequest(DetectionRequest& r) {
  if (!r.data || !*r.data || !r.length || *r.length < 4 || *r.length > 0x7FFFFFFF) return false;
  const UInt8* bytes = *r.data;
  const SInt32 length = SInt32(*r.length);
  const bool looksLikeJPEG = beginsWithStartMarker(bytes, length) || (bytes[0] == 0xD8 && bytes[1] == 0xFF) ||
                             findStartMarker(bytes, length) > 0;
  if (!looksLikeJPEG) return false;
  const OSType fileType = r.fileType ? r.fileType : FOUR_CHAR_CODE("JPEG");
  return readJPEGImage(r.context, r.document, bytes, length, r.file, fileType, 0, true, 0, SInt16(r.reportMode), 0,
                       r.preview, r.previewWidth, r.previewHeight);
}

bool fileBeginsAsJPEG(const char* path) {
  unsigned char head[3] = {0, 0, 0};
  std::FILE* f = path ? openUserFileStream(path, "rb") : nullptr;
  if (!f) return false;
  const bool read = std::fread(head, 1, sizeof head, f) == sizeof head;
  std::fclose(f);
  return read && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
}

void resetEXIFOrientationOfDocument(ODDocumentData* document) {
  if (document) resetEXIFOrientationOfRecord(document->bildPtr());
}

}  // namespace od
