/*
 * Turns a camera raw file into the picture of a document. readCameraRawImageRequest unpacks a
 * detection request and calls readCameraRawImage, which tries LibRaw in process, then the outside
 * decoder, as far as the toolbox preference admits them. Either engine may settle for an embedded
 * thumbnail when a preview is wanted. Bitmaps they develop enter the document through
 * takeRawContext, and the later steps work on its T_BildRecS, so a picture has to be in place
 * before the common end runs. That end relies on the EXIF record left by readRawFileMetadata for
 * IPTC data, rescaling and resolution.
 */
#include "Backend/Formats/Further/CameraRawReader.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "Backend/Formats/Further/EmbeddedJPEGFiles.h"
#include "Backend/Formats/Further/FurtherReaderHooks.h"
#include "Backend/Formats/Intake/FormatDetection.h"
#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Formats/JPEGFiles/JPEGReader.h"
#include "Backend/Formats/Metadata/CIFFHeap.h"
#include "Backend/Formats/Metadata/EXIFParser.h"
#include "Backend/Formats/Metadata/EXIFRecord.h"
#include "Backend/Formats/Metadata/EXIFText.h"
#include "Backend/Formats/Metadata/IPTCReader.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Utils/CommentText.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/Files/SupportFolders.h"
#include "Backend/Utils/ODQColorSync.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/Services/ToolRunner.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/StringConversions.h"
#include "Platform/ImageIO/ImageIOReading.h"
#include "Platform/ImageIO/RawImageReading.h"

namespace od {

namespace {

// Searches the half-open range from `from` to `to`. The function has no length to check `to`
// against, so callers must first make sure the data reach that far. The string_view carries its
// own size, so NUL bytes in the data do not end the search.
bool rawBytesContain(const UInt8* bytes, SInt64 from, SInt64 to, std::string_view text) {
  if (!bytes || from < 0 || to <= from) return false;
  const std::string_view range(reinterpret_cast<const char*>(bytes + from), std::size_t(to - from));
  return range.find(text) != std::string_view::npos;
}

// Copies the block into the vector and frees it, so the caller has nothing to release. On failure
// *out is left as it was. An empty result is not reported as failure; callers that need content
// test for it themselves.
bool readRawFileBytes(const std::string& path, std::vector<UInt8>* out) {
  FSRef ref{};
  void* block = nullptr;
  UInt32 length = 0;
  if (FSRefFromPOSIXPath(path, &ref) != noErr || readWholeDataFork(&ref, &block, &length) != noErr) return false;
  const auto* p = static_cast<const UInt8*>(block);
  out->assign(p, p + length);
  freeSizedBlock(&block);
  return true;
}

/// The context as the picture of the document.
void takeRawContext(ODDocumentData* document, CGContextRef context) {
  // Callers release the context as soon as this returns, so the document must hold its own
  // reference by then.
  T_BildRecS* rec = document->bildPtr();
  rec->BitsProPixel = SInt64(CGBitmapContextGetBitsPerPixel(context));
  setCurrentContextsFromBitmap(document, context, false, false);
  setImageDimensions(document, SInt64(CGBitmapContextGetWidth(context)), SInt64(CGBitmapContextGetHeight(context)));
}

// The fallback applies only when there is no defaults store at all. With a store, a key that was
// never set yields whatever the store answers, not the fallback.
bool preferenceFlag(ODUserDefaultsStore* defaults, const char* key, bool fallback) {
  return defaults ? defaults->boolForKey(key) : fallback;
}
std::int64_t preferenceInteger(ODUserDefaultsStore* defaults, const char* key, std::int64_t fallback) {
  return defaults ? defaults->integerForKey(key) : fallback;
}

/// The first EXIF entry's 32-bit value, or 0.
UInt64 rawEXIFValue(const EXIFStructRec* record, UInt16 section, UInt16 tag) {
  // The search moves index to the entry it hits and reports that entry's section. A hit in another
  // section is stepped over with ++index; without that step the same entry would be found again
  // and the loop would not end.
  SInt64 index = 0;
  UInt16 found = 0;
  while (findNextEXIFEntryWithTag(&index, tag, &found, record)) {
    if (found == section) return record->entries[index].value;
    ++index;
  }
  // A missing entry and a stored zero look the same to callers, which accept only values above 0.
  return 0;
}

/// The rational of tag in IFD0 as a number; 0 when absent.
double rawEXIFRational(const EXIFStructRec* record, UInt16 tag) {
  UInt64 length = 0;
  UInt8* data = nullptr;
  UInt16 type = 0;
  findEXIFEntryData(record, kEXIFSectionMain, tag, &length, &data, &type);
  // Type 5 is the TIFF RATIONAL: two unsigned 32-bit numbers, numerator first, hence at least 8
  // bytes.
  if (!data || length < 8 || type != 5) return 0;
  // Entry data are kept big-endian.
  const UInt32 n = UInt32(data[0]) << 24 | UInt32(data[1]) << 16 | UInt32(data[2]) << 8 | data[3];
  const UInt32 d = UInt32(data[4]) << 24 | UInt32(data[5]) << 16 | UInt32(data[6]) << 8 | data[7];
  // For example 00 00 01 2C 00 00 00 01 gives 300 / 1 = 300.0. A zero denominator gives 0, the
  // same as an absent tag.
  return d ? double(n) / d : 0;
}

// 2^28 = 268,435,456 pixels, for instance 16,384 by 16,384. The same ceiling holds for LibRaw's
// development, for decoding the outside decoder's files and for rescaling to the EXIF size.
constexpr SInt64 kRawMaxPixels = SInt64(1) << 28;

// Reads four bytes in the given order: 1A 00 00 00 is 26 when intel is true and 0x1A000000
// otherwise. The caller guarantees that four bytes are there.
UInt32 rawU32(const UInt8* p, bool intel) {
  return intel ? UInt32(p[0]) | UInt32(p[1]) << 8 | UInt32(p[2]) << 16 | UInt32(p[3]) << 24
               : UInt32(p[0]) << 24 | UInt32(p[1]) << 16 | UInt32(p[2]) << 8 | UInt32(p[3]);
}

/// A Canon CIFF file: the byte order, the header's length (where the root heap starts)
/// and "HEAP" after it. Its camera data come from the heap's directory, whose offset
/// within the heap the file's last four bytes hold. True when the file is one.
bool readRawCIFFMetadata(const UInt8* bytes, SInt64 length, EXIFStructRec** record) {
  // 14 bytes are the 10 up to the end of the signature plus the 4 of the trailing offset, so the
  // length test has to come before either is read.
  if (length < 14 || std::memcmp(bytes + 6, "HEAP", 4) != 0) return false;
  const bool intel = bytes[0] == 'I';
  const SInt64 heapBase = rawU32(bytes + 2, intel);
  // The offset is taken as signed, so a value with its top bit set turns negative and is rejected
  // below. The sum with heapBase is made in 64 bits and cannot wrap. With a heap at 26 and a table
  // offset of 1000 the directory lies at 1026, which needs a file longer than 1036 bytes.
  const SInt64 table = SInt32(rawU32(bytes + length - 4, intel));
  if (table >= 0 && heapBase + table < length - 10)
    parseCIFFHeap(bytes, length, kEXIFSectionMain, intel ? 1 : 0, heapBase + table, heapBase, record);
  // True even when the directory offset was refused: the signature has settled the format, and the
  // caller must not go on to parse the same bytes as TIFF.
  return true;
}

/// The IPTC-NAA block an EXIF record carries (tag 33723, in any of its directories)
/// into the document's IPTC record.
void takeRawIPTCFromEXIF(ODBContextManager* context, ODDocumentData* document, const std::string& fileName) {
  T_BildRecS* rec = document->bildPtr();
  if (!rec->EXIFDataPtr) return;
  SInt64 index = 0;
  UInt16 section = 0;
  // The first search only tells which directory holds the tag; that section is then needed to
  // fetch the entry's data.
  if (!findNextEXIFEntryWithTag(&index, 33723, &section, rec->EXIFDataPtr)) return;
  UInt64 length = 0;
  UInt8* data = nullptr;
  UInt16 type = 0;
  findEXIFEntryData(rec->EXIFDataPtr, section, 33723, &length, &data, &type);
  if (!data || length == 0 || length > UInt64(INT32_MAX)) return;
  const T_ParameterRec* p = context ? context->paramPtr() : nullptr;
  parseIPTCDatasetsIntoRecord(context, data, SInt64(length), &rec->IPTCPtr, fileName.c_str(), 1, 0,
                              p ? getParamIPTCResourceOverwriteKind(p) : 0);
}

// A location hook that is not set gives an empty string, which the reader takes as "attach no
// profile".
std::string rawSRGBProfile() {
  const ProfileLocations& l = profileLocations();
  return l.sRGBProfileURL ? l.sRGBProfileURL() : std::string();
}
std::string rawUncalibratedProfile() {
  const ProfileLocations& l = profileLocations();
  return l.uncalibratedProfileURL ? l.uncalibratedProfileURL() : std::string();
}

/// The raw import dialog, with the EXIF pixel size and the companion JPEG beside the
/// file; false when the user cancelled. Unanswered, the file develops.
bool askRawImportDialog(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                        const RawOpenRequest& request) {
  const auto& show = furtherReaderHooks().showRawImportDialog;
  if (!show) return true;
  T_BildRecS* rec = document->bildPtr();
  // This read serves only to learn the pixel size for the dialog, so the texts are not formatted
  // and the record is freed again at once. The metadata the document keeps are read after
  // development.
  readRawFileMetadata(context, document, bytes, length, request.path, nullptr, false);
  const SInt64 exifWidth = rec->EXIFDataPtr ? SInt64(rawEXIFValue(rec->EXIFDataPtr, kEXIFSectionExif, 40962)) : 0;
  const SInt64 exifHeight = rec->EXIFDataPtr ? SInt64(rawEXIFValue(rec->EXIFDataPtr, kEXIFSectionExif, 40963)) : 0;
  freeEXIFStruct(&rec->EXIFDataPtr);

  // The record only borrows its pointers: bytes belongs to the caller and companion to the vector
  // below, which therefore has to live until show returns.
  RawImportDialogRecord record;
  FSRefFromPOSIXPath(request.path, &record.file);
  record.bytes = bytes;
  // The record's lengths are 32-bit, so larger ones are clamped rather than allowed to wrap to a
  // negative number.
  record.length = SInt32(std::min<SInt64>(length, INT32_MAX));
  std::vector<UInt8> companion;
  const std::size_t slash = request.path.rfind('/');
  const std::string name = slash == std::string::npos ? request.path : request.path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  const std::string companionName = rawCompanionFileName(dot == std::string::npos ? name : name.substr(0, dot));
  if (!companionName.empty() && slash != std::string::npos &&
      readRawFileBytes(request.path.substr(0, slash + 1) + companionName, &companion) && !companion.empty()) {
    record.companion = companion.data();
    record.companionLength = SInt32(std::min<std::size_t>(companion.size(), INT32_MAX));
  }
  return show(record, exifWidth, exifHeight) != kRawImportDialogCancel;
}

}  // namespace

// "ABCD1234" becomes "1234ABCD.jpg". The size test also guarantees that both four-character pieces
// exist.
std::string rawCompanionFileName(const std::string& baseName) {
  if (baseName.size() != 8) return {};
  return baseName.substr(4, 4) + baseName.substr(0, 4) + ".jpg";
}

// The comparison is exact, so "TIFF" passes through unchanged. The minimum length also keeps both
// search ranges, which end at 256 and 450, inside the data.
std::string rawTreatedExtension(const std::string& upperExtension, const UInt8* bytes, SInt64 length) {
  if (upperExtension != "TIF" || length < 102401) return upperExtension;
  if (rawBytesContain(bytes, 0, 256, "KODAK           DCS") ||
      rawBytesContain(bytes, 0, 256, "This image file was created by a Kodak DCS"))
    return "DCS";
  if (rawBytesContain(bytes, 150, 450, "Canon EOS-1D")) return "CRW";
  return upperExtension;
}

// The minimum length keeps the start of the longer search from going negative: with 10,241 bytes
// it begins at offset 1.
bool isScannerDNG(const UInt8* bytes, SInt64 length) {
  if (!bytes || length < 10241) return false;
  return rawBytesContain(bytes, length - 1024, length, "VueScan") ||
         rawBytesContain(bytes, length - 10240, length, "Nikon LS-50");
}

// Expects upper case without a dot. The codes cannot be built from the extension by rule, since
// "NEF " ends in a space and RDC maps to RDF1. Extensions not in the table, such as CR2 or DNG,
// get ".raw".
OSType rawFileTypeForExtension(const std::string& e) {
  struct Row {
    const char* extension;
    OSType type;
  };
  static constexpr Row kRows[] = {
      {"CRW", FOUR_CHAR_CODE(".CRW")}, {"MRW", FOUR_CHAR_CODE(".MRW")}, {"X3F", FOUR_CHAR_CODE(".X3F")},
      {"ORF", FOUR_CHAR_CODE(".ORF")}, {"DCS", FOUR_CHAR_CODE(".DCS")}, {"NEF", FOUR_CHAR_CODE("NEF ")},
      {"RDC", FOUR_CHAR_CODE("RDF1")}, {"RAF", FOUR_CHAR_CODE(".RAF")}, {"SRF", FOUR_CHAR_CODE(".SRF")},
      {"DCR", FOUR_CHAR_CODE(".DCR")}, {"PEF", FOUR_CHAR_CODE(".PEF")},
  };
  for (const Row& row : kRows)
    if (e == row.extension) return row.type;
  return FOUR_CHAR_CODE(".raw");
}

bool findExifMarker(const UInt8* bytes, SInt64* cursor, SInt64 length) {
  // The last 10,240 bytes are not scanned: in 50,000 bytes a marker has to start before offset
  // 39,760.
  const SInt64 end = length - 10240;
  if (!bytes || *cursor < 0) return false;
  // Data of 10,240 bytes or less leave nothing to scan.
  if (end <= *cursor) return false;
  for (SInt64 i = *cursor; i < end; ++i) {
    // Comparing five bytes includes the literal's terminating NUL, so the word "Exif" in running
    // text does not match. With "Exif", two NULs and "MM" at offset 30, the scan resumes at 35,
    // skips the second NUL and leaves the cursor at 36, on the first M of the TIFF header.
    if (i + 5 <= length && std::memcmp(bytes + i, "Exif", 5) == 0) {
      SInt64 at = i + 5;
      while (at < length && bytes[at] == 0) ++at;
      *cursor = at;
      return true;
    }
  }
  *cursor = end;
  return false;
}

// Replaces the document's EXIF record: the old one is freed first, so repeated calls do not pile
// up. A sidecar takes precedence over the file's own data, and once one is found the file's bytes
// are not consulted, even if the sidecar yields no record. Finding nothing is no error; callers
// have to test EXIFDataPtr.
OSErr readRawFileMetadata(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                          const std::string& path, bool* usedSidecar, bool formatTexts) {
  T_BildRecS* rec = document->bildPtr();
  freeEXIFStruct(&rec->EXIFDataPtr);
  if (usedSidecar) *usedSidecar = false;
  // A thumbnail sidecar beside the file (THM, MSH or JPG) carries the camera's EXIF.
  FSRef file{}, sidecar{};
  const auto& findSidecar = furtherReaderHooks().findThumbnailSidecar;
  if (!path.empty() && findSidecar && FSRefFromPOSIXPath(path, &file) == noErr &&
      findSidecar(context, &file, &sidecar)) {
    readEXIFFromFile(&sidecar, &rec->EXIFDataPtr);
    if (usedSidecar) *usedSidecar = true;
  } else if (!bytes || length < 8) {
    return noErr;
  } else if ((bytes[0] == 'M' && bytes[1] == 'M') || (bytes[0] == 'I' && bytes[1] == 'I')) {
    // CIFF files open with the same two byte-order letters as TIFF, so the CIFF signature must be
    // tested before the bytes are parsed as a TIFF structure.
    if (!readRawCIFFMetadata(bytes, length, &rec->EXIFDataPtr)) parseEXIFBlock(bytes, length, 0, 0, 0, &rec->EXIFDataPtr);
  } else {
    SInt64 cursor = 0;
    // The block is passed from its TIFF header on, because offsets inside EXIF data count from
    // that header and not from the start of the file.
    if (findExifMarker(bytes, &cursor, length)) parseEXIFBlock(bytes + cursor, length - cursor, 0, 0, 0, &rec->EXIFDataPtr);
  }
  if (rec->EXIFDataPtr) {
    if (formatTexts) formatEXIFTextRecords(rec->EXIFDataPtr);
    const UInt64 orientation = rawEXIFValue(rec->EXIFDataPtr, kEXIFSectionMain, 274);
    // EXIF defines orientations 1 to 8. Anything else, including the 0 of a missing tag, leaves
    // the document's value alone.
    if (orientation >= 1 && orientation <= 8) rec->Orientierung = SInt64(orientation);
  }
  return noErr;
}

// Runs the decoder as a child process, loads the TIFF it wrote and hands the decoded bitmap to the
// document. The document's picture changes only in the last step, so a failure on the way leaves
// the previous one in place.
OSErr developRawWithDecoder(ODBContextManager* context, ODDocumentData* document, const std::string& path,
                            int quality, bool halfSize) {
  ODUserDefaultsStore* defaults = context ? context->stdUserDefaults() : nullptr;
  const double brightness = defaults ? defaults->doubleForKey("ODImportPhotoRawBrightness") : 1.0;
  // The custom black level of the import settings.
  const T_ParameterRec* params = context ? context->paramPtr() : nullptr;
  const bool customBlack = params && getParamUseRAWCustomBlack(params) == 1;
  const int blackValue = params ? int(getParamRAWCustomBlackValue(params)) : 0;
  std::string tiffPath;
  OSErr error = runRawDecoderDevelop(getDcrawHelperPath(), path, &tiffPath,
                                     preferenceFlag(defaults, "ODImportPhotoRawWhiteFromFile", false),
                                     preferenceFlag(defaults, "ODImportPhotoRawAutoWhite", false), quality, brightness,
                                     halfSize, preferenceFlag(defaults, "ODImportPhotoRawAs4Color", false), customBlack,
                                     blackValue, false);
  if (error != noErr) return error;
  // The TIFF's own read decides: a file the decoder left unreadable is no picture.
  std::vector<UInt8> tiff;
  const bool haveBytes = readRawFileBytes(tiffPath, &tiff);
  // Once the bytes are in memory the temporary file is removed, before any of the checks, so that
  // no later return leaves it behind.
  std::remove(tiffPath.c_str());
  if (!haveBytes) return fnfErr;
  ImageIOReadResult result;
  if (readImageWithImageIO(tiff.data(), SInt64(tiff.size()), &result, false, false, nullptr, 0, 0, true,
                           kRawMaxPixels) != 0 ||
      !result.context)
    return -11;
  takeRawContext(document, result.context);
  CGContextRelease(result.context);
  return noErr;
}

// Expects the extension without its dot; ".NEF" matches nothing.
bool isRAWFileExtension(const std::string& extension, bool media) {
  static const char* const kRaw[] = {"RAF", "CRW", "MRW", "X3F", "DCS", "ORF", "RDC", "NEF",
                                     "NRW", "SRF", "RAW", "DCR", "PEF", "CR2", "DNG", "KDC",
                                     "FFF", "SR2", "ARW", "MOS", "RW2", "RWL", "MDC", "SRW"};
  static const char* const kMedia[] = {"MOV", "MP4", "AVI"};
  std::string upper = extension;
  // toupper is undefined for negative values, which a plain char above 127 may have; hence the
  // cast to unsigned char.
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  auto in = [&](const auto& list) {
    return std::any_of(std::begin(list), std::end(list), [&](const char* e) { return upper == e; });
  };
  return in(kRaw) || (media && in(kMedia));
}

OSErr extractEmbeddedJPEGWithRawDecoder(const std::string& path, std::string* thumbnailPath) {
  return runRawDecoderThumbnail(getDcrawHelperPath(), path, thumbnailPath);
}

// The decoder does not say which format the thumbnail has, so the readers are tried in turn and
// the first success ends the search.
OSErr readRawThumbnailWithDecoder(ODBContextManager* context, ODDocumentData* document, const std::string& path) {
  std::string thumbnail;
  if (extractEmbeddedJPEGWithRawDecoder(path, &thumbnail) != noErr) return fnfErr;
  std::vector<UInt8> bytes;
  // The upper bound keeps the size within the signed 32-bit length that readJPEGImage takes.
  const bool have = readRawFileBytes(thumbnail, &bytes) && !bytes.empty() && bytes.size() < 0x7FFFFFFF;
  std::remove(thumbnail.c_str());
  if (!have) return fnfErr;
  if (readJPEGImage(context, document, bytes.data(), SInt32(bytes.size()), nullptr, FOUR_CHAR_CODE("JPEG"), 0, false,
                    0, 1, 0, false, 0, 0))
    return noErr;
  ImageIOReadResult tiff;
  if (readImageWithImageIO(bytes.data(), SInt64(bytes.size()), &tiff, false, false, nullptr, 0, 0, false,
                           kRawMaxPixels) == 0 &&
      tiff.context) {
    takeRawContext(document, tiff.context);
    CGContextRelease(tiff.context);
    return noErr;
  }
  // The NetPBM reader is a hook that may be unset; such a thumbnail then counts as not readable.
  const auto& netPBM = furtherReaderHooks().readNetPBMImage;
  return netPBM && netPBM(context, document, bytes.data(), SInt64(bytes.size())) ? noErr : fnfErr;
}

// False covers a file that is declined, one that failed and a cancelled dialog; only the last sets
// *request.cancelled. The record may already have been altered by then, so a false result does not
// mean an untouched document.
bool readCameraRawImage(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                        const std::string& fileName, int reportMode, ProgressReporter* progress,
                        const RawOpenRequest& request) {
  (void)progress;
  if (!document) return false;
  T_BildRecS* rec = document->bildPtr();
  ODUserDefaultsStore* defaults = context ? context->stdUserDefaults() : nullptr;
  const std::string extension = rawTreatedExtension(getUpperCaseExtension(fileName), bytes, length);
  // QuickTake files are known by their first four bytes, whatever their extension. They bypass
  // LibRaw and can only be opened by the outside decoder.
  const bool quickTake = bytes && length >= 4 &&
                         (std::memcmp(bytes, "qktk", 4) == 0 || std::memcmp(bytes, "qktn", 4) == 0);
  if (extension == "DNG" && preferenceFlag(defaults, "ODImportPhotoRawIgnoreVuescanDNGs", true) &&
      isScannerDNG(bytes, length))
    return false;
  // 0 lets both engines try, LibRaw first; 1 admits LibRaw alone and 2 the outside decoder alone.
  // Any other value declines the file.
  const std::int64_t kind = preferenceInteger(defaults, "ODImportPhotoRawToolboxKind", 0);
  if (kind < 0 || kind > 2) return false;
  const bool rawExtension = isRawCameraExtension(extension) || extension == "MOV" || extension == "MP4" ||
                            extension == "AVI";
  // The profile the development is made in and the document is tagged with: 0 sRGB,
  // 1 the uncalibrated profile (Adobe RGB), others none (LibRaw's sRGB, untagged).
  const std::int64_t profileChoice = preferenceInteger(defaults, "ODImportPhotoRawColorProfile", 0);
  // An empty name marks that no engine has named its method yet; the common end tests for this.
  rec->Verfahren[0] = 0;

  // handled means the document has a picture; developed means it was made from the raw data and
  // not taken from a thumbnail. Only a developed picture gets the chosen profile or is rescaled to
  // the EXIF size.
  bool handled = false;
  bool developed = false;
  bool usedSidecar = false;
  // Engine 1: LibRaw in process.
  if ((kind == 0 || kind == 1) && rawExtension && extension != "KDC" && !quickTake) {
    startLoadTiming(document);
    bool fromThumbnail = false;
    if (request.preview && request.previewWidth > 0 && request.previewWidth <= 999) {
      // A preview takes the embedded JPEG when it is as large as asked.
      std::vector<UInt8> jpeg;
      if (extractRawThumbnailJPEGWithLibRaw(bytes, length, request.path, &jpeg) && jpeg.size() < 0x7FFFFFFF) {
        // The JPEG is first decoded into a throwaway document, so one that turns out too small
        // never touches the real one. Both sides must suffice: for a request of 800 by 600, a 1024
        // by 576 thumbnail fails on its height and LibRaw develops the file.
        auto probe = ODDocumentData::create(context);
        if (readJPEGImage(context, probe.get(), jpeg.data(), SInt32(jpeg.size()), nullptr, FOUR_CHAR_CODE("JPEG"), 0,
                          false, 0, 1, 0, false, 0, 0) &&
            probe->bildPtr()->Breite >= request.previewWidth && probe->bildPtr()->Hoehe >= request.previewHeight) {
          readJPEGImage(context, document, jpeg.data(), SInt32(jpeg.size()), nullptr, FOUR_CHAR_CODE("JPEG"), 0,
                        false, 0, 1, 0, false, 0, 0);
          fromThumbnail = true;
        }
      }
    }
    if (!fromThumbnail) {
      RawDevelopOptions options;
      // A preview is developed at half size and without deep colours, whatever the preferences
      // say.
      options.sixteenBit = preferenceFlag(defaults, "ODImportPhotoRawUseDeepColors", true) && !request.preview;
      options.halfSize = request.preview || preferenceFlag(defaults, "ODImportPhotoRawHalfResolution", false);
      options.maxPixels = kRawMaxPixels;
      // LibRaw develops into the space the document is then tagged with: tagging its sRGB
      // numbers as Adobe RGB moved every colour by up to half the scale.
      options.outputColor = profileChoice == 1 ? 2 : 1;
      // For these extensions, or when the preference forces it, LibRaw gets the path and no bytes.
      // Without a path the data in memory are used.
      const bool fileBased = !request.path.empty() &&
                             (preferenceFlag(defaults, "ODImportPhotoRawForceFileBased", false) || extension == "DNG" ||
                              extension == "NRW" || extension == "NEF" || extension == "ARW" || extension == "MOS");
      ImageIOReadResult result;
      const int error = fileBased ? readRawImageWithLibRaw(nullptr, 0, request.path, options, &result)
                                  : readRawImageWithLibRaw(bytes, length, request.path, options, &result);
      // Apart from the refusal handled below, a failure here is not final: handled stays false
      // and, with toolbox kind 0, the outside decoder gets its turn.
      if (error == 0 && result.context) {
        takeRawContext(document, result.context);
        CGContextRelease(result.context);
        rec->Xdpi = result.xResolution;
        rec->Ydpi = result.yResolution;
        // A Pascal string keeps its length in one byte, so the name is cut to 255 characters.
        cToPascalString(result.formatName.substr(0, 255).c_str(), rec->Verfahren);
        handled = developed = true;
      } else if (error == -108) {
        // A picture beyond the budget is refused by its size, not left to the decoder.
        stopLoadTiming(document);
        reportFileError(context, memFullErr, fileName, reportMode);
        return false;
      }
    } else {
      handled = true;
    }
    if (handled) {
      readRawFileMetadata(context, document, bytes, length, request.path, &usedSidecar, true);
      const std::string profile = !developed          ? std::string()
                                  : profileChoice == 0 ? rawSRGBProfile()
                                  : profileChoice == 1 ? rawUncalibratedProfile()
                                                       : std::string();
      if (!profile.empty()) {
        setDocumentProfileURL(document, profile);
        rec->ProfileValid = 1;
      }
    }
    stopLoadTiming(document);
  }

  // Engine 2: the outside raw decoder.
  if (!handled && (kind == 0 || kind == 2) && !request.path.empty()) {
    // The decoder reads what a damaged header claims: it runs within the address space
    // the file's picture budget allows.
    const ScopedChildAddressSpace space(helperAddressSpace(decodeBudgetForData(length), length));
    const std::string decoder = getDcrawHelperPath();
    // The decoder is asked whether it can read the file, except for DNG, which is admitted only by
    // a text within its first 2,000 bytes. The length test keeps that search inside the data.
    const bool known = ((rawExtension || quickTake) && extension != "DNG" && isRawFileDecodable(decoder, request.path)) ||
                       (extension == "DNG" && length >= 2049 && rawBytesContain(bytes, 0, 2000, "FC300X"));
    if (!known) return false;
    bool done = false;
    if (request.preview && readRawThumbnailWithDecoder(context, document, request.path) == noErr) {
      // A thumbnail smaller than the preview asked is dropped.
      done = rec->Breite >= request.previewWidth && rec->Hoehe >= request.previewHeight;
      // The thumbnail reader has already put its picture into the document, so it must be taken
      // out before the full development.
      if (!done) setCurrentImageContext(document, nullptr);
    }
    // The dialog comes after the thumbnail attempt, so a preview served from the thumbnail never
    // asks. It is limited to report modes 0 and 5.
    if (!done && (reportMode == 0 || reportMode == 5) &&
        preferenceFlag(defaults, "ODImportPhotoRawShowDialog", true) && extension != "KDC" && extension != "MDC" &&
        !askRawImportDialog(context, document, bytes, length, request)) {
      // Lets the caller tell a cancelled open from an ordinary refusal, since both return false.
      if (request.cancelled) *request.cancelled = 1;
      return false;
    }
    if (!done) {
      const OSErr error =
          developRawWithDecoder(context, document, request.path,
                                int(preferenceInteger(defaults, "ODImportPhotoRawAutoQuality", 0)),
                                preferenceFlag(defaults, "ODImportPhotoRawHalfResolution", false));
      cToPascalString("PhotoRaw", rec->Verfahren);
      if (error != noErr) {
        // Only negative codes are reported, and a file with the extension RAW fails without a
        // report; the result is false either way.
        if (error < 0 && extension != "RAW") reportFileError(context, error, fileName, reportMode);
        return false;
      }
      developed = true;
      // NEF files of twice their height's width carry half-height pixels.
      if (extension == "NEF" && rec->Breite > 2 * rec->Hoehe) replaceContextWithScaledCopy(document, rec->Breite, 2 * rec->Hoehe);
      if (extension == "RDC" && bytes) {
        // The text at the head of the file runs to the first NUL, or for 4,096 bytes at most, and
        // goes into the comment. A file that begins with NUL adds nothing.
        const SInt64 limit = std::min<SInt64>(length, 4096);
        const auto* nul = static_cast<const UInt8*>(std::memchr(bytes, 0, std::size_t(limit)));
        const SInt64 text = nul ? nul - bytes : limit;
        if (text > 0) appendBytesToComment(bytes, text, true, &rec->KommentarPtr, false);
      }
      readRawFileMetadata(context, document, bytes, length, request.path, &usedSidecar, true);
    }
    // A document filled from the thumbnail skipped the metadata read above; the common end makes
    // up for it when no EXIF record is present.
    handled = true;
  }
  if (!handled) return false;

  // The common end: metadata, the EXIF pixel size, upright orientation, resolution.
  if (!rec->EXIFDataPtr) readRawFileMetadata(context, document, bytes, length, request.path, &usedSidecar, true);
  // Needs the EXIF record, so it has to follow the metadata read.
  takeRawIPTCFromEXIF(context, document, fileName);
  // A sidecar's EXIF may give a pixel size other than the raw picture's, so it is not used for
  // scaling.
  if (developed && !usedSidecar && preferenceFlag(defaults, "ODImportPhotoRawRescaleToEXIF", false) &&
      rec->EXIFDataPtr) {
    const SInt64 w = SInt64(rawEXIFValue(rec->EXIFDataPtr, kEXIFSectionExif, 40962));
    const SInt64 h = SInt64(rawEXIFValue(rec->EXIFDataPtr, kEXIFSectionExif, 40963));
    if (w > 0 && h > 0 && w * h <= kRawMaxPixels) replaceContextWithScaledCopy(document, w, h);
  }
  // Scaling has to come before turning: a recorded 3000 by 2000, applied to a picture already
  // turned to 2000 by 3000, would distort it.
  resetEXIFOrientationOfDocument(document);
  // The picture is upright now, so the orientation from the metadata must not stay, or it could be
  // applied a second time.
  rec->Orientierung = 1;
  if (rec->EXIFDataPtr) {
    const double x = rawEXIFRational(rec->EXIFDataPtr, 282), y = rawEXIFRational(rec->EXIFDataPtr, 283);
    // Both values must be usable; otherwise the resolution set by the engine stays.
    if (x > 0 && y > 0) {
      rec->Xdpi = x;
      rec->Ydpi = y;
    }
  }
  // The treated extension counts here, so a ".tif" recognised as DCS gets the DCS type code.
  rec->Format = rawFileTypeForExtension(extension);
  if (rec->Verfahren[0] == 0) cToPascalString("PhotoRaw", rec->Verfahren);
  // A document still without a valid profile, such as one from a thumbnail that brought none, is
  // tagged sRGB unless the camera RGB preference is set.
  if (!preferenceFlag(defaults, "ODImportPhotoRawCameraRGB", false) && !rec->ProfileValid) {
    const std::string srgb = rawSRGBProfile();
    if (!srgb.empty()) {
      setDocumentProfileURL(document, srgb);
      rec->ProfileValid = 1;
    }
  }
  return true;
}

bool readCameraRawImageRequest(DetectionRequest& r) {
  RawOpenRequest request;
  if (r.file) request.path = POSIXPathOfFSRef(r.file);
  request.preview = r.preview;
  request.previewWidth = r.previewWidth;
  request.previewHeight = r.previewHeight;
  // The reader writes its cancel mark straight into the request's stop flag.
  request.cancelled = r.stopFlag;
  // The request holds pointers to the data pointer and the length; either may be null, which
  // becomes null bytes or length 0.
  const UInt8* bytes = r.data && *r.data ? *r.data : nullptr;
  const SInt64 length = r.length ? *r.length : 0;
  std::string name = r.name;
  // The reader chooses its course by the extension, so a request without a name borrows the file's
  // path.
  if (name.empty() && r.file) name = POSIXPathOfFSRef(r.file);
  return readCameraRawImage(r.context, r.document, bytes, length, name, r.reportMode, r.progress, request);
}

}  // namespace od
