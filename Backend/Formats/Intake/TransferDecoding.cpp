#include "Backend/Formats/Intake/TransferDecoding.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstring>

#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Base64.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Platform/CarbonCore/DateTimeUtils.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Platform/CarbonCore/ReplacingFile.h"

namespace od {
namespace {

constexpr std::size_t npos = std::string::npos;
// Markers of the mail decoders are looked for within this many bytes.
constexpr std::size_t kMarkerWindow = 10240;
constexpr std::size_t kHeaderWindow = 4096;

std::string fileNameOf(const FSRef* file) { return getNameStringOfFSRef(file); }

std::string transferUpperExtension(const std::string& name) {
  std::size_t dot = name.rfind('.');
  if (dot == npos) return {};
  std::string ext = name.substr(dot + 1);
  for (char& c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
  return ext;
}

void report(ODBContextManager* context, SInt32 number, const std::string& name, int mode) {
  if (context) reportNumberedMessage(*context, number, name, "", SInt16(mode));
}

// The marker's first position from start up to lastStart (inclusive) inside the
// data; a byte below 9 at a candidate position ends the search (binary data).
std::size_t findMarker(const UInt8* data, std::size_t length, std::string_view marker, std::size_t start,
                       std::size_t lastStart) {
  if (marker.empty() || length < marker.size()) return npos;
  std::size_t last = std::min(lastStart, length - marker.size());
  for (std::size_t i = start; i <= last; ++i) {
    if (data[i] < 9) return npos;
    if (std::memcmp(data + i, marker.data(), marker.size()) == 0) return i;
  }
  return npos;
}

bool isBase64Char(UInt8 c) { return base64CharacterValue(c) >= 0 || c == '='; }

// Base64 over text that arrives in pieces (lines, and lines cut at 255 characters):
// the group under way is carried from one piece to the next, so a cut inside a group
// loses nothing. Characters outside the alphabet are skipped; the first "=" ends the
// data (a group ended by one "=" gives two bytes, by two one byte).
struct Base64Stream {
  UInt32 group = 0;
  int count = 0;
  bool ended = false;  // an "=" was met

  void feed(const UInt8* text, std::size_t length, std::vector<UInt8>* out) {
    for (std::size_t i = 0; i < length && !ended; ++i) {
      UInt8 c = text[i];
      if (c == '=') {
        if (count == 2) out->push_back(UInt8(group >> 4));
        if (count == 3) {
          out->push_back(UInt8(group >> 10));
          out->push_back(UInt8(group >> 2));
        }
        ended = true;
        return;
      }
      int v = base64CharacterValue(c);
      if (v < 0) continue;
      group = (group << 6) | UInt32(v);
      if (++count == 4) {
        out->push_back(UInt8(group >> 16));
        out->push_back(UInt8(group >> 8));
        out->push_back(UInt8(group));
        group = 0;
        count = 0;
      }
    }
  }
  void feed(std::string_view text, std::vector<UInt8>* out) {
    feed(reinterpret_cast<const UInt8*>(text.data()), text.size(), out);
  }
};

// Mail text read as the decoders read it: lines of at most 255 characters, a longer
// line in several pieces. Each piece tells whether it begins a line, so that markers
// ("=yend", "end", a boundary, a blank line) are recognised at line starts only and
// a decoder's state runs on across the pieces of one line.
struct MailLines {
  const UInt8* data;
  std::size_t length;
  std::size_t pos;
  std::string piece;
  bool startsLine = true;
  bool continues = false;  // the current line goes on in the next piece

  MailLines(const UInt8* d, std::size_t n, std::size_t from) : data(d), length(n), pos(from) {}

  // The next piece; false at the end of the data.
  bool next() {
    std::size_t before = pos;
    startsLine = !continues;
    piece = readMailLine(data, length, &pos, &continues);
    return pos != before;
  }
  // Passes over what is left of the current line.
  void skipRestOfLine() {
    while (continues && next()) {
    }
  }
};

// The MIME body from a position to the end of the data: characters outside the
// alphabet (indents, line ends) are skipped; the first "=", a blank line after some
// data or a boundary line ("--") ends the part.
std::vector<UInt8> decodeBase64Body(const UInt8* data, std::size_t length, std::size_t start) {
  std::vector<UInt8> out;
  Base64Stream base64;
  MailLines lines(data, length, start);
  while (!base64.ended && lines.next()) {
    if (lines.startsLine && lines.piece.empty() && !out.empty()) break;
    if (lines.startsLine && lines.piece.rfind("--", 0) == 0) break;
    base64.feed(lines.piece, &out);
  }
  return out;
}

UInt32 readBE32(const UInt8* p) { return UInt32(p[0]) << 24 | UInt32(p[1]) << 16 | UInt32(p[2]) << 8 | p[3]; }

}  // namespace

std::string readMailLine(const UInt8* data, std::size_t length, std::size_t* pos, bool* continues) {
  std::string line;
  std::size_t p = *pos;
  while (p < length && data[p] != '\r' && data[p] != '\n' && line.size() < 255) line.push_back(char(data[p++]));
  const bool atLineEnd = p < length && (data[p] == '\r' || data[p] == '\n');
  if (atLineEnd) {
    ++p;
    if (p < length && (data[p] == '\r' || data[p] == '\n')) ++p;
  }
  if (continues) *continues = !atLineEnd && p < length;
  *pos = p;
  return line;
}

bool isBase64Line(std::string_view line) {
  if (line.empty()) return false;
  for (char c : line)
    if (!isBase64Char(UInt8(c))) return false;
  return true;
}

std::string safeDecodedFileName(std::string_view name) {
  std::size_t slash = name.find_last_of('/');
  if (slash != npos) name.remove_prefix(slash + 1);
  std::string out;
  for (char c : name)
    if (UInt8(c) >= 0x20 && c != 0x7F) out.push_back(c);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  if (out.size() > 255) out.resize(255);
  if (out.empty() || out == "." || out == "..") out = "decoded";
  return out;
}

bool writeDecodedFile(std::string_view name, OSType type, OSType creator, const UInt8* dataFork,
                      std::size_t dataLength, const UInt8* resourceFork, std::size_t resourceLength, FSRef* out) {
  std::string folder = makeTemporaryFolderPath();
  if (folder.empty()) return false;
  std::string safe = safeDecodedFileName(name);
  std::string path = folder + "/" + safe;
  // A decoded file of an earlier open may stand under this name: a plain file of ours
  // is replaced; anything else (a folder, a link) is left and a free name is taken.
  struct stat st;
  if (lstat(path.c_str(), &st) == 0) {
    if (S_ISREG(st.st_mode))
      unlink(path.c_str());
    else
      path = makeUniqueFilePath(path);
  }
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = writeAllBytes(fd, dataFork, dataLength) == 0;
  ok = (::close(fd) == 0) && ok;
  FSRef ref{};
  if (ok) ok = FSRefFromPOSIXPath(path, &ref) == noErr;
  if (ok) {
    FileInfo info{};
    getFSRefFinderInfo(&ref, &info);
    info.fileType = type;
    info.fileCreator = creator;
    setFSRefFinderInfo(&ref, &info);
  }
  if (ok && resourceFork && resourceLength) {
    HFSUniStr255 forkName;
    FSGetResourceForkName(&forkName);
    FSIORefNum fork = 0;
    ok = FSOpenFork(&ref, forkName.length, forkName.unicode, fsWrPerm, &fork) == noErr;
    if (ok) {
      UInt32 written = 0;
      OSErr w = FSWriteFork(fork, fsFromStart, 0, UInt32(resourceLength), resourceFork, &written);
      OSErr c = FSCloseFork(fork);
      ok = w == noErr && c == noErr && written == resourceLength;
    }
  }
  if (!ok) {
    if (!FSRefIsNull(&ref)) FSDeleteObject(&ref);
    else unlink(path.c_str());
    return false;
  }
  setStationeryFlag(&ref);
  *out = ref;
  return true;
}

// ---- MacBinary ---------------------------------------------------------------------

bool decodeMacBinary(ODBContextManager*, FSRef* file, const UInt8* data, std::size_t length) {
  if (!data || length < 128) return false;
  if (data[0] != 0 || data[74] != 0 || data[82] != 0 || data[1] < 1 || data[1] > 63) return false;
  std::string name(reinterpret_cast<const char*>(data + 2), data[1]);
  OSType type = readBE32(data + 65), creator = readBE32(data + 69);
  UInt32 dataLength = readBE32(data + 83), rsrcLength = readBE32(data + 87);
  if ((dataLength | rsrcLength) > 0x7FFFFF) return false;
  if (dataLength == 0 && rsrcLength == 0) return false;
  if (128ull + dataLength + rsrcLength != length) return false;
  // The resource fork starts at the next multiple of 128 behind the data fork; it must
  // lie inside the data, which the exact-length rule alone does not ensure.
  std::size_t rsrcStart = 128 + ((std::size_t(dataLength) + 127) / 128) * 128;
  if (rsrcLength && rsrcStart + rsrcLength > length) return false;
  FSRef out{};
  if (!writeDecodedFile(name, type, creator, data + 128, dataLength, rsrcLength ? data + rsrcStart : nullptr,
                        rsrcLength, &out))
    return false;
  *file = out;
  return true;
}

// ---- MIME and vCard pictures -------------------------------------------------------

bool decodeMIMEPicture(ODBContextManager* context, FSRef* file, const UInt8* data, std::size_t length,
                       int reportMode, bool acceptOctetStream, SInt32* decodedFileCount) {
  if (!data || !length) return false;
  std::string name = fileNameOf(file);
  // UTF-16 text is reduced to its low bytes first.
  std::vector<UInt8> narrowed;
  if (length >= 2 && ((data[0] == 0xFE && data[1] == 0xFF) || (data[0] == 0xFF && data[1] == 0xFE))) {
    std::size_t first = data[0] == 0xFE ? 3 : 2;
    std::size_t count = (length - 2) / 2;
    narrowed.reserve(count);
    for (std::size_t i = 0; i < count && first + 2 * i < length; ++i) narrowed.push_back(data[first + 2 * i]);
    data = narrowed.data();
    length = narrowed.size();
    if (!length) return false;
  }
  bool handled = false;
  std::size_t position = npos;
  bool wholeTextIsBase64 = false;
  std::size_t from = 0;
  std::size_t message = findMarker(data, length, "Content-Type: message/", 0, kMarkerWindow);
  if (message != npos) from = message + std::strlen("Content-Type: message/");
  std::size_t image = findMarker(data, length, "Content-Type: image/", from, length);
  if (image != npos) {
    position = image;
  } else {
    std::size_t octet = findMarker(data, length, "Content-Type: application/octet-stream", 0, length);
    if (octet != npos && acceptOctetStream) {
      position = octet;
    } else if (octet != npos) {
      report(context, 113, name, reportMode);
      clearFSRef(file);
      handled = true;
    }
    if (position == npos) {
      for (std::string_view marker : {"ENCODING=BASE64;JPEG:", "ENCODING=BASE64:", "Content-Transfer-Encoding: base64"}) {
        std::size_t hit = findMarker(data, length, marker, 0, kMarkerWindow);
        if (hit != npos) {
          position = hit + marker.size();
          break;
        }
      }
    }
    if (position == npos && transferUpperExtension(name) == "TXT") {
      std::size_t pos = 0;
      std::string first = readMailLine(data, length, &pos);
      std::string second = readMailLine(data, length, &pos);
      if (isBase64Line(first) && isBase64Line(second) && first.size() == second.size() && first.size() < 200) {
        position = 0;
        wholeTextIsBase64 = true;
      }
    }
    if (position == npos) return handled;
  }
  // Skip to the first line that is base64 text; without one, decode from the position.
  // Only a text found to be base64 as a whole starts at once: a part header at the
  // very start of the data (position 0 too) is not base64 to decode.
  std::size_t start = position;
  if (!wholeTextIsBase64) {
    MailLines lines(data, length, position);
    for (std::size_t at = lines.pos; lines.next(); at = lines.pos) {
      if (lines.startsLine && isBase64Line(lines.piece)) {
        start = at;
        break;
      }
    }
  }
  std::vector<UInt8> decoded = decodeBase64Body(data, length, start);
  if (decoded.empty()) return handled;
  FSRef out{};
  std::string outName = "MIME (" + std::to_string(TickCount()) + ")";
  if (!writeDecodedFile(outName, FOUR_CHAR_CODE("BINA"), kApplicationCreator, decoded.data(), decoded.size(),
                        nullptr, 0, &out))
    return handled;
  *file = out;
  if (decodedFileCount) *decodedFileCount = 1;
  return true;
}

// ---- Whole base64 files ------------------------------------------------------------

bool decodeWholeBase64(ODBContextManager*, FSRef* file, const UInt8* data, std::size_t length) {
  if (!data || !length) return false;
  std::size_t lineChars = 0;
  for (std::size_t i = 0; i < length; ++i) {
    UInt8 c = data[i];
    if (c == '\r' || c == '\n') {
      if (i + 10 < length && lineChars % 4 != 0) return false;
      lineChars = 0;
    } else if (isBase64Char(c)) {
      ++lineChars;
    } else {
      return false;
    }
  }
  std::vector<UInt8> decoded;
  Base64Stream base64;
  base64.feed(data, length, &decoded);
  if (!base64.ended || decoded.size() <= 16) return false;
  FSRef out{};
  if (!writeDecodedFile(fileNameOf(file), FOUR_CHAR_CODE("BINA"), kApplicationCreator, decoded.data(),
                        decoded.size(), nullptr, 0, &out))
    return false;
  *file = out;
  return true;
}

// ---- yEnc --------------------------------------------------------------------------

bool decodeYEnc(ODBContextManager* context, FSRef* file, const UInt8* data, std::size_t length, int reportMode) {
  if (!data || !length) return false;
  std::size_t begin = findMarker(data, length, "=ybegin ", 0, kHeaderWindow);
  if (begin == npos) return false;
  std::size_t nameAt = findMarker(data, length, "name=", begin, begin + kHeaderWindow);
  if (nameAt == npos) return false;
  MailLines lines(data, length, nameAt + 5);
  lines.next();
  std::string yname = lines.piece;
  while (!yname.empty() && yname.back() == ' ') yname.pop_back();
  lines.skipRestOfLine();
  std::string fileName = fileNameOf(file);
  std::size_t peek = lines.pos;
  if (readMailLine(data, length, &peek).rfind("=ypart", 0) == 0) {
    report(context, 185, fileName, reportMode);
    return false;
  }
  std::vector<UInt8> decoded;
  bool sawEnd = false;
  // An escape at the end of one piece applies to the first character of the next
  // piece of the same line; a new line starts unescaped.
  bool escaped = false;
  while (lines.next()) {
    if (lines.startsLine) {
      if (lines.piece.empty()) break;
      if (lines.piece.rfind("=yend", 0) == 0) {
        sawEnd = true;
        break;
      }
      escaped = false;
    }
    for (char ch : lines.piece) {
      UInt8 c = UInt8(ch);
      if (!escaped && c == '=') {
        escaped = true;
        continue;
      }
      decoded.push_back(UInt8(escaped ? c - 106 : c - 42));
      escaped = false;
    }
  }
  FSRef out{};
  if (decoded.empty() || !writeDecodedFile(yname, FOUR_CHAR_CODE("BINA"), kApplicationCreator, decoded.data(),
                                           decoded.size(), nullptr, 0, &out)) {
    report(context, 184, fileName, reportMode);
    return false;
  }
  if (!sawEnd) report(context, 184, fileName, reportMode);
  *file = out;
  return true;
}

// ---- uuencode ----------------------------------------------------------------------

bool decodeUUEncode(ODBContextManager* context, FSRef* file, const UInt8* data, std::size_t length,
                    int reportMode) {
  if (!data || !length) return false;
  std::size_t begin = findMarker(data, length, "begin ", 0, kHeaderWindow);
  if (begin == npos || begin + 10 > length) return false;
  const UInt8* mode = data + begin + 6;
  if (!std::isdigit(mode[0]) || !std::isdigit(mode[1]) || !std::isdigit(mode[2]) || mode[3] != ' ') return false;
  MailLines lines(data, length, begin + 10);
  lines.next();
  std::string uname = lines.piece;
  if (uname.size() > 31) uname.resize(31);
  lines.skipRestOfLine();
  std::vector<UInt8> decoded;
  bool sawEnd = false;
  while (lines.next()) {
    // A line's count covers at most 84 characters: further pieces of a long line hold
    // nothing to decode.
    if (!lines.startsLine) continue;
    const std::string& line = lines.piece;
    if (line.empty()) break;
    if (line == "end") {
      sawEnd = true;
      break;
    }
    std::size_t count = std::size_t((UInt8(line[0]) - 32) & 63);
    std::size_t produced = 0;
    for (std::size_t i = 1; i + 3 < line.size() && produced < count; i += 4) {
      UInt8 v[4];
      for (int k = 0; k < 4; ++k) v[k] = UInt8((UInt8(line[i + k]) - 32) & 63);
      UInt8 bytes[3] = {UInt8(v[0] << 2 | v[1] >> 4), UInt8(v[1] << 4 | v[2] >> 2), UInt8(v[2] << 6 | v[3])};
      for (int k = 0; k < 3 && produced < count; ++k, ++produced) decoded.push_back(bytes[k]);
    }
  }
  std::string fileName = fileNameOf(file);
  FSRef out{};
  if (decoded.empty() || !writeDecodedFile(uname, FOUR_CHAR_CODE("BINA"), kApplicationCreator, decoded.data(),
                                           decoded.size(), nullptr, 0, &out)) {
    report(context, 111, fileName, reportMode);
    return false;
  }
  if (!sawEnd) report(context, 111, fileName, reportMode);
  *file = out;
  return true;
}

// ---- The chain ---------------------------------------------------------------------

bool decodeTransferEncodings(ODBContextManager* context, FSRef* file, const UInt8* data, std::size_t length,
                             int reportMode, SInt32* decodedFileCount) {
  if (decodedFileCount) *decodedFileCount = 0;
  if (!data || !length || !file) return false;
  if (transferUpperExtension(fileNameOf(file)) == "MHT") return false;
  return decodeMacBinary(context, file, data, length) ||
         decodeMIMEPicture(context, file, data, length, reportMode, false, decodedFileCount) ||
         decodeWholeBase64(context, file, data, length) || decodeYEnc(context, file, data, length, reportMode) ||
         decodeUUEncode(context, file, data, length, reportMode);
}

}  // namespace od
