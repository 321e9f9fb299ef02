// Shared by the tests of the TIFF writer and the page jobs: documents of every image kind
// the writer knows, saving them, and libtiff's tools as the oracle (tiffinfo must read a
// file without a word on standard error, tiff2rgba gives its pixels, tiffdump its
// directories).
#pragma once

#include <filesystem>

#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/CoreContextSupport.h"
#include "Backend/Formats/Metadata/EXIFRecord.h"
#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Backend/Formats/TIFF/CodecTestTiff.h"
#include "Backend/Formats/TIFFFiles/TIFFWriter.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/Files/TestFolder.h"
#include "Backend/Utils/ODQContexts.h"
#include "Platform/Quartz/CoreGraphics.h"
#include "tests/ToolSupport.h"

namespace od::test {

using Bytes = std::vector<UInt8>;

enum class Kind { bilevel, grey8, grey16, rgb24, rgb48, rgba32, rgba64 };

inline const char* kindName(Kind k) {
  switch (k) {
    case Kind::bilevel: return "bilevel";
    case Kind::grey8: return "grey8";
    case Kind::grey16: return "grey16";
    case Kind::rgb24: return "rgb24";
    case Kind::rgb48: return "rgb48";
    case Kind::rgba32: return "rgba32";
    case Kind::rgba64: return "rgba64";
  }
  return "?";
}

/// The colour of pixel (x, y), component c (0 red, 1 green, 2 blue, 3 alpha).
inline UInt8 sampleAt(std::size_t x, std::size_t y, int c) {
  switch (c) {
    case 0: return UInt8(x * 7 + y * 3);
    case 1: return UInt8(x * y + 40);
    case 2: return UInt8(200 - y * 2);
    default: return UInt8(96 + (x * 5 + y) % 160);  // 96 to 255: never a nearly clear pixel
  }
}

/// A document holding one image of a kind, saved with the dialog's default options.
struct TIFFSaver {
  std::shared_ptr<ODBPrivateContextManager> context = makeCoreContext();
  std::shared_ptr<ODDocumentData> document = ODDocumentData::create(context.get());
  TestFolder folder;
  ODDictionaryUserDefaults options;
  std::string documentName = "Document name";
  CGContextRef image = nullptr;
  std::size_t width = 0, height = 0;
  Kind kind = Kind::rgb24;

  TIFFSaver() {
    registerDefaultTIFFSaveOptions(&options);
    rec()->FarbModus = 4;
    rec()->Xdpi = rec()->Ydpi = 72;
  }
  ~TIFFSaver() {
    freeEXIFStruct(&rec()->EXIFDataPtr);
    freeIPTCRecord(&rec()->IPTCPtr);
    CGContextRelease(image);
  }
  T_BildRecS* rec() { return document->bildPtr(); }

  /// The image and, for the alpha kinds, the document's inverted alpha context.
  void make(Kind k, std::size_t w, std::size_t h) {
    kind = k, width = w, height = h;
    CGContextRelease(image);
    CGContextRef alpha = nullptr;
    switch (k) {
      case Kind::bilevel:
      case Kind::grey8: image = ODQCreateGrayBitmapContext(w, h, 8); break;
      case Kind::grey16: image = ODQCreateGrayBitmapContext(w, h, 16); break;
      case Kind::rgb24:
      case Kind::rgba32: image = ODQCreateXRGBBitmapContext(w, h); break;
      case Kind::rgb48:
      case Kind::rgba64: image = ODQCreateRGB16BitmapContext(w, h, false); break;
    }
    if (k == Kind::rgba32 || k == Kind::rgba64) alpha = ODQCreateGrayBitmapContext(w, h, 8);
    auto* base = static_cast<UInt8*>(CGBitmapContextGetData(image));
    const std::size_t rb = CGBitmapContextGetBytesPerRow(image);
    for (std::size_t y = 0; y < h; ++y) {
      UInt8* p = base + y * rb;
      for (std::size_t x = 0; x < w; ++x) {
        switch (k) {
          case Kind::bilevel: p[x] = (x / 3 + y / 2) % 3 ? 255 : 0; break;
          case Kind::grey8: p[x] = sampleAt(x, y, 0); break;
          case Kind::grey16:
            p[2 * x] = sampleAt(x, y, 1);
            p[2 * x + 1] = sampleAt(x, y, 0);
            break;
          case Kind::rgb24:
          case Kind::rgba32:
            p[4 * x] = 0;
            for (int c = 0; c < 3; ++c) p[4 * x + 1 + std::size_t(c)] = sampleAt(x, y, c);
            break;
          case Kind::rgb48:
          case Kind::rgba64:
            for (int c = 0; c < 4; ++c) {
              p[8 * x + 2 * std::size_t(c)] = UInt8(x + y);
              p[8 * x + 2 * std::size_t(c) + 1] = c == 3 ? 255 : sampleAt(x, y, c);
            }
            break;
        }
      }
      if (alpha) {
        UInt8* a = static_cast<UInt8*>(CGBitmapContextGetData(alpha)) + y * CGBitmapContextGetBytesPerRow(alpha);
        for (std::size_t x = 0; x < w; ++x) a[x] = UInt8(255 - sampleAt(x, y, 3));
      }
    }
    setCurrentImageContext(document.get(), image);
    setCurrentAlphaContext(document.get(), alpha);
    CGContextRelease(alpha);
    setImageDimensions(document.get(), SInt64(w), SInt64(h));
  }

  bool save(const std::string& name = "out.tif", int alertMode = 1, ProgressReporter* progress = nullptr) {
    const FSRef ref = folder.ref();
    return writeTIFFImage(context.get(), document.get(), image, SInt64(width), SInt64(height), name, rec()->Xdpi,
                          rec()->Ydpi, &ref, &options, alertMode, progress, nullptr, &documentName);
  }
  std::string path(const std::string& name = "out.tif") const { return folder.at(name); }
  Bytes file(const std::string& name = "out.tif") const { return readFileBytes(folder.at(name)); }

  /// The source pixels as tiff2rgba gives them (R, G, B, A; colours over alpha
  /// premultiplied as libtiff does).
  Bytes expectedRGBA() const {
    Bytes out;
    for (std::size_t y = 0; y < height; ++y)
      for (std::size_t x = 0; x < width; ++x) {
        UInt8 r = 0, g = 0, b = 0, a = 255;
        switch (kind) {
          case Kind::bilevel: r = g = b = (x / 3 + y / 2) % 3 ? 255 : 0; break;
          case Kind::grey8:
          case Kind::grey16: r = g = b = sampleAt(x, y, 0); break;
          default:
            r = sampleAt(x, y, 0), g = sampleAt(x, y, 1), b = sampleAt(x, y, 2);
            if (kind == Kind::rgba32 || kind == Kind::rgba64) {
              a = sampleAt(x, y, 3);
              r = UInt8((r * a + 127) / 255), g = UInt8((g * a + 127) / 255), b = UInt8((b * a + 127) / 255);
            }
        }
        out.insert(out.end(), {r, g, b, a});
      }
    return out;
  }
};

/// What tiffinfo writes to standard error about a file (empty for a clean file).
inline std::string tiffinfoComplaints(const std::string& path) {
  return captureCommand("{ tiffinfo -D " + path + " 2>&1 1>/dev/null; }");
}

/// The pixels of a file as tiff2rgba gives them; empty when it fails.
inline Bytes tiff2rgbaPixels(const std::string& path, const std::string& scratch) {
  if (!runCommand("tiff2rgba -c none " + path + " " + scratch)) return {};
  return readTestTiff(readFileBytes(scratch)).data;
}

/// What libtiff's tools make of many files, from one shell run (a tool start from the test
/// process costs far more than one from a shell): for each file what tiffinfo -D wrote on
/// standard error (as tiffinfoComplaints) and the pixels tiff2rgba gives (as
/// tiff2rgbaPixels: empty when it fails).
struct LibtiffReading {
  std::string complaints;
  Bytes pixels;
};
inline std::vector<LibtiffReading> libtiffReadings(const std::vector<std::string>& paths) {
  TestFolder scratch;
  std::string list;
  for (const std::string& path : paths) list += path + "\n";
  scratch.write("files.txt", list);
  const std::string out = "'" + scratch.path + "'/", files = "'" + scratch.at("files.txt") + "'";
  // tiffinfo reads every file in one start; only when it complains is each file read on
  // its own, to tell whose the complaint is.
  runCommand("{ xargs -d '\\n' tiffinfo -D <" + files + " 2>" + out + "all.err >/dev/null; }");
  const bool complaints = !scratch.read("all.err").empty();
  runCommand("n=0; while IFS= read -r f; do " +
             std::string(complaints ? "tiffinfo -D \"$f\" 2>" + out + "$n.err >/dev/null; " : "") +
             "tiff2rgba -c none \"$f\" " + out + "$n.rgba >/dev/null 2>&1 || rm -f " + out + "$n.rgba; "
             "n=$((n + 1)); done <" + files);
  std::vector<LibtiffReading> readings(paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::string n = std::to_string(i);
    if (complaints) readings[i].complaints = scratch.read(n + ".err");
    if (std::filesystem::exists(scratch.at(n + ".rgba")))
      readings[i].pixels = readTestTiff(readFileBytes(scratch.at(n + ".rgba"))).data;
  }
  return readings;
}

/// The (tag, type name, count) of every entry tiffdump shows, directory by directory.
inline std::vector<std::vector<std::tuple<int, std::string, long>>> tiffdumpDirectories(const std::string& path) {
  std::vector<std::vector<std::tuple<int, std::string, long>>> out;
  const std::string text = captureCommand("tiffdump " + path);
  // "Name (tag) TYPE (n) count<...>" or, for a tag libtiff does not name, "tag (0x..) TYPE ...".
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("Directory ", 0) == 0) {
      out.emplace_back();
      continue;
    }
    std::istringstream words(line);
    std::string name, tag, type, number, count;
    if (out.empty() || !(words >> name >> tag >> type >> number >> count)) continue;
    if (tag.size() < 3 || tag.front() != '(' || number.front() != '(' || count.find('<') == std::string::npos)
      continue;
    const bool unnamed = tag.rfind("(0x", 0) == 0;
    out.back().emplace_back(std::stoi(unnamed ? name : tag.substr(1)), type, std::stol(count));
  }
  return out;
}

}  // namespace od::test
