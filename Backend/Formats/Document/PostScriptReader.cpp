#include "Backend/Formats/Document/PostScriptReader.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Formats/Intake/FormatDetection.h"
#include "Backend/Formats/PDF/PDFLibrarySupport.h"
#include "Backend/Formats/PDF/PDFReader.h"
#include "Backend/Formats/TIFFFiles/TIFFReader.h"
#include "Backend/Formats/TIFF/PhotoshopResources.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/CharacterSets.h"
#include "Backend/Utils/ODGWorld.h"
#include "Backend/Utils/ODQColorSync.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/ProgressReporter.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/Files/TemporaryFiles.h"
#include "Backend/Utils/Services/ToolRunner.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Platform/CarbonCore/PathKinds.h"
#include "Platform/CarbonCore/UserFileInput.h"

namespace od {

namespace postscript_reading {

using ContextPtr = CGPtr<CGContext>;

std::atomic<SInt64> gTimeLimitSeconds{60};

std::string postscriptExtensionOf(const std::string& fileName) {
  char out[8] = {};
  getUppercaseExtension(fileName.c_str(), out, sizeof out);
  return out;
}

UInt32 le32(const UInt8* p) { return UInt32(p[0]) | UInt32(p[1]) << 8 | UInt32(p[2]) << 16 | UInt32(p[3]) << 24; }

bool writeWholeFile(const std::string& path, const UInt8* bytes, SInt64 length) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool written = std::fwrite(bytes, 1, std::size_t(length), f) == std::size_t(length);
  return std::fclose(f) == 0 && written;
}

/// The interpreter's output path: a "%" there would be taken for a page-number template.
std::string outputFileArgument(const std::string& path) {
  std::string out = "-sOutputFile=";
  for (const char c : path) {
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}

/// The browser preview of a DOS EPS file: its TIFF section read as the image.
bool readDOSEPSPreviewImage(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                            ProgressReporter* progress) {
  SInt64 offset = 0, previewLength = 0;
  if (!findDOSEPSPreview(bytes, length, &offset, &previewLength)) return false;
  // The TIFF decoders may rewrite their data: they get a copy.
  std::vector<UInt8> tiff(bytes + offset, bytes + offset + previewLength);
  if (!readTIFFImage(context, document, tiff.data(), SInt64(tiff.size()), nullptr, "preview.tif", 4, progress, false,
                     0, 0, nullptr, nullptr))
    return false;
  T_BildRecS* record = document->bildPtr();
  record->Format = FOUR_CHAR_CODE("EPSF");
  return true;
}

/// The conversion: the interpreter's PDF of the source, read by the PDF reader.
bool importPostScriptThroughPDF(ODBContextManager* context, ODDocumentData* document, const std::string& sourcePath,
                                SInt64 sourceLength, const std::string& fileName, int reportMode,
                                ProgressReporter* progress, UInt8* cancelled, SubImageState* pageState) {
  UInt8 ownCancel = 0;
  if (!cancelled) cancelled = &ownCancel;
  const std::optional<std::string> pdfPath = makeUniqueAppTempURL(false, "postscript-", ".pdf");
  if (!pdfPath) {
    reportFileError(context, -34, fileName, reportMode);
    *cancelled = 1;
    return false;
  }
  ODTemporaryFile pdf;
  pdf.path = *pdfPath;
  std::string toolText;
  bool converted = false;
  {
    // The interpreter is held to the memory a picture of this file's size may take and
    // to a processor-time limit: a program that loops or asks for a vast page fails.
    const ScopedChildAddressSpace space(helperAddressSpace(decodeBudgetForData(sourceLength), sourceLength));
    const ScopedChildCpuTime time(gTimeLimitSeconds.load());
    converted = convertPostScriptFileToPDF(sourcePath, pdf.path, &toolText);
  }
  std::error_code error;
  const auto pdfLength = converted ? std::filesystem::file_size(pdf.path, error) : 0;
  if (!converted || error || pdfLength == 0) {
    *cancelled = 1;
    if (context) reportNumberedMessage(*context, kCorruptEPSMessage, fileName, "", SInt16(reportMode));
    // The load is marked too, so that whoever judges the file (the verifier, the Damaged
    // Files filter) calls it damaged, as the message does, not unreadable.
    reportDamagedImageData(context, fileName, "its PostScript program fails before its page is drawn", -1);
    return false;
  }
  FSRef pdfRef{};
  if (FSPathMakeRef(reinterpret_cast<const UInt8*>(pdf.path.c_str()), &pdfRef, nullptr) != noErr) {
    *cancelled = 1;
    if (context) reportNumberedMessage(*context, kCorruptEPSMessage, fileName, "", SInt16(reportMode));
    return false;
  }
  double resolution = 72;
  if (reportMode != 2 && reportMode != 4) {
    resolution = pdfOptionDouble(context ? context->stdUserDefaults() : nullptr, "ODEPSImportResolution", 150);
    if (!(resolution > 0)) resolution = 150;
  }
  bool read = false;
  {
    // The rows Ghostscript gives the box at this resolution, a box under a pixel high too.
    const ScopedGhostscriptPageSize ghostscriptRows;
    read = readPDFImage(context, document, nullptr, SInt64(pdfLength), SInt16(reportMode), progress, resolution,
                        pdfRef, pageState, cancelled, 0);
  }
  if (!read && !*cancelled) {
    // The PDF reader declines a page too large to rasterise without a word: the file
    // did not open, and the user is told so.
    *cancelled = 1;
    reportFileError(context, -41, fileName, reportMode);
  }
  if (read) {
    T_BildRecS* record = document->bildPtr();
    record->Format = FOUR_CHAR_CODE("EPSF");
    setFormatNameText(record->Verfahren, "EPSF");
    // Another page is read from the PDF, which stays (in our temporary folder, removed
    // with it) as the document's file.
    if (record->Seiten > 1) {
      document->setFileURL(pdf.path);
      pdf.path.clear();
    }
  }
  return read;
}


/// Where the text occurs in the first window bytes, or -1.
SInt64 findText(const UInt8* bytes, SInt64 window, std::string_view text) {
  if (!bytes || text.empty() || window < SInt64(text.size())) return -1;
  const auto* begin = reinterpret_cast<const char*>(bytes);
  const std::string_view data(begin, std::size_t(window));
  const std::size_t at = data.find(text);
  return at == std::string_view::npos ? -1 : SInt64(at);
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

bool isPostScriptSpace(UInt8 c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == 0; }

/// The next decimal number of the comment: non-digits skipped, a minus sign just before
/// the digits makes it negative; digits beyond 18 are dropped so the value cannot
/// overflow.
SInt64 readCommentNumber(const UInt8* bytes, SInt64* cursor, SInt64 end) {
  SInt64 at = *cursor;
  while (at < end && !(bytes[at] >= '0' && bytes[at] <= '9')) ++at;
  const bool negative = at > *cursor && at < end && bytes[at - 1] == '-';
  SInt64 value = 0;
  int digits = 0;
  while (at < end && bytes[at] >= '0' && bytes[at] <= '9') {
    if (digits++ < 18) value = value * 10 + (bytes[at] - '0');
    ++at;
  }
  *cursor = at;
  return negative ? -value : value;
}

/// The sample depth and channel count a mode gives (0 for a mode the decoding has none of).
void imageDataLayout(const PhotoshopImageData& d, SInt64* bits, SInt64* channels) {
  *bits = 0, *channels = 0;
  if (d.mode == 1) *bits = d.depth == 1 ? 1 : 8, *channels = 1;
  if (d.mode == 2 || d.mode == 3) *bits = 32, *channels = 3;
  if (d.mode == 4) *bits = 32, *channels = 4;
}

/// The ICC profile of a Photoshop EPS file becomes the document's profile.
void takeEmbeddedProfile(ODDocumentData* document, const UInt8* bytes, SInt64 length) {
  SInt64 cursor = 0;
  std::vector<UInt8> profile;
  if (!extractHexCommentBlock(bytes, &cursor, "%%BeginICCProfile:", "%%EndICCProfile", &profile, length)) return;
  const std::string url = ODQSaveProfileDataToProfilesFolder(profile.data(), profile.size());
  if (url.empty()) return;
  setDocumentProfileURL(document, url);
  document->bildPtr()->ProfileValid = 1;
}

// ---- DCS 1.0 plates ------------------------------------------------------------------

/// Ink amounts (0 none, 255 full) of a plate read into its own document: from the world
/// the direct decoding left (white-first grey, so the stored byte is the ink), else from
/// the image context's grey (the red byte of a 32-bit context). Empty when the plate is
/// not width × height.
std::vector<UInt8> plateInk(ODDocumentData* plate, SInt64 width, SInt64 height) {
  std::vector<UInt8> ink;
  const T_BildRecS* record = plate->bildPtr();
  if (const ODGWorld* world = record->BildODGWorldPtr) {
    if (world->width != width || world->height != height) return ink;
    ink.resize(std::size_t(width * height));
    for (SInt64 y = 0; y < height; ++y) {
      const UInt8* row = world->pixels + y * world->rowBytes;
      UInt8* out = ink.data() + y * width;
      for (SInt64 x = 0; x < width; ++x) {
        if (world->bitsPerPixel == 1)
          out[x] = (row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
        else if (world->bitsPerPixel == 8)
          out[x] = row[x];
        else
          out[x] = UInt8(255 - row[4 * x + 1]);
      }
    }
    return ink;
  }
  CGContextRef image = getCurrentImageContext(plate);
  if (!image || SInt64(CGBitmapContextGetWidth(image)) != width || SInt64(CGBitmapContextGetHeight(image)) != height)
    return ink;
  ContextPtr rgb(ODQCreateBitmapContextForColorModelWithData(nullptr, std::size_t(width), std::size_t(height), 32,
                                                             kODQModelRGB, false, nullptr, nullptr));
  if (!rgb) return ink;
  CGPtr<CGImage> picture(CGBitmapContextCreateImage(image));
  if (!picture) return ink;
  CGContextDrawImage(rgb.get(), CGRectMake(0, 0, double(width), double(height)), picture.get());
  const auto* pixels = static_cast<const UInt8*>(CGBitmapContextGetData(rgb.get()));
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(rgb.get());
  ink.resize(std::size_t(width * height));
  for (SInt64 y = 0; y < height; ++y)
    for (SInt64 x = 0; x < width; ++x)
      ink[std::size_t(y * width + x)] = UInt8(255 - pixels[std::size_t(y) * rowBytes + std::size_t(4 * x + 1)]);
  return ink;
}

/// The four plates beside the opened one, each read from its own file, into one CMYK
/// picture. False when a plate is missing or does not read; a plate of another size than
/// the first is reported.
bool readDCSPlates(ODBContextManager* context, ODDocumentData* document, const FSRef* file, int reportMode,
                   ProgressReporter* progress, UInt8* cancelled) {
  if (!file) return false;
  const std::filesystem::path opened(POSIXPathOfFSRef(file));
  if (opened.empty()) return false;
  std::vector<std::vector<UInt8>> inks;
  SInt64 width = 0, height = 0;
  // The plates' extensions are written as the opened plate's is (".C" or ".c").
  const std::string openedExtension = opened.extension().string();
  const bool lowerCase = openedExtension.size() == 2 && std::islower(UInt8(openedExtension[1]));
  for (const char* plateExtension : {".C", ".M", ".Y", ".K"}) {
    std::filesystem::path platePath = opened;
    std::string extension = plateExtension;
    if (lowerCase) extension[1] = char(std::tolower(UInt8(extension[1])));
    platePath.replace_extension(extension);
    const std::string plateName = platePath.filename().string();
    const std::vector<UInt8> bytes = readFileWhole(platePath.string());
    if (bytes.empty()) return false;
    FSRef plateRef{};
    if (FSPathMakeRef(reinterpret_cast<const UInt8*>(platePath.c_str()), &plateRef, nullptr) != noErr) return false;
    const std::shared_ptr<ODDocumentData> plate = ODDocumentData::create(context);
    if (!readPostScriptFile(context, plate.get(), bytes.data(), SInt64(bytes.size()), &plateRef, plateName, reportMode,
                            progress, cancelled, false))
      return false;
    if (inks.empty()) getImageDimensions(plate.get(), &width, &height);
    std::vector<UInt8> ink = plateInk(plate.get(), width, height);
    if (ink.empty()) {
      // Plates of one separation have one size: another is no part of it.
      if (cancelled) *cancelled = 1;
      if (context) reportNumberedMessage(*context, kCorruptEPSMessage, plateName, "", SInt16(reportMode));
      return false;
    }
    inks.push_back(std::move(ink));
  }
  ODGWorld* world = nullptr;
  if (!layerFitsDataBudget(width, height, 32, SInt64(inks.size() * inks[0].size())) ||
      createODGWorld(&world, width, height, 32) != 0) {
    reportPictureSizeRefused(context, opened.filename().string(), width, height, reportMode);
    return false;
  }
  for (SInt64 y = 0; y < height; ++y) {
    UInt8* row = world->pixels + y * world->rowBytes;
    for (SInt64 x = 0; x < width; ++x)
      for (int c = 0; c < 4; ++c) row[4 * x + c] = inks[std::size_t(c)][std::size_t(y * width + x)];
  }
  T_BildRecS* record = setImageDimensions(document, width, height);
  disposeODGWorld(&record->BildODGWorldPtr);
  record->BildODGWorldPtr = world;
  record->BitsProPixel = 32;
  record->QuellDatenSindCMYK = 1;
  record->Format = FOUR_CHAR_CODE("EPSF");
  setFormatNameText(record->Verfahren, "DCS");
  commitCMYKODGWorldToCurrentLayer(document);
  return true;
}

std::string postscriptRequestName(const DetectionRequest& r) {
  if (!r.name.empty() || !r.file) return r.name;
  return getNameStringOfFSRef(r.file);
}

}  // namespace postscript_reading


std::vector<UInt8> readFileWhole(const std::string& path) {
  std::vector<UInt8> bytes;
  std::error_code sized;
  const auto length = std::filesystem::file_size(path, sized);
  if (sized || length == 0 || length >= (std::uintmax_t(1) << 31)) return bytes;
  UserFileInput in(path, std::ios::binary);
  bytes.resize(std::size_t(length));
  if (!in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()))) bytes.clear();
  return bytes;
}

void setPostScriptTimeLimit(SInt64 seconds) { postscript_reading::gTimeLimitSeconds = seconds > 0 ? seconds : 60; }

bool isPostScriptData(const UInt8* bytes, SInt64 length, const std::string& fileName) {
  if (bytes && length >= 10 && std::memcmp(bytes, "%!PS-Adobe", 10) == 0) return true;
  const std::string extension = postscript_reading::postscriptExtensionOf(fileName);
  return extension == "PS" || extension == "EPS";
}

bool findDOSEPSPreview(const UInt8* bytes, SInt64 length, SInt64* offset, SInt64* previewLength) {
  if (!bytes || length < 30) return false;
  if (!(bytes[0] == 0xC5 && bytes[1] == 0xD0 && bytes[2] == 0xD3 && bytes[3] == 0xC6)) return false;
  const SInt64 at = postscript_reading::le32(bytes + 20), count = postscript_reading::le32(bytes + 24);
  if (at == 0 || count == 0 || at > length || count > length - at) return false;
  *offset = at;
  *previewLength = count;
  return true;
}

UInt8 hexDigitPairToByte(char high, char low) {
  return UInt8(postscript_reading::hexValue(high) << 4 | postscript_reading::hexValue(low));
}

void readPostScriptLine(const UInt8* bytes, SInt64* cursor, SInt64 length, std::string* line) {
  line->clear();
  SInt64 at = *cursor;
  while (at < length && bytes[at] != '\r' && bytes[at] != '\n') ++at;
  line->assign(reinterpret_cast<const char*>(bytes + *cursor), std::size_t(at - *cursor));
  for (int ends = 0; ends < 2 && at < length && (bytes[at] == '\r' || bytes[at] == '\n'); ++ends) ++at;
  *cursor = at;
}

bool extractHexCommentBlock(const UInt8* bytes, SInt64* cursor, std::string_view beginMarker,
                            std::string_view endMarker, std::vector<UInt8>* out, SInt64 length) {
  out->clear();
  if (!bytes || *cursor < 0 || *cursor >= length) return false;
  const SInt64 begin = postscript_reading::findText(bytes + *cursor, length - *cursor, beginMarker);
  if (begin < 0) return false;
  SInt64 at = *cursor + begin;
  std::string line;
  readPostScriptLine(bytes, &at, length, &line);  // the marker's own line
  while (at < length) {
    readPostScriptLine(bytes, &at, length, &line);
    if (line.compare(0, endMarker.size(), endMarker) == 0) break;
    std::size_t from = 0;
    for (int k = 0; k < 2 && from < line.size() && line[from] == '%'; ++k) ++from;
    for (int k = 0; k < 2 && from < line.size() && line[from] == ' '; ++k) ++from;
    if (line.size() - from <= 1) continue;
    // Digits in pairs; white space between them is no digit (readhexstring skips it).
    char high = 0;
    bool haveHigh = false;
    for (std::size_t k = from; k < line.size(); ++k) {
      if (postscript_reading::isPostScriptSpace(UInt8(line[k]))) continue;
      if (!haveHigh) {
        high = line[k], haveHigh = true;
      } else {
        out->push_back(hexDigitPairToByte(high, line[k]));
        haveHigh = false;
      }
    }
  }
  *cursor = at;
  if (out->empty()) return false;
  return true;
}

UInt8 readImageDataByte(const UInt8* bytes, SInt64* cursor, SInt32 binaryHex, SInt64 length) {
  SInt64 at = *cursor;
  if (!bytes || at < 0 || at >= length) return 0;
  if (binaryHex == 1) {
    *cursor = at + 1;
    return bytes[at];
  }
  if (binaryHex != 2) return 0;
  char digits[2] = {'0', '0'};
  for (char& digit : digits) {
    while (at < length && postscript_reading::isPostScriptSpace(bytes[at])) ++at;
    if (at >= length) break;
    digit = char(bytes[at++]);
  }
  *cursor = at;
  return hexDigitPairToByte(digits[0], digits[1]);
}

bool findPhotoshopImageData(const UInt8* bytes, SInt64 length, PhotoshopImageData* out) {
  constexpr std::string_view kMarker = "%ImageData:";
  const SInt64 window = std::min<SInt64>(length, 102400);
  const SInt64 found = postscript_reading::findText(bytes, window, kMarker);
  if (found < 0) return false;
  SInt64 at = found + SInt64(kMarker.size());
  PhotoshopImageData d;
  for (SInt64* field : {&d.columns, &d.rows, &d.depth, &d.mode, &d.padChannels, &d.blockSize, &d.binaryHex})
    *field = postscript_reading::readCommentNumber(bytes, &at, length);
  at += 2;  // the blank and the opening quote
  SInt64 end = at;
  while (end < length && bytes[end] != '"') ++end;
  if (at < end) d.dataStart.assign(reinterpret_cast<const char*>(bytes + at), std::size_t(end - at));
  *out = std::move(d);
  return true;
}

namespace {

/// The bytes the samples of an "%ImageData:" comment take (pad channels too); false when
/// they overflow.
bool imageDataBytes(const PhotoshopImageData& d, SInt64* needed) {
  SInt64 bits = 0, channels = 0, rowBytes = 0;
  postscript_reading::imageDataLayout(d, &bits, &channels);
  if (bits == 0 || d.columns < 1 || d.rows < 1 || d.padChannels < 0) return false;
  const SInt64 rowSamples = bits == 1 ? (d.columns + 7) / 8 : d.columns;
  return !__builtin_mul_overflow(rowSamples, channels + d.padChannels, &rowBytes) &&
         !__builtin_mul_overflow(rowBytes, d.rows, needed);
}

/// The hexadecimal digits from at, white space between them skipped, up to the first
/// other byte or `enough` digits; *stop the offset where the count stopped.
SInt64 hexDigitsFrom(const UInt8* bytes, SInt64 length, SInt64 at, SInt64 enough, SInt64* stop) {
  SInt64 digits = 0;
  for (; at < length && digits < enough; ++at) {
    if (std::isxdigit(bytes[at]))
      ++digits;
    else if (!postscript_reading::isPostScriptSpace(bytes[at]))
      break;
  }
  *stop = at;
  return digits;
}

/// Whether every sample an "%ImageData:" comment promises follows its data-start line
/// (ended by a carriage return or a line feed): as digit pairs where the data holds only
/// hexadecimal digits and white space (Pillow calls its hexadecimal data binary), else as
/// bytes for binary data. Such a file is whole without the %%EOF the conventions ask for.
bool imageDataIsWhole(const UInt8* bytes, SInt64 length) {
  PhotoshopImageData d;
  SInt64 needed = 0;
  if (!findPhotoshopImageData(bytes, length, &d) || d.dataStart.empty() || !imageDataBytes(d, &needed)) return false;
  SInt64 start = -1;
  for (const char* lineEnd : {"\r", "\n"}) {
    const SInt64 at = postscript_reading::findText(bytes, length, d.dataStart + lineEnd);
    if (at >= 0 && (start < 0 || at < start)) start = at;
  }
  if (start < 0) return false;
  const SInt64 at = start + SInt64(d.dataStart.size()) + 1;
  if (needed > length - at) return false;
  SInt64 stop = at;
  if (hexDigitsFrom(bytes, length, at, 2 * needed, &stop) >= 2 * needed) return true;
  // Binary data leaves the digits early, before the file ends.
  return d.binaryHex == 1 && stop < length;
}

}  // namespace

bool decodePhotoshopImageData(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes,
                              SInt64 length, const std::string& fileName, int reportMode, ProgressReporter* progress,
                              bool commitPixels) {
  PhotoshopImageData d;
  if (!findPhotoshopImageData(bytes, length, &d)) return false;
  SInt64 bits = 0, channels = 0;
  postscript_reading::imageDataLayout(d, &bits, &channels);
  T_BildRecS* record = document->bildPtr();
  if (bits == 0 || d.columns < 1 || d.rows < 1 || d.padChannels < 0) return false;
  if (d.binaryHex != 1 && d.binaryHex != 2) return false;
  // The samples start after the data-start string and its carriage return.
  const SInt64 start = postscript_reading::findText(bytes, length, d.dataStart + '\r');
  if (d.dataStart.empty() || start < 0) return false;
  // A few bytes must not buy a vast picture: one the data cannot plausibly fill is left
  // to the interpreter, which is held to its own limits.
  if (!layerFitsDataBudget(d.columns, d.rows, bits, length)) return false;
  // A comment that says binary over samples of hexadecimal digits throughout (as Pillow
  // writes them) is not told from binary data by its bytes: the interpreter, which reads
  // the program, draws it.
  SInt64 needed = 0, stop = 0;
  if (d.binaryHex == 1 && imageDataBytes(d, &needed) &&
      hexDigitsFrom(bytes, length, start + SInt64(d.dataStart.size()) + 1, 2 * needed, &stop) >= 2 * needed)
    return false;
  const SInt64 rowSamples = bits == 1 ? (d.columns + 7) / 8 : d.columns;

  setImageDimensions(document, d.columns, d.rows);
  record->BitsProPixel = SInt16(bits);
  if (d.mode == 1) fillGrayPalette(record->Palette, SInt32(bits), true);
  ODGWorld* world = nullptr;
  startLoadTiming(document);
  const int created = createODGWorld(&world, d.columns, d.rows, bits);
  if (created != 0) {
    stopLoadTiming(document);
    reportFileError(context, OSErr(created), "", reportMode);
    return false;
  }
  SInt64 cursor = start + SInt64(d.dataStart.size()) + 1;
  // Samples past the end of the data read as 0; the picture still opens, marked as one
  // whose data ended early.
  bool ranOut = false;
  const auto next = [&] {
    ranOut |= cursor >= length;
    return readImageDataByte(bytes, &cursor, SInt32(d.binaryHex), length);
  };
  const bool interleaved = d.blockSize == 1;
  for (SInt64 y = 0; y < d.rows; ++y) {
    UInt8* row = world->pixels + y * world->rowBytes;
    if (interleaved) {
      for (SInt64 x = 0; x < rowSamples; ++x) {
        if (d.mode == 1) {
          row[x] = UInt8(255 - next());
        } else {
          UInt8* pixel = row + 4 * x + (channels == 3 ? 1 : 0);
          for (SInt64 c = 0; c < channels; ++c) pixel[c] = next();
        }
        // The padding is the header's word, not the picture's: once the data has ended
        // it costs nothing (a count of 10^18 would otherwise spin for ever).
        for (SInt64 p = 0; p < d.padChannels && !ranOut; ++p) next();
      }
    } else {
      for (SInt64 plane = 0; plane < channels + d.padChannels; ++plane) {
        if (plane >= channels && ranOut) break;
        for (SInt64 x = 0; x < rowSamples; ++x) {
          const UInt8 v = next();
          if (plane >= channels) continue;
          if (d.mode == 1)
            row[x] = UInt8(255 - v);
          else
            row[4 * x + plane + (channels == 3 ? 1 : 0)] = v;
        }
      }
    }
    reportProgressValue(progress, SInt32((y + 1) * 100 / d.rows));
  }
  if (ranOut) reportIncompleteImageData(fileName);
  disposeODGWorld(&record->BildODGWorldPtr);
  record->BildODGWorldPtr = world;
  if (d.mode == 4) record->QuellDatenSindCMYK = 1;
  record->Format = FOUR_CHAR_CODE("EPSF");
  setFormatNameText(record->Verfahren, "Photoshop EPSF");
  stopLoadTiming(document);
  if (commitPixels) {
    if (d.mode == 4)
      commitCMYKODGWorldToCurrentLayer(document);
    else
      commitODGWorldToCurrentLayer(document, false, false);
  }
  return true;
}

bool appendStringToCommandBuffer(std::string_view text, std::vector<std::string>* command) {
  if (text.find('\0') != std::string_view::npos) return false;
  command->emplace_back(text);
  return true;
}

std::vector<std::string> buildPostScriptToPDFCommand(const std::string& sourcePath, const std::string& destinationPath,
                                                     const std::string& scratchFolder) {
  // Started through env, which gives the interpreter a temporary folder of its own.
  std::vector<std::string> command;
  for (const std::string& argument :
       {"TMPDIR=" + scratchFolder, "TEMP=" + scratchFolder, std::string(kGhostscriptPath), std::string("-dSAFER"),
        std::string("-dBATCH"), std::string("-dNOPAUSE"), std::string("-dEPSCrop"), std::string("-sDEVICE=pdfwrite"),
        postscript_reading::outputFileArgument(destinationPath), std::string("--"), sourcePath})
    if (!appendStringToCommandBuffer(argument, &command)) return {};
  return command;
}

bool pstopdf(const std::vector<std::string>& command, std::string* toolText) {
  if (command.empty()) return false;
  char buffer[kToolCaptureLimit + 1] = {};
  SInt32 count = 0;
  const int status = runShellCommandCaptureOutput(kEnvironmentPath, command, buffer, &count);
  if (toolText) toolText->assign(buffer, std::size_t(count));
  return status == 0;
}

bool convertPostScriptFileToPDF(const std::string& sourcePath, const std::string& destinationPath,
                                std::string* toolText) {
  std::remove(destinationPath.c_str());
  // The safe mode still lets a program read, write and delete in the interpreter's
  // temporary folder (the system's, where other programs keep their files): it gets an
  // empty folder of its own, removed after the run.
  const std::optional<std::string> scratch = makeUniqueAppTempURL(true, "postscript-", ".d");
  if (!scratch) return false;
  struct RemovedFolder {
    std::string path;
    ~RemovedFolder() {
      std::error_code error;
      std::filesystem::remove_all(path, error);
    }
  } removedFolder{*scratch};
  if (!pstopdf(buildPostScriptToPDFCommand(sourcePath, destinationPath, *scratch), toolText)) {
    // A run that failed may have written a part of a file: it is no PDF of ours.
    std::remove(destinationPath.c_str());
    return false;
  }
  std::FILE* f = openUserFileStream(destinationPath.c_str(), "rb");
  if (!f) return false;
  char head[5] = {};
  const bool pdf = std::fread(head, 1, 5, f) == 5 && std::memcmp(head, "%PDF-", 5) == 0;
  std::fclose(f);
  if (!pdf) std::remove(destinationPath.c_str());
  return pdf;
}

bool convertPostScriptFileToPDF(ODBContextManager* /*context*/, const FSRef* destinationFolder,
                                const std::string& pdfName, const FSRef* sourceFile) {
  if (!destinationFolder || !sourceFile || pdfName.empty() || pdfName.find('/') != std::string::npos) return false;
  const std::string source = POSIXPathOfFSRef(sourceFile), folder = POSIXPathOfFSRef(destinationFolder);
  std::error_code error;
  const auto length = SInt64(std::filesystem::file_size(source, error));
  if (source.empty() || folder.empty() || error) return false;
  // Made beside the target under a name of its own, put in its place only when whole.
  ODTemporaryFile part;
  part.path = folder + "/." + std::to_string(getpid()) + "-" + pdfName;
  bool converted = false;
  {
    const ScopedChildAddressSpace space(helperAddressSpace(decodeBudgetForData(length), length));
    const ScopedChildCpuTime time(postscript_reading::gTimeLimitSeconds.load());
    converted = convertPostScriptFileToPDF(source, part.path);
  }
  if (!converted) return false;
  std::filesystem::rename(part.path, folder + "/" + pdfName, error);
  if (error) return false;
  part.path.clear();
  return true;
}

bool readPostScriptFile(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                        const FSRef* file, const std::string& fileName, int reportMode, ProgressReporter* progress,
                        UInt8* cancelled, bool commitPixels, SubImageState* pageState) {
  if (!document || !isPostScriptData(bytes, length, fileName)) return false;
  ODUserDefaultsStore* defaults = context ? context->stdUserDefaults() : nullptr;
  const bool withoutHelper = defaults && defaults->boolForKey("ODEPSImportWithoutHelper");
  SInt64 offset = 0, previewLength = 0;
  const bool dosPreview = findDOSEPSPreview(bytes, length, &offset, &previewLength);
  // A browser preview shows the file's own preview and never runs the interpreter; so
  // does opening when the user chose to read EPS files without the PostScript helper
  // (a file without such an image is still converted).
  if (dosPreview && (reportMode == 4 || withoutHelper))
    return postscript_reading::readDOSEPSPreviewImage(context, document, bytes, length, progress);
  // The PostScript section of a DOS EPS file holds the comments.
  const UInt8* text = bytes;
  SInt64 textLength = length;
  bool cut = false;
  if (bytes && length >= 30 && bytes[0] == 0xC5 && bytes[1] == 0xD0 && bytes[2] == 0xD3 && bytes[3] == 0xC6) {
    const SInt64 at = postscript_reading::le32(bytes + 4), count = postscript_reading::le32(bytes + 8);
    if (at >= 30 && at <= length && count <= length - at) text = bytes + at, textLength = count;
    else cut = at >= 30 && at <= 0x7FFFFFFF && count > length - at;
  }
  // An EPS file that conforms to the structuring conventions ends with its %%EOF (or
  // its trailer): one without either was cut, though the interpreter draws what came,
  // unless every sample its "%ImageData:" comment promises is there.
  if (text && textLength > 16 && std::memcmp(text, "%!PS-Adobe-", 11) == 0) {
    const SInt64 lineEnd = std::min<SInt64>(textLength, 64);
    const bool eps = postscript_reading::findText(text, lineEnd, "EPSF") >= 0;
    const SInt64 tail = std::min<SInt64>(textLength, 4096);
    if (eps && postscript_reading::findText(text + textLength - tail, tail, "%%EOF") < 0 &&
        postscript_reading::findText(text + textLength - tail, tail, "%%Trailer") < 0 &&
        !imageDataIsWhole(text, textLength))
      cut = true;
  }
  if (text && textLength > 0) {
    SInt64 cursor = 0;
    std::vector<UInt8> resources;
    if (extractHexCommentBlock(text, &cursor, "%BeginPhotoshop:", "%EndPhotoshop", &resources, textLength))
      parsePhotoshopImageResources(context, document, resources.data(), SInt64(resources.size()), true, true, true,
                                   true, SInt16(reportMode), fileName);
    if (withoutHelper) {
      postscript_reading::takeEmbeddedProfile(document, text, textLength);
      if (decodePhotoshopImageData(context, document, text, textLength, fileName, reportMode, progress,
                                                       commitPixels))
        return true;
      document->bildPtr()->QuellDatenSindCMYK = 0;
    }
  }
  // The interpreter reads a file: the bytes recognised here (which a transfer decoding
  // may have taken out of a wrapper) written to one of ours, or the file itself when
  // only that is given.
  ODTemporaryFile copy;
  std::string sourcePath;
  if (bytes && length > 0) {
    const std::optional<std::string> path = makeUniqueAppTempURL(false, "postscript-", ".ps");
    if (!path) return false;
    copy.path = *path;
    if (!postscript_reading::writeWholeFile(copy.path, bytes, length)) {
      reportFileError(context, -34, fileName, reportMode);
      if (cancelled) *cancelled = 1;
      return false;
    }
    sourcePath = copy.path;
  } else if (file) {
    sourcePath = POSIXPathOfFSRef(file);
  }
  if (sourcePath.empty()) return false;
  const bool read = postscript_reading::importPostScriptThroughPDF(context, document, sourcePath, length, fileName,
                                                                   reportMode, progress, cancelled, pageState);
  if (read && cut) reportIncompleteImageData(fileName);
  return read;
}

bool readPostScriptImage(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                         const FSRef* file, const std::string& fileName, int reportMode, ProgressReporter* progress,
                         UInt8* cancelled, SubImageState* pageState) {
  if (!document) return false;
  const std::string extension = postscript_reading::postscriptExtensionOf(fileName);
  if (extension == "C" || extension == "M" || extension == "Y" || extension == "K")
    return postscript_reading::readDCSPlates(context, document, file, reportMode, progress, cancelled);
  return readPostScriptFile(context, document, bytes, length, file, fileName, reportMode, progress, cancelled, true,
                            pageState);
}

bool readPRNImage(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                  const std::string& fileName, int reportMode, ProgressReporter* progress, UInt8* cancelled) {
  if (!bytes || length <= 0 || postscript_reading::postscriptExtensionOf(fileName) != "PRN") return false;
  static constexpr char kJob[] = "%!PS-Adobe-3.0";
  constexpr SInt64 kJobLength = sizeof kJob - 1;
  const SInt64 window = std::min(length, kPRNSearchBytes);
  for (SInt64 at = 0; at + kJobLength <= window; ++at) {
    if (std::memcmp(bytes + at, kJob, std::size_t(kJobLength)) != 0) continue;
    // The job alone, without the printer-language prefix, read from a file of ours.
    return readPostScriptImage(context, document, bytes + at, length - at, nullptr, fileName, reportMode, progress,
                               cancelled);
  }
  return false;
}

bool readPostScriptImageRequest(DetectionRequest& r) {
  if (!r.data || !*r.data || !r.length) return false;
  return readPostScriptImage(r.context, r.document, *r.data, *r.length, r.file,
                             postscript_reading::postscriptRequestName(r), r.reportMode, r.progress, r.stopFlag,
                             static_cast<SubImageState*>(r.subImageState));
}

bool readPRNImageRequest(DetectionRequest& r) {
  if (!r.data || !*r.data || !r.length) return false;
  return readPRNImage(r.context, r.document, *r.data, *r.length, postscript_reading::postscriptRequestName(r), r.reportMode, r.progress,
                      r.stopFlag);
}

}  // namespace od
