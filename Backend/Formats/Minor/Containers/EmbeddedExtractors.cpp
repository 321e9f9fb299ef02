/*
 * Finds a picture embedded in another program's document, isolates its bytes and hands them to the
 * GIF, JPEG, PNG or PCX reader, which fills the record of args.document. The readers first check
 * the extension, a signature or both and return false for data that is not theirs. After a
 * successful read the container's name is set through codecSetFormat, so that call has to follow
 * the picture reader. Web archives and DCX files are paged: the page chooser picks one part, and
 * the page count and index then go into the record. The Webshots check decodes nothing and ends in
 * false.
 */
#include "Backend/Formats/Minor/Containers/EmbeddedExtractors.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "Backend/Formats/JPEGFiles/JPEGReader.h"
#include "Backend/Formats/Minor/Containers/EmbeddedContainers.h"
#include "Backend/Formats/Minor/MinorSupport.h"
#include "Backend/Formats/Raster/GIFReader.h"
#include "Backend/Formats/Raster/PC/PCXCodec.h"
#include "Backend/Formats/Raster/PNGReader.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/Base64.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/ByteStreams.h"
#include "Backend/Utils/Files/TemporaryFiles.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/StringLists/MessageReporting.h"

namespace od {

namespace {

// Gives 0 to 15 for a hex digit of either case and -1 for another character; decodeQuotedPrintable
// relies on the negative value to tell a malformed escape from a byte.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string lowerText(std::string_view s) {
  std::string out(s);
  // The cast is needed because std::tolower is undefined for negative values, which bytes from
  // 0x80 up give where char is signed.
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A view over the same bytes, nothing copied, so it is valid only as long as the data. The length
// must not be negative, since it is cast to an unsigned size.
std::string_view asText(const UInt8* bytes, SInt64 length) {
  return {reinterpret_cast<const char*>(bytes), std::size_t(length)};
}

/// The positions of a header text in the data, each search after the previous match;
/// binary data ends the search.
std::vector<SInt64> findPartHeaders(const UInt8* bytes, SInt64 length, std::string_view header) {
  std::vector<SInt64> found;
  SInt64 at = 0;
  // The search goes on behind each hit: with the 20 characters of "Content-Type: image/", a hit at
  // 100 continues at 120. Reaching kMHTMaxParts ends it without an error, so later parts are not
  // counted as pages.
  while (found.size() < kMHTMaxParts && at < length &&
         findStringInBuffer(bytes, header, length, &at, length, 1) == 1) {
    found.push_back(at);
    at += SInt64(header.size());
  }
  return found;
}

// The count must be at least 1: with 0 the upper bound would be -1, below the lower one, which
// std::clamp does not allow. Both callers return earlier when they have no pages.
SInt32 mhtPageOf(const CodecReadArgs& args, std::size_t count) {
  return std::clamp<SInt32>(nextSubImageIndex(SInt32(count), args.alertKind, args.subImageState), 0,
                            SInt32(count) - 1);
}

// The page is zero-based and the count is not. Both callers store them only after the picture
// reader has succeeded.
void setPages(ODDocumentData* document, SInt32 count, SInt32 page) {
  T_BildRecS* rec = document->bildPtr();
  rec->Seiten = count;
  rec->AktSeite = page;
}

/// A copy of the data in a new SizedBlock of the record (freeing what it held).
void keepPartData(void** holder, const UInt8* bytes, SInt64 length) {
  freeSizedBlock(holder);
  void* block = newSizedBlock(std::uint64_t(length));
  // If no block can be had, the caller is not told, so a missing extra part does not fail the
  // picture.
  if (!block) return;
  std::memcpy(block, bytes, std::size_t(length));
  *holder = block;
}

}  // namespace

std::vector<UInt8> decodeQuotedPrintable(std::string_view text) {
  std::vector<UInt8> out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '=') {
      if (i + 1 < text.size() && text[i + 1] == '\n') {
        ++i;
        continue;
      }
      if (i + 2 < text.size() && text[i + 1] == '\r' && text[i + 2] == '\n') {
        i += 2;
        continue;
      }
      // A digit past the end counts as invalid, so an '=' as the last character reads nothing
      // beyond the text and is kept.
      const int hi = i + 1 < text.size() ? hexValue(text[i + 1]) : -1;
      const int lo = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
      // Both digits must be valid: "=3D" gives 3 << 4 | 13 = 61, the character '='. In "=G1" the
      // first digit is -1, so only '=' is written here, and 'G' and '1' follow as ordinary
      // characters in the next rounds.
      if (hi >= 0 && lo >= 0) {
        out.push_back(UInt8(hi << 4 | lo));
        i += 2;
        continue;
      }
      out.push_back(UInt8(c));
    } else if (c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
      // A hard line break stands for CR LF.
      out.push_back('\r');
      out.push_back('\n');
      // The LF of a CR LF pair is skipped here, otherwise the next round would write it as a
      // second line end. A CR without LF is no line break and goes out unchanged below.
      if (c == '\r') ++i;
    } else {
      out.push_back(UInt8(c));
    }
  }
  return out;
}

std::optional<std::vector<UInt8>> decodeMIMEPart(std::string_view part) {
  // The header block ends at the first empty line.
  std::size_t bodyStart = std::string_view::npos;
  // Both forms of empty line are searched and the earlier end wins, so a "\n\n" inside the body
  // does not move the start of a CR LF part. In "A: b\r\n\r\nxy" the match is at 4 and the body
  // starts at 8.
  for (std::string_view end : {"\r\n\r\n", "\n\n"}) {
    const std::size_t at = part.find(end);
    if (at != std::string_view::npos && at + end.size() < bodyStart) bodyStart = at + end.size();
  }
  if (bodyStart == std::string_view::npos || bodyStart >= part.size()) return std::nullopt;
  // Names and values are lowered together, so "Base64" also matches the comparisons below.
  const std::string headers = lowerText(part.substr(0, bodyStart));
  std::string encoding;
  const std::size_t key = headers.find("content-transfer-encoding:");
  if (key != std::string::npos) {
    // 26 is the length of the key with its colon. The value runs to the next white space or ';'. A
    // part without this header leaves the encoding empty and its body undecoded.
    std::size_t v = key + 26;
    while (v < headers.size() && (headers[v] == ' ' || headers[v] == '\t')) ++v;
    while (v < headers.size() && !std::isspace(static_cast<unsigned char>(headers[v])) && headers[v] != ';')
      encoding.push_back(headers[v++]);
  }
  std::string_view body = part.substr(bodyStart);
  // The body ends before the next boundary line.
  const std::size_t boundary = body.find("\n--");
  if (boundary != std::string_view::npos) body = body.substr(0, boundary + 1);
  // The line end before the boundary belongs to the boundary.
  if (body.size() >= 2 && body.substr(body.size() - 2) == "\r\n") body.remove_suffix(2);
  else if (!body.empty() && body.back() == '\n') body.remove_suffix(1);
  if (body.empty()) return std::nullopt;
  if (encoding == "base64") return base64DecodedData(body, true);
  if (encoding == "quoted-printable") return decodeQuotedPrintable(body);
  // 7bit, 8bit and binary bodies as they stand.
  return std::vector<UInt8>(body.begin(), body.end());
}

bool decodeMIMEPartToFile(ODTemporaryFile* holder, FSRef* fileOut, std::string_view part) {
  const std::optional<std::vector<UInt8>> data = decodeMIMEPart(part);
  // A part without a body gives false here before a file is written.
  return data && writeTempDataFile(holder, fileOut, ".dat", SInt64(data->size()), data->data());
}

bool readMHTImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length <= 0 || minorExtension(args) != "MHT") return false;
  std::vector<SInt64> parts = findPartHeaders(args.bytes, args.length, "Content-Type: image/");
  // Octet streams are searched only when there is no image part, so the two kinds do not mix in
  // one page count.
  if (parts.empty()) parts = findPartHeaders(args.bytes, args.length, "Content-Type: application/octet-stream");
  if (parts.empty()) return false;
  const SInt32 page = mhtPageOf(args, parts.size());
  const SInt64 from = parts[std::size_t(page)];
  // The view runs from the chosen header to the end of the archive; decodeMIMEPart finds the
  // boundary itself.
  const std::optional<std::vector<UInt8>> picture = decodeMIMEPart(asText(args.bytes + from, args.length - from));
  // The lower bound covers the look at p[0] and p[1], the upper one the cast to SInt32.
  if (!picture || picture->size() < 4 || picture->size() > 0x7FFFFFFF) return false;
  const UInt8* p = picture->data();
  const auto n = SInt32(picture->size());
  // The declared image type is not consulted: the readers are tried in turn and the first success
  // stops the chain. The JPEG reader is called only for data starting FF D8.
  const bool read =
      readGIFImage(args.document, p, n, args.fileName, nullptr, args.firstOnly) ||
      ((p[0] == 0xFF && p[1] == 0xD8) &&
       readJPEGImage(args.context, args.document, p, n, nullptr, FOUR_CHAR_CODE("JPEG"), 0, true, 0,
                     SInt16(args.alertKind), 0, false, 0, 0)) ||
      readPNGImage(args.context, args.document, p, n, args.fileName, args.alertKind, args.progress, nullptr);
  if (!read) return false;
  codecSetFormat(args.document, "MHT", FOUR_CHAR_CODE(".MHT"));
  setPages(args.document, SInt32(parts.size()), page);
  setFileURLFromFSRef(args.document, args.file);
  return true;
}

bool readPDNThumbnail(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length < 4 || minorExtension(args) != "PDN" ||
      std::memcmp(args.bytes, "PDN3", 4) != 0)
    return false;
  const std::string_view text = asText(args.bytes, args.length);
  const std::size_t key = text.find("<thumb png=\"");
  if (key == std::string_view::npos) return false;
  // The Base64 text up to the closing quote (or its padding); other characters skipped.
  std::string digits;
  // 12 is the length of the searched key, so the loop starts at the first digit. Without a closing
  // quote or padding it runs to the end of the data.
  for (std::size_t i = key + 12; i < text.size() && text[i] != '"' && text[i] != '='; ++i)
    if (base64CharacterValue(static_cast<unsigned char>(text[i])) >= 0) digits.push_back(text[i]);
  const std::optional<std::vector<UInt8>> png = base64DecodedData(digits);
  if (!png || png->empty() || png->size() > 0x7FFFFFFF) return false;
  if (!readPNGImage(args.context, args.document, png->data(), SInt32(png->size()), args.fileName, args.alertKind,
                    args.progress, nullptr))
    return false;
  // The format code found in the record after the PNG read is passed back in, so only the name
  // changes.
  codecSetFormat(args.document, "Preview of PDN", args.document->bildPtr()->Format);
  return true;
}

bool readMTFImage(const CodecReadArgs& args) {
  // 9 bytes are the 5 of the head plus one 4-byte part length, the least a file with one part has.
  if (!args.document || !args.bytes || args.length < 9 || std::memcmp(args.bytes, "MTF", 3) != 0 ||
      minorExtension(args) != "MTF")
    return false;
  const SInt64 count = args.bytes[4];
  // The whole length table must lie in the file before it is read: 3 parts need 5 + 4 * 3 = 17
  // bytes.
  if (count < 1 || count > 10 || 5 + 4 * count > args.length) return false;
  SInt64 at = 5 + 4 * count;
  if (!findEmbeddedImageSignature(args.bytes, args.length, &at, args.length)) return false;
  // The parts follow each other from the first picture; one reaching beyond the file
  // is refused.
  std::vector<SInt64> starts, lengths;
  for (SInt64 k = 0; k < count; ++k) {
    const SInt64 length = minorBE32(args.bytes + 5 + 4 * k);
    // Comparing with what is left keeps the position inside the file for the next round. With 100
    // bytes left a length of 100 passes, while 101 refuses the whole file, even if the first part
    // is complete.
    if (length > args.length - at) return false;
    starts.push_back(at);
    lengths.push_back(length);
    at += length;
  }
  if (lengths[0] < 4 || lengths[0] > 0x7FFFFFFF) return false;
  if (!readJPEGImage(args.context, args.document, args.bytes + starts[0], SInt32(lengths[0]), nullptr,
                     FOUR_CHAR_CODE("JPEG"), 0, true, 0, SInt16(args.alertKind), 0, false, 0, 0))
    return false;
  T_BildRecS* rec = args.document->bildPtr();
  // The length is tested first, so an empty or one-byte part at the end of the file is not read
  // past.
  auto isGIF = [&](std::size_t k) { return lengths[k] >= 2 && std::memcmp(args.bytes + starts[k], "GI", 2) == 0; };
  // Extra parts are kept only in files of exactly three. A second part that is no GIF goes to
  // mp3DataPtr without a further check, and the third is then kept if it is a GIF. When the second
  // part is the GIF, the third is left out.
  if (count == 3) {
    if (isGIF(1)) {
      keepPartData(&rec->gifDataPtr, args.bytes + starts[1], lengths[1]);
    } else {
      keepPartData(&rec->mp3DataPtr, args.bytes + starts[1], lengths[1]);
      if (isGIF(2)) keepPartData(&rec->gifDataPtr, args.bytes + starts[2], lengths[2]);
    }
  }
  codecSetFormat(args.document, "MTF", rec->Format);
  return true;
}

bool readSnagitProjectImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length <= 10 || minorExtension(args) != "SNAGPROJ") return false;
  const std::string_view text = asText(args.bytes, args.length);
  const std::size_t at = text.find("\x89PNG\r\n\x1A\n");
  // Ten bytes or fewer from the signature on are refused: in a 16-byte file a signature at 6 gives
  // 6 >= 16 - 10.
  if (at == std::string_view::npos || SInt64(at) >= args.length - 10) return false;
  if (!readPNGImage(args.context, args.document, args.bytes + at, SInt32(std::min<SInt64>(args.length - SInt64(at), 0x7FFFFFFF)),
                    args.fileName, args.alertKind, args.progress, nullptr))
    return false;
  codecSetFormat(args.document, "SNAGPROJ", args.document->bildPtr()->Format);
  return true;
}

bool readDCXImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length < 8 || minorLE32(args.bytes) != 0x3ADE68B1) return false;
  std::vector<SInt64> pages;
  // A page the file ends before (its offset beyond the data): the file was cut, and that
  // page and the ones after it are lost.
  bool pagesLost = false;
  for (SInt64 at = 4;; at += 4) {
    // The list must close with a zero offset inside the data; running off the end refuses the
    // file.
    if (at + 4 > args.length) return false;
    const SInt64 offset = minorLE32(args.bytes + at);
    if (offset == 0) break;
    // This needs a page already found. A first offset beyond the data falls through to the refusal
    // below.
    if (offset >= args.length && !pages.empty()) {
      pagesLost = true;
      break;
    }
    if (offset >= args.length || args.bytes[offset] != 0x0A) return false;
    pages.push_back(offset);
  }
  if (pages.empty()) return false;
  // Each page's data runs to the next page (the last one's to the end of the file).
  const auto pageEnd = [&](std::size_t i) {
    // Offsets need not ascend: for pages at 16, 900 and 500 the first ends at 900, and the second,
    // whose successor lies before it, runs to the end of the file.
    return i + 1 < pages.size() && pages[i + 1] > pages[i] ? pages[i + 1] : args.length;
  };
  const SInt32 page = mhtPageOf(args, pages.size());
  // The copy keeps the document pointer but narrows the bytes to one page, so the PCX reader fills
  // the caller's record and sees no other page's offset list.
  CodecReadArgs pcx = args;
  pcx.bytes = args.bytes + pages[std::size_t(page)];
  pcx.length = pageEnd(std::size_t(page)) - pages[std::size_t(page)];
  if (!readPCXImage(pcx)) return false;
  codecSetFormat(args.document, "DCX", FOUR_CHAR_CODE("DCXx"));
  setPages(args.document, SInt32(pages.size()), page);
  // The pages not opened are walked too: a file whose other pages end before their rows
  // (or were cut off) is no whole document, though the page shown is.
  for (std::size_t i = 0; i < pages.size() && !pagesLost; ++i)
    if (SInt32(i) != page && !pcxPageWhole(args.bytes + pages[i], pageEnd(i) - pages[i])) pagesLost = true;
  if (pagesLost)
    reportDamagedImageData(args.context, args.fileName, "pages of it are cut short or lost", args.alertKind);
  return true;
}

bool readWebshotsImage(const CodecReadArgs& args) {
  const std::string ext = minorExtension(args);
  // No document is asked for, since nothing is written to a record. The file type alone is enough
  // when the extension differs.
  if (!args.bytes || (ext != "WBZ" && ext != "WBC" && args.fileType != FOUR_CHAR_CODE("WBZf"))) return false;
  const std::string_view text = asText(args.bytes, args.length);
  // A "WWBB" block counts when an end marker follows it somewhere: when the last one
  // lies after it.
  const std::size_t lastEnd = text.rfind("\xFF\xD9");
  std::size_t pictures = 0;
  for (std::size_t at = text.find("WWBB"); at != std::string_view::npos; at = text.find("WWBB", at + 4))
    if (lastEnd != std::string_view::npos && lastEnd >= at + 4) ++pictures;
  // A file without "WWBB" still counts as one picture when it holds FF D8; without this line it
  // would be declined with no notice.
  if (text.find("WWBB") == std::string_view::npos && text.find("\xFF\xD8") != std::string_view::npos) pictures = 1;
  if (pictures >= 1 && args.context)
    reportNumberedMessage(*args.context, kWebshotsMessage, args.fileName, "", SInt16(args.alertKind));
  return false;
}

}  // namespace od
