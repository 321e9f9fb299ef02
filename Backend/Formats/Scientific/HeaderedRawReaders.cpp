/*
 * Recognises five kinds of scientific raw file and turns what their headers say into one
 * RawImportParameters, so that the decoding of the samples is left to importRawPixelData. A reader
 * tests the extension or file type first, takes its geometry from fixed offsets or text lines,
 * refuses what does not fit, and ends in importSamples. Two formats need a neighbouring file,
 * which readCompanion loads and CompanionFile frees. The writer goes the other way: it encodes
 * rows for writeGreyRows and leaves the outcome to codecFinishFile.
 */
#include "Backend/Formats/Scientific/HeaderedRawReaders.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Backend/Formats/Codec/RawPixelImport.h"
#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Formats/Scientific/GreyRowWriting.h"
#include "Backend/Formats/Scientific/HeaderWords.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/CommentText.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/StringLists/MessageReporting.h"

namespace od {

namespace {

// Hands the samples to the raw import; on success the method name goes into Verfahren.
bool importSamples(const CodecReadArgs& args, OSType format, const UInt8* bytes, SInt64 length,
                   const RawImportParameters& p, const char* method) {
  if (!importRawPixelData(args.context, args.document, format, bytes, length, p, args.alertKind, args.progress))
    return false;
  // The name is set only after the import has succeeded, so a declined file does not leave its
  // method in the record.
  getStr255(method, args.document->bildPtr()->Verfahren);
  return true;
}

// The frames choice is not made here: readers that have a say in it assign p.frames afterwards.
RawImportParameters greyParameters(SInt64 width, SInt64 height, SInt32 mode, SInt32 byteOrder, SInt64 offset) {
  RawImportParameters p;
  p.width = width, p.height = height;
  p.colorMode = kRawColorGray, p.mode = mode, p.subMode = 0, p.direct16BitMode = 0;
  p.byteOrder = byteOrder, p.offset = offset, p.interleaved = false;
  return p;
}

// The "frames" choice the user last made for raw imports.
bool framesAsPreferred(const CodecReadArgs& args) { return storedRawImportParameters(args.context).frames; }

// A file beside args.file, read within the reader's memory budget and freed with the holder.
struct CompanionFile {
  void* block = nullptr;
  UInt32 length = 0;
  // The block goes with the holder, so pointers from bytes() must not be used after the holder's
  // scope ends. The readers keep it alive until the import has returned.
  ~CompanionFile() { freeSizedBlock(&block); }
  const UInt8* bytes() const { return static_cast<const UInt8*>(block); }
};

// Reads the companion named like the file with the extension replaced (as given, then in
// lower case, since Linux names are case-sensitive); false when there is none.
bool readCompanion(const CodecReadArgs& args, const std::string& extension, CompanionFile* out) {
  if (!args.file) return false;
  // The document's own file name wins; the name of the file reference is used only when that is
  // empty.
  const std::string name = args.fileName.empty() ? getNameStringOfFSRef(args.file) : args.fileName;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  std::string lower = extension;
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  // The length is passed on as a UInt32, so the budget is held below UINT32_MAX; a larger budget
  // would wrap in the cast and become a small limit.
  const SInt64 ceiling = std::min<SInt64>(readerMemoryCeiling(), SInt64(UINT32_MAX) - 4096);
  // "INF" is looked for as INF and then as inf. For an extension given in lower case both attempts
  // use the same name.
  for (const std::string& ext : {extension, lower}) {
    FSRef sibling = *args.file;
    makeSiblingFSRef(&sibling, name.substr(0, dot + 1) + ext);
    if (!isFSRefValid(&sibling)) continue;
    // A companion that exists but cannot be read ends the search; the other spelling is not tried.
    if (readDataForkPrefix(&sibling, &out->block, &out->length, UInt32(ceiling)) != noErr || !out->block) return false;
    return true;
  }
  return false;
}

// A fixed 32-byte text up to its first 0x00 or 0xFF byte.
std::string readFixedPascalString(const UInt8* p) {
  // A text that fills all 32 bytes has no end mark, so the count is tested before the byte.
  // "Lens", 0xFF, "junk" gives "Lens", and a first byte of 0 gives an empty text.
  std::size_t n = 0;
  while (n < 32 && p[n] != 0x00 && p[n] != 0xFF) ++n;
  return std::string(reinterpret_cast<const char*>(p), n);
}

// u32 has already put the bytes in order, so copying the bits works for either byte order of the
// file: the bits 0xC1A40000 become -20.5.
float floatAt(const HeaderWords& h, SInt64 at) {
  const UInt32 bits = h.u32(at);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// Whom the unsupported-data-type message asks the user to write to: the setting
// "ODSupportMailAddress" when it holds one.
std::string supportAddress(ODBContextManager* context) {
  const PropertyValue v = context->stdUserDefaults()->objectForKey("ODSupportMailAddress");
  const std::string* text = v.asString();
  return text && !text->empty() ? *text : std::string("the author");
}

// The FPF and Analyze sizes are the ends of the last fields read: the text at 384 takes up to 32
// bytes (416), and the float at 108 takes 4 (112). The length tests against them make the
// unchecked reads of HeaderWords stay within the data. The SPE size is also the offset of the
// samples.
constexpr SInt64 kFPFHeaderBytes = 416;
constexpr SInt64 kSPEHeaderBytes = 4100;
constexpr SInt64 kAnalyzeHeaderBytes = 112;

}  // namespace

bool readFLIRImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length < kFPFHeaderBytes || getUpperCaseExtension(args.fileName) != "FPF")
    return false;
  const HeaderWords h{args.bytes, true};
  const SInt64 offset = h.s32(36), type = h.u16(42), width = h.u16(44), height = h.u16(46);
  auto text = [&](SInt64 at) { return readFixedPascalString(args.bytes + at); };
  auto number = [&](SInt64 at) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", double(floatAt(h, at)));
    return std::string(buffer);
  };
  const std::string lines[] = {"Camera name: " + text(120),          "Camera part number: " + text(152),
                               "Camera serial number: " + text(184), "Camera tmin: " + number(216),
                               "Camera tmax: " + number(220),        "Lens name: " + text(224),
                               "Lens part number: " + text(256),     "Lens serial number: " + text(288),
                               "Filter name: " + text(320),          "Filter part number: " + text(352),
                               "Filter serial number: " + text(384)};
  // The texts are appended before the geometry is tested, so a file refused just below still
  // leaves its camera details in the comment.
  T_BildRecS* rec = args.document->bildPtr();
  for (const std::string& line : lines) appendStringToComment(line, true, &rec->KommentarPtr, false);
  // The type is the index into this table. It is read unsigned, so the test for more than 3 is
  // enough to keep it within the four entries.
  static constexpr SInt32 kModes[] = {kRawGrayUnsigned16, kRawGraySigned32, kRawGrayFloat, kRawGrayDouble};
  if (type > 3 || width < 1 || height < 1 || offset < 0 || offset > args.length) return false;
  RawImportParameters p = greyParameters(width, height, kModes[type], kRawByteOrderLittleEndian, offset);
  p.frames = framesAsPreferred(args);
  return importSamples(args, FOUR_CHAR_CODE(".FPF"), args.bytes, args.length, p, "FPF");
}

bool readAnalyzeImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length < kAnalyzeHeaderBytes ||
      getUpperCaseExtension(args.fileName) != "HDR")
    return false;
  // The size field read little-endian equals the header's length (a big-endian header fails).
  const HeaderWords h{args.bytes, true};
  if (h.s32(0) != args.length) return false;
  // These fields are read as signed, so a side stored as 0x8000 or above turns negative and is
  // refused by the test for less than 1 further down.
  const SInt64 width = h.s16(42), height = h.s16(44), slices = h.s16(46);
  const SInt64 type = h.s16(70), bits = h.s16(72);
  CompanionFile image;
  // The image file is loaded before the data type is judged, so a header without its .img declines
  // with no message.
  if (!readCompanion(args, "img", &image)) return false;
  // Type 0 and depths other than 8 and 16 bits decline silently; a 32-bit float volume ends here.
  // A header that passes but has another type than 4, such as unsigned 8-bit samples, gets the
  // message instead.
  if (type == 0 || (bits != 8 && bits != 16)) return false;
  if (type != 4) {
    reportNumberedMessage(*args.context, 267, args.fileName, supportAddress(args.context), SInt16(args.alertKind));
    return false;
  }
  if (width < 1 || height < 1) return false;
  // The samples start where the header's voxel offset says (0 for a plain .img).
  const float voxOffset = floatAt(h, 108);
  // An offset that is negative, not a number or beyond the image file fails one of the comparisons
  // and counts as 0, so the cast only sees values within the file.
  const SInt64 offset = voxOffset > 0 && voxOffset < float(image.length) ? SInt64(voxOffset) : 0;
  RawImportParameters p = greyParameters(width, height, kRawGraySigned16, kRawByteOrderLittleEndian, offset);
  // More than one slice makes frames whatever the user's preference says, unlike the other readers
  // that set this field.
  p.frames = slices > 1;
  return importSamples(args, FOUR_CHAR_CODE(".hdr"), image.bytes(), image.length, p, "Analyze .hdr+.img");
}

bool readSPEImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length < kSPEHeaderBytes || getUpperCaseExtension(args.fileName) != "SPE")
    return false;
  const HeaderWords h{args.bytes, true};
  const SInt64 width = h.u16(42), type = h.u16(108), height = h.u16(656);
  if (type > 3 || width < 1 || height < 1) return false;
  // Types 0 and 1 (float and signed 32-bit) take 4 bytes, types 2 and 3 take 2. A 9 × 6 image of
  // type 3 thus needs 108 bytes after the header. Both sides come from 16-bit fields, so the
  // product cannot overflow 64 bits; extra bytes at the end are accepted.
  const SInt64 sampleBytes = type <= 1 ? 4 : 2;
  if (args.length - kSPEHeaderBytes < width * height * sampleBytes) return false;
  static constexpr SInt32 kModes[] = {kRawGrayFloat, kRawGraySigned32Too, kRawGraySigned16, kRawGrayUnsigned16};
  const RawImportParameters p = greyParameters(width, height, kModes[type], kRawByteOrderLittleEndian, kSPEHeaderBytes);
  return importSamples(args, FOUR_CHAR_CODE(".spe"), args.bytes, args.length, p, "SPE");
}

bool readCCDImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || getUpperCaseExtension(args.fileName) != "IMG") return false;
  CompanionFile info;
  if (!readCompanion(args, "INF", &info) || info.length < 200) return false;
  // Text lines ended by CR, LF or both.
  std::vector<std::string> lines;
  const char* text = reinterpret_cast<const char*>(info.bytes());
  // Empty lines are kept, because the values are found by line position. CR LF counts as one line
  // end; stepping over one byte only would put an empty line after each line and shift every later
  // index. Reading stops after the eighth line.
  for (UInt32 i = 0; i < info.length && lines.size() < 8;) {
    UInt32 end = i;
    while (end < info.length && text[end] != '\r' && text[end] != '\n') ++end;
    lines.emplace_back(text + i, end - i);
    i = end + (end + 1 < info.length && text[end] == '\r' && text[end + 1] == '\n' ? 2 : 1);
  }
  if (lines.size() < 8 || lines[0] != "CCD_IMAGE_FILE") return false;
  // Reads a decimal number after leading blanks and gives -1 for anything else, which the tests
  // below refuse. "  16 x" gives 16, since a blank ends the number, while "", "-5" and "12a" give
  // -1. Digits are taken only while the value is below 1,000,000, so "10000000" leaves a digit
  // over and also gives -1.
  auto integer = [](const std::string& s) {
    SInt64 v = 0;
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    if (i == s.size()) return SInt64(-1);
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])) && v < 1000000; ++i) v = v * 10 + (s[i] - '0');
    return i == s.size() || s[i] == ' ' ? v : SInt64(-1);
  };
  const SInt64 bits = integer(lines[5]), width = integer(lines[6]), height = integer(lines[7]);
  if ((bits != 8 && bits != 16) || width < 1 || height < 1) return false;
  // The sides come from a text file and may be huge, so they are weighed against the length of the
  // sample file before the document takes them on.
  if (!layerFitsDataBudget(width, height, 16, args.length)) {
    reportPictureSizeRefused(args.context, args.fileName, width, height, args.alertKind);
    return false;
  }
  setImageDimensions(args.document, width, height);
  args.document->bildPtr()->BitsProPixel = 8;
  RawImportParameters p = greyParameters(width, height, kRawGraySigned16, kRawByteOrderBigEndian, 0);
  p.frames = framesAsPreferred(args);
  return importSamples(args, FOUR_CHAR_CODE("RAW "), args.bytes, args.length, p, "FUJI");
}

bool readWBINImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length < 8 || args.fileType != FOUR_CHAR_CODE("WBIN")) return false;
  const HeaderWords h{args.bytes, false};
  const SInt64 width = h.u32(0), height = h.u32(4);
  const SInt64 samples = (args.length - 8) / 4;
  // The division comes first so that the multiplication cannot overflow: once height equals
  // samples / width, width × height is at most samples. For 9 × 6 the length must be 224: 223
  // bytes give 53 samples and 53 / 9 = 5, not 6, while 225 bytes pass the division and fail the
  // exact comparison.
  if (width < 1 || height < 1 || width > samples || height != samples / width || width * height * 4 + 8 != args.length)
    return false;
  RawImportParameters p = greyParameters(width, height, kRawGrayFloat, kRawByteOrderBigEndian, 8);
  p.frames = framesAsPreferred(args);
  return importSamples(args, FOUR_CHAR_CODE("WBIN"), args.bytes, args.length, p, "MacWavelets WBIN");
}

bool writeWBINImage(const CodecWriteArgs& args) {
  if (!args.image) return false;
  const SInt64 width = SInt64(CGBitmapContextGetWidth(args.image));
  const SInt64 height = SInt64(CGBitmapContextGetHeight(args.image));
  const auto* base = static_cast<const UInt8*>(CGBitmapContextGetData(args.image));
  // The width limit keeps a row's byte count within the UInt32 it is written with: 0x3FFFFFFF × 4
  // = 0xFFFFFFFC. The height limit is what the header's 32-bit field can hold.
  if (!base || width < 1 || height < 1 || width > 0x3FFFFFFF || height > 0xFFFFFFFFLL) return false;
  // One row of grey values and one of floats, however wide the image.
  std::vector<UInt8> grey(static_cast<std::size_t>(width)), row(static_cast<std::size_t>(width) * 4);
  FSIORefNum fork = 0;
  if (!createAndOpenSaveFile(args.context, args.fileName, kApplicationCreator, FOUR_CHAR_CODE("WBIN"), &fork, false,
                             &args.folder, args.alertKind, args.written))
    return false;
  auto write = [&](const UInt8* bytes, SInt64 count) {
    return writeForkBytesReportingError(args.context, fork, UInt32(count), bytes, args.alertKind);
  };
  auto putBigEndian = [](UInt8* at, UInt32 v) {
    at[0] = UInt8(v >> 24), at[1] = UInt8(v >> 16), at[2] = UInt8(v >> 8), at[3] = UInt8(v);
  };
  UInt8 header[8];
  putBigEndian(header, UInt32(width));
  putBigEndian(header + 4, UInt32(height));
  // If the header cannot be written, no row is attempted. The file's byte order does not depend on
  // the machine, since putBigEndian works by shifts.
  const bool ok = write(header, 8) && writeGreyRows(args, fork, grey.data(), width * 4, [&](UInt8* values) {
                    for (SInt64 x = 0; x < width; ++x) {
                      // Grey 128 is the zero point: 64 becomes -6.4 and 255 becomes 12.7.
                      const float f = float(int(values[x]) - 128) / 10.0f;
                      UInt32 bits;
                      std::memcpy(&bits, &f, 4);
                      putBigEndian(row.data() + 4 * x, bits);
                    }
                    // The same buffer is returned for each row; writeGreyRows has written it
                    // before it asks for the next one.
                    return row.data();
                  });
  // A failed or cancelled save keeps the old file.
  return codecFinishFile(args, fork, ok);
}

}  // namespace od
