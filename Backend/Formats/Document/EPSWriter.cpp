#include "Backend/Formats/Document/EPSWriter.h"

#include <cmath>
#include <ctime>
#include <new>
#include <string>

#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/ProgressReporter.h"
#include "Platform/CarbonCore/MacErrors.h"

namespace od {

namespace eps_writing {

struct OpenFork {
  FSIORefNum fork = 0;
  bool open = false;
  ~OpenFork() {
    if (open) FSAbandonFork(fork);  // an unfinished file never replaces the old one
  }
};

constexpr const char* kRunLengthProlog[] = {
    "/rlestr1 1 string def", "/readrlestring {", "/rlestr exch def", "  currentfile rlestr1 readhexstring pop",
    "  0 get", "  dup 127 le {", "    currentfile rlestr 0", "    4 3 roll", "    1 add  getinterval",
    "    readhexstring pop", "    length", "  } {", "    256 exch sub dup", "    currentfile rlestr1 readhexstring pop",
    "    0 get", "    exch 0 exch 1 exch 1 sub {", "      rlestr exch 2 index put", "    } for", "    pop",
    "  } ifelse", "} bind def", "/readstring {", "  dup length 0 {", "    3 copy exch", "    1 index sub",
    "    getinterval", "    readrlestring", "    add", "    2 copy le { exit } if", "  } loop", "  pop pop",
    "} bind def"};

std::string creationDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  return text;
}

/// The text going out, handed to the file in pieces.
struct Output {
  ODBContextManager* context;
  FSIORefNum fork;
  int reportMode;
  std::string lineEnding;
  std::string pending;
  int hexOnLine = 0;

  void line(const std::string& text) { pending += text, pending += lineEnding; }
  void hex(UInt8 value) {
    static constexpr char kDigits[] = "0123456789abcdef";
    pending += kDigits[value >> 4], pending += kDigits[value & 15];
    if (++hexOnLine == 40) hexOnLine = 0, pending += lineEnding;
  }
  bool flush() {
    if (pending.empty()) return true;
    const bool ok =
        writeForkBytesReportingError(context, fork, UInt32(pending.size()), pending.data(), reportMode);
    pending.clear();
    return ok;
  }
};

}  // namespace eps_writing

std::vector<UInt8> encodeEPSRunLengthRow(const UInt8* values, SInt64 n) {
  std::vector<UInt8> out;
  SInt64 u = 0;
  while (u < n) {
    if (u == n - 1) {
      out.push_back(0), out.push_back(values[u]);
      ++u;
      continue;
    }
    SInt64 j = 1;
    while (j < 128 && u + j < n && values[u + j] == values[u]) ++j;
    if (j >= 3) {
      out.push_back(UInt8(256 - j)), out.push_back(values[u]);
      u += j;
      continue;
    }
    // Literals up to the next pair of equal values (which may start a run).
    SInt64 k = 2;
    bool pair = false;
    for (; k <= 127 && u + k < n; ++k)
      if (values[u + k - 2] == values[u + k - 1]) {
        pair = true;
        break;
      }
    const SInt64 count = pair ? k - 1 : k;
    out.push_back(UInt8(count - 1));
    out.insert(out.end(), values + u, values + u + count);
    u += count;
  }
  return out;
}

bool writeEPSFImage(ODBContextManager* context, ODDocumentData* document, CGContextRef image, SInt64 width,
                    SInt64 height, const std::string& name, const FSRef* folder, const ODUserDefaultsStore* options,
                    int reportMode, ProgressReporter* progress, FSRef* written) {
  using namespace eps_writing;
  const SInt64 process = options ? options->integerForKey("ODSaveOptionEPSFProcess") : 0;
  const SInt64 ending = options ? options->integerForKey("ODSaveOptionEPSFLineEnding") : 0;
  const bool gray = image && ODQIsBitmapContextGray(image) && CGBitmapContextGetBitsPerPixel(image) == 8;
  if (width <= 0 || height <= 0 || !image || !CGBitmapContextGetData(image) ||
      SInt64(CGBitmapContextGetWidth(image)) < width || SInt64(CGBitmapContextGetHeight(image)) < height ||
      (!gray && CGBitmapContextGetBitsPerPixel(image) != 32)) {
    reportFileError(context, paramErr, name, reportMode);
    return false;
  }
  if (process != 0 && process != 1) {
    // The JPEG encoding is not built: refused, never written in another.
    reportFileError(context, unimpErr, name, reportMode);
    return false;
  }
  try {
    const T_BildRecS* rec = document ? document->bildPtr() : nullptr;
    const SInt64 xdpi = rec && rec->Xdpi >= 1 ? SInt64(std::lround(rec->Xdpi)) : 72;
    const SInt64 ydpi = rec && rec->Ydpi >= 1 ? SInt64(std::lround(rec->Ydpi)) : 72;
    const SInt64 w72 = width * 72 / xdpi, h72 = height * 72 / ydpi;
    const std::string W = std::to_string(width), H = std::to_string(height);
    const std::string points = std::to_string(w72) + " " + std::to_string(h72);

    OpenFork out;
    if (!createAndOpenSaveFile(context, name, FOUR_CHAR_CODE("ODLT"), FOUR_CHAR_CODE("EPSF"), &out.fork, false,
                               folder, reportMode, written))
      return false;
    out.open = true;
    Output o{context, out.fork, reportMode, ending == 0 ? "\r" : ending == 1 ? "\r\n" : ending == 2 ? "\n" : "", {}};
    o.line("%!PS-Adobe-3.0 EPSF-3.0");
    o.line("%%Creator: Ordalith 7");
    o.line("%%Title: " + name);
    o.line("%%CreationDate: " + creationDate());
    o.line("%%Pages: 1");
    o.line("%%BoundingBox: 0 0 " + points);
    o.line("%%EndComments");
    o.line("%%BeginProlog");
    if (process == 1) {
      for (const char* l : kRunLengthProlog) o.line(l);
    } else {
      o.line("/readstring {");
      o.line("  currentfile exch readhexstring pop");
      o.line("} bind def");
    }
    if (gray) {
      o.line("/picstr " + W + " string def");
    } else {
      for (const char* c : {"r", "g", "b"}) o.line(std::string("/") + c + "picstr " + W + " string def");
    }
    o.line("%%EndProlog");
    o.line("%%Page: 1 1");
    o.line("gsave");
    o.line("0 0 translate");
    o.line(points + " scale");
    o.line(W + " " + H + " 8");
    o.line("[ " + W + " 0 0 -" + H + " 0 " + H + " ]");
    if (gray) {
      o.line("{ picstr readstring }");
      o.line("image");
    } else {
      o.line("{ rpicstr readstring }");
      o.line("{ gpicstr readstring }");
      o.line("{ bpicstr readstring }");
      o.line("true 3");
      o.line("colorimage");
    }
    if (!o.flush()) return false;

    const auto* base = static_cast<const UInt8*>(CGBitmapContextGetData(image));
    const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(image);
    std::vector<UInt8> pass(std::size_t(width), 0);
    UInt8 cancel = 0;
    for (SInt64 y = 0; y < height; ++y) {
      const UInt8* row = base + std::size_t(y) * rowBytes;
      for (int p = 0; p < (gray ? 1 : 3); ++p) {
        if (gray)
          std::copy(row, row + width, pass.begin());
        else
          for (SInt64 x = 0; x < width; ++x) pass[std::size_t(x)] = row[std::size_t(x) * 4 + std::size_t(p) + 1];
        if (process == 1) {
          for (const UInt8 v : encodeEPSRunLengthRow(pass.data(), width)) o.hex(v);
        } else {
          for (const UInt8 v : pass) o.hex(v);
        }
      }
      if (o.pending.size() > 5120 && !o.flush()) return false;
      reportProgressStoreCancelByte(progress, SInt32((y + 1) * 100 / height), &cancel);
      if (cancel) return false;
    }
    if (o.hexOnLine != 0) o.pending += o.lineEnding;
    o.line("grestore");
    o.line("showpage");
    o.line("%%EOF");
    if (!o.flush()) return false;
    out.open = false;
    const OSErr closed = FSCloseFork(out.fork);
    if (closed != noErr) {
      reportFileError(context, closed, name, reportMode);
      return false;
    }
    return true;
  } catch (const std::bad_alloc&) {
    reportFileError(context, memFullErr, name, reportMode);
    return false;
  }
}

}  // namespace od
