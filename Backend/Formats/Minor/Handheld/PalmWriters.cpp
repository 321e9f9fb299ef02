/*
 * Builds one of two Palm databases in memory, chosen by a save option, and writes the finished
 * bytes at the end. The image viewer path puts the picture on a 16-bit canvas, cuts that into
 * pieces of whole rows, codes the pieces if asked, then lays out header, record list and pieces.
 * The photo path has the JPEG save make a temporary file, reads it back and cuts its bytes into
 * records. Both compute record offsets before any record is appended, so sizes must be settled
 * first and the header lengths must match the bytes put out.
 */
#include "Backend/Formats/Minor/Handheld/PalmWriters.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Backend/Formats/JPEGFiles/JPEGWriter.h"
#include "Backend/Formats/Minor/Handheld/PalmDatabase.h"
#include "Backend/Formats/Minor/Softimage.h"
#include "Backend/Formats/Retro/RetroSupport.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Platform/CarbonCore/UserFileInput.h"

namespace od {

namespace {

constexpr SInt64 kPalmMinimumSide = 160;
constexpr SInt64 kPalmPieceLimit = 32000;
constexpr SInt64 kPalmPhotoRecordBytes = 4096;
// Fills both the creation and modification date of a viewer database, so its bytes don't depend on
// the clock.
constexpr UInt32 kPalmViewerDate = 114377902;
constexpr SInt32 kPalmCanvasNote = 11;

// Counts equal bytes from p, at least 1 and at most 128, the longest run one control byte can
// hold. The caller keeps p below count.
SInt64 palmRunAt(const UInt8* d, SInt64 p, SInt64 count) {
  SInt64 r = 1;
  while (p + r < count && r < 128 && d[p + r] == d[p]) ++r;
  return r;
}

/// The database header: name, attributes, version, three dates, modification number,
/// application and sort info, type, creator, seed, next list, record count.
void putPalmDatabaseHeader(RetroBytes& b, const std::vector<UInt8>& name, UInt16 attributes, UInt16 version,
                       UInt32 date, const char* type, const char* creator, SInt64 records) {
  b.insert(b.end(), name.begin(), name.end());
  putBE16(b, attributes);
  putBE16(b, version);
  putBE32(b, date);
  putBE32(b, date);
  for (int i = 0; i < 4; ++i) putBE32(b, 0);  // backup date, modification number, app and sort info
  putTag(b, type);
  putTag(b, creator);
  putBE32(b, 0);
  putBE32(b, 0);
  putBE16(b, UInt32(records));
}

std::string palmSaveName(const CodecWriteArgs& args) { return args.targetName.empty() ? args.fileName : args.targetName; }

// Only reports, and stays silent without a context; the caller still has to return false.
void refusePalmSave(const CodecWriteArgs& args, const std::string& why) {
  if (args.context)
    reportMessageByMode(*args.context, "The file \"" + palmSaveName(args) + "\" cannot be saved as a Palm database: " + why,
                        SInt16(args.alertKind));
}

}  // namespace

// Control bytes 129 to 255 repeat the next byte 2 to 128 times (run + 127); 0 to 127 announce 1 to
// 128 literal bytes (length - 1). 128 is never written. Empty input gives empty output.
std::vector<UInt8> encodePalmRuns(const UInt8* d, SInt64 count) {
  std::vector<UInt8> out;
  out.reserve(std::size_t(count + count / 128 + 2));
  SInt64 p = 0;
  while (p < count) {
    const SInt64 r = palmRunAt(d, p, count);
    if (r >= 2) {
      out.push_back(UInt8(r + 127));
      out.push_back(d[p]);
      p += r;
      continue;
    }
    SInt64 literal = 1;
    for (;;) {
      while (p + literal < count && literal < 128 && d[p + literal] != d[p + literal - 1]) ++literal;
      // The scan stopped on a byte equal to its predecessor, on the limit or at the end. Stepping
      // back one puts the literal's end before a possible run, so the run can be measured whole.
      if (literal > 1) --literal;
      const SInt64 v = p + literal + 1 >= count ? 1 : palmRunAt(d, p + literal, count);
      // A pair inside a literal stays there, since a run of its own would save nothing. A B C C
      // becomes 3 A B C C, while A B C C C becomes 1 A B, then 130 C.
      if (v < 3) literal += v;
      literal = std::min({literal, SInt64(128), count - p});
      if (v >= 3 || literal >= 128 || p + literal >= count) break;
    }
    out.push_back(UInt8(literal - 1));
    out.insert(out.end(), d + p, d + p + literal);
    p += literal;
  }
  return out;
}

// Decodes UTF-8 by hand and keeps the low byte of each character: C3 A9 gives code E9 and is
// stored as E9, the euro sign 20AC as AC. Stopping at 31 leaves the last byte zero.
std::vector<UInt8> palmDatabaseName(const std::string& utf8) {
  std::vector<UInt8> name(32, 0);
  std::size_t at = 0, written = 0;
  while (at < utf8.size() && written < 31) {
    const UInt8 c = UInt8(utf8[at]);
    UInt32 code = c;
    std::size_t n = 1;
    if (c >= 0xF0) code = c & 0x07, n = 4;
    else if (c >= 0xE0) code = c & 0x0F, n = 3;
    else if (c >= 0xC0) code = c & 0x1F, n = 2;
    for (std::size_t k = 1; k < n && at + k < utf8.size(); ++k) code = code << 6 | (UInt8(utf8[at + k]) & 0x3F);
    at += n;
    // Characters beyond the basic plane become a surrogate pair: its first unit's low byte.
    if (code >= 0x10000) code = 0xD800 + ((code - 0x10000) >> 10);
    name[written++] = UInt8(code);
  }
  return name;
}

bool writePalmDatabase(const CodecWriteArgs& args) {
  switch (codecOptionInteger(args, "ODSaveOptionPalmVariant", 0)) {
    case 0: return writePalmImageViewer(args);
    case 1: return writePalmPhotoDatabase(args);
    default: return false;
  }
}

bool writePalmImageViewer(const CodecWriteArgs& args) {
  RetroSource s;
  if (!retroOpenSource(args, &s)) return false;
  const bool runs = codecOptionInteger(args, "ODSaveOptionFireViewerCompression", 1) != 0;
  const SInt64 width = args.width, height = args.height;
  const SInt64 canvasWidth = std::max(width, kPalmMinimumSide), canvasHeight = std::max(height, kPalmMinimumSide);
  // The piece headers store both sides in 16 bits.
  if (canvasWidth > 0xFFFF || canvasHeight > 0xFFFF) {
    refusePalmSave(args, "its sides are limited to 65,535 pixels.");
    return false;
  }
  const SInt64 rowLength = canvasWidth * 2;
  // Whole rows a piece; a row longer than a piece makes a piece of its own.
  const SInt64 rowsPerPiece = std::clamp<SInt64>(kPalmPieceLimit / rowLength, 1, canvasHeight);
  const SInt64 pieceBytes = rowsPerPiece * rowLength;
  const SInt64 total = rowLength * canvasHeight;
  const SInt64 pieces = (canvasHeight + rowsPerPiece - 1) / rowsPerPiece;
  if (pieces > kPalmMaxPieces) {
    refusePalmSave(args, "it would need more than 12,781 pieces.");
    return false;
  }
  if (width < kPalmMinimumSide || height < kPalmMinimumSide)
    if (args.context) showNumberedNote(*args.context, kPalmCanvasNote, palmSaveName(args), SInt16(args.alertKind));

  // The canvas in 5-6-5, the picture in its lower left corner, black around it.
  std::vector<UInt8> canvas(std::size_t(total), 0);
  std::vector<UInt8> expanded(std::size_t(4 * width));
  // A picture 60 high on a 160 canvas starts at row 100; the zeroed canvas supplies the black
  // above and to the right.
  const SInt64 top = canvasHeight - height;
  for (SInt64 y = 0; y < height; ++y) {
    expandRowToRGB32(s, y, expanded.data());
    UInt8* row = canvas.data() + (top + y) * rowLength;
    for (SInt64 x = 0; x < width; ++x) {
      const UInt8* p = expanded.data() + 4 * x;
      // Byte 0 of each expanded pixel is skipped. Green keeps five bits, placed in the upper five
      // of its six, so white becomes 0xFFDF.
      const UInt32 v = UInt32(p[1] >> 3) << 11 | UInt32(p[2] >> 3) << 6 | UInt32(p[3] >> 3);
      row[2 * x] = UInt8(v >> 8), row[2 * x + 1] = UInt8(v);
    }
    if (retroWriteCancelled(args, y, height)) return false;
  }

  std::vector<std::vector<UInt8>> coded;
  std::vector<SInt64> stored, sizes;
  for (SInt64 i = 0; i < pieces; ++i) {
    const SInt64 start = i * pieceBytes, size = std::min(pieceBytes, total - start);
    sizes.push_back(size);
    if (runs) {
      // Each piece is coded separately, so no run crosses into the next and each can be decoded
      // alone.
      coded.push_back(encodePalmRuns(canvas.data() + start, size));
      stored.push_back(SInt64(coded.back().size()));
    } else {
      stored.push_back(size);
    }
  }
  const std::vector<UInt8> name = palmDatabaseName(palmSaveName(args));
  RetroBytes file;
  putPalmDatabaseHeader(file, name, 0, 0, kPalmViewerDate, "vIMG", "View", pieces);
  SInt64 offset = kPalmHeaderBytes + 8 * pieces;
  for (SInt64 i = 0; i < pieces; ++i) {
    putBE32(file, UInt32(offset));
    // The numbers step by 256; even the last of 12,781 pieces gets 0x40A16C00, leaving the top
    // byte at 0x40.
    putBE32(file, UInt32(0x406F8000 + 256 * i));
    offset += kPalmPieceHeaderBytes + stored[std::size_t(i)];
  }
  // Offsets are 32-bit fields. Nothing is on disk yet, so the buffer is simply dropped.
  if (offset > 0xFFFFFFFFll) {
    refusePalmSave(args, "the file would pass 4 GB.");
    return false;
  }
  for (SInt64 i = 0; i < pieces; ++i) {
    // From here to the canvas height the fields take 70 bytes, the length the offsets must have
    // allowed for.
    file.insert(file.end(), name.begin(), name.end());
    file.push_back(runs ? 33 : 32);  // variant 4 (16-bit pieces), raw or run-length
    file.push_back(4);
    putBE32(file, 0);
    putBE32(file, 0);
    putBE16(file, UInt32(i));
    putBE16(file, UInt32(pieces));
    // The unpacked size, even when the piece is run-length coded.
    putBE32(file, UInt32(i + 1 < pieces ? pieceBytes : sizes[std::size_t(i)]));
    putBE32(file, 0);
    putBE32(file, 0);
    for (int k = 0; k < 4; ++k) putBE16(file, 0);  // reserved, reserved, anchor x, anchor y
    putBE16(file, UInt32(canvasWidth));
    putBE16(file, UInt32(canvasHeight));
    if (runs) {
      file.insert(file.end(), coded[std::size_t(i)].begin(), coded[std::size_t(i)].end());
    } else {
      const UInt8* from = canvas.data() + i * pieceBytes;
      file.insert(file.end(), from, from + sizes[std::size_t(i)]);
    }
  }
  return codecWriteFile(args, FOUR_CHAR_CODE("PDB "), file.data(), SInt64(file.size()));
}

bool writePalmPhotoDatabase(const CodecWriteArgs& args) {
  if (!args.context || !args.document || !args.image) return false;
  // The picture as JPEG through the JPEG save, in a temporary file beside the new one.
  const std::string folder = POSIXPathOfFSRef(&args.folder);
  const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
  const std::string jpegName = ".od-palm-" + std::to_string(ticks) + ".jpg";
  FSRef jpegRef{};
  const bool encoded =
      writeJPEGFromContext(args.context, args.document, args.image, args.width, args.height, jpegName, args.folder,
                           FOUR_CHAR_CODE("JPEG"), false, args.alertKind, nullptr, args.context->savePrefsPtr(),
                           &jpegRef, nullptr);
  const std::filesystem::path jpegPath = std::filesystem::path(folder) / jpegName;
  std::vector<UInt8> jpeg;
  if (encoded) {
    UserFileInput in(jpegPath, std::ios::binary);
    jpeg.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::error_code ignored;
  // Runs after a failed encode too, and after the stream has closed; a failed removal doesn't stop
  // the save.
  std::filesystem::remove(jpegPath, ignored);
  if (jpeg.empty()) return false;
  // Rounds up: 10,000 bytes need three records, of 4,096, 4,096 and 1,808.
  const SInt64 records = (SInt64(jpeg.size()) + kPalmPhotoRecordBytes - 1) / kPalmPhotoRecordBytes;
  if (records > kPalmMaxRecords) {
    refusePalmSave(args, "its JPEG data would need more than 1,023 records.");
    return false;
  }

  // The name: the save's name with the extension ".jpg", its first 32 bytes.
  std::string base = palmSaveName(args);
  // A leading dot isn't taken for an extension: "a.b.png" gives "a.b.jpg", but ".cover" gives
  // ".cover.jpg".
  if (const std::size_t dot = base.rfind('.'); dot != std::string::npos && dot > 0) base.resize(dot);
  base += ".jpg";
  std::vector<UInt8> name(32, 0);
  std::memcpy(name.data(), base.data(), std::min<std::size_t>(32, base.size()));
  // Moves Unix time to the 1904 epoch.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch()).count() + 2082844800ll;
  RetroBytes file;
  file.reserve(std::size_t(kPalmHeaderBytes + 8 * records + 2 + 8 * records) + jpeg.size());
  putPalmDatabaseHeader(file, name, 1, 4, UInt32(seconds), "Foto", "Foto", records);
  for (SInt64 i = 0; i < records; ++i) {
    // Only the last record can be short, so a fixed step of 4,104 bytes (tag, length, data) finds
    // each start. The 2 counts the zero bytes after the list.
    putBE32(file, UInt32(kPalmHeaderBytes + 8 * records + 2 + i * (kPalmPhotoRecordBytes + 8)));
    putBE32(file, UInt32(i + 1));
  }
  putBE16(file, 0);
  for (SInt64 i = 0; i < records; ++i) {
    const SInt64 start = i * kPalmPhotoRecordBytes, size = std::min<SInt64>(kPalmPhotoRecordBytes, SInt64(jpeg.size()) - start);
    putTag(file, "DBLK");
    putBE32(file, UInt32(size));
    file.insert(file.end(), jpeg.begin() + start, jpeg.begin() + start + size);
  }
  // This is the file's Finder creator; the one inside the database stays "Foto".
  const OSType creator =
      codecOptionInteger(args, "ODSaveOptionUsePalmCreator", 0) != 0 ? FOUR_CHAR_CODE("Gld1") : kApplicationCreator;
  FSIORefNum fork = 0;
  if (!createAndOpenSaveFile(args.context, args.fileName, creator, FOUR_CHAR_CODE("IMVS"), &fork, false, &args.folder,
                             args.alertKind, args.written))
    return false;
  return codecFinishFile(
      args, fork, writeForkBytesReportingError(args.context, fork, UInt32(file.size()), file.data(), args.alertKind));
}

}  // namespace od
