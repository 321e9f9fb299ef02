// Shared by the tests of this folder: a reader's document with a quiet context, the
// frame's argument records over in-memory bytes, and a folder to write files into.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Backend/Formats/Codec/CodecFrame.h"
#include "Backend/Formats/Raster/PNGTestSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/ODGWorld.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/ProgressReporter.h"

namespace od::test {

inline void be16(Bytes& b, int v) {
  b.push_back(UInt8(v >> 8));
  b.push_back(UInt8(v));
}

/// R, G, B of every pixel (alpha dropped).
inline Bytes rgbOf(const Bytes& rgba) {
  Bytes out;
  for (std::size_t i = 0; i < rgba.size(); i += 4) out.insert(out.end(), rgba.begin() + i, rgba.begin() + i + 3);
  return out;
}

/// An xRGB context whose pixels are the given R, G, B triples, top row first.
inline CGContextRef xrgbImage(SInt64 width, SInt64 height, const Bytes& rgb) {
  CGContextRef c = ODQCreateXRGBBitmapContext(std::size_t(width), std::size_t(height));
  auto* p = static_cast<UInt8*>(CGBitmapContextGetData(c));
  const std::size_t rb = CGBitmapContextGetBytesPerRow(c);
  for (SInt64 i = 0; i < width * height; ++i) {
    UInt8* d = p + std::size_t(i / width) * rb + std::size_t(i % width) * 4;
    d[0] = 0, d[1] = rgb[std::size_t(3 * i)], d[2] = rgb[std::size_t(3 * i + 1)], d[3] = rgb[std::size_t(3 * i + 2)];
  }
  return c;
}

struct CodecHarness {
  std::shared_ptr<ODBPrivateContextManager> context = makeCoreContext();
  std::shared_ptr<ODDocumentData> document = ODDocumentData::create(context.get());
  UInt8 cancel = 0;
  T_BildRecS* rec() { return document->bildPtr(); }
  CodecReadArgs args(const Bytes& bytes, const std::string& name = "test", ProgressReporter* progress = nullptr) {
    CodecReadArgs a;
    a.context = context.get();
    a.document = document.get();
    a.bytes = bytes.data();
    a.length = SInt64(bytes.size());
    a.fileName = name;
    a.alertKind = 1;
    a.progress = progress;
    a.cancelOut = &cancel;
    return a;
  }
  std::string verfahren() { return std::string(reinterpret_cast<char*>(rec()->Verfahren + 1), rec()->Verfahren[0]); }
  Bytes rgba() { return documentRGBA(document.get()); }
  std::string comment() {
    const void* c = rec()->KommentarPtr;
    return c ? std::string(static_cast<const char*>(c), getSizedBlockSize(c)) : std::string();
  }
};

/// The current layer's samples: 16-bit values of 16-bit contexts (little-endian in memory),
/// other depths byte by byte.
inline std::vector<UInt32> layerSamples(CodecHarness& h) {
  CGContextRef c = getCurrentImageContext(h.document.get());
  std::vector<UInt32> v;
  if (!c) return v;
  const auto* base = static_cast<const UInt8*>(CGBitmapContextGetData(c));
  const SInt64 bits = SInt64(CGBitmapContextGetBitsPerPixel(c)), rowBytes = SInt64(CGBitmapContextGetBytesPerRow(c));
  for (SInt64 y = 0; y < h.rec()->Hoehe; ++y)
    for (SInt64 x = 0; x < h.rec()->Breite; ++x) {
      const UInt8* p = base + y * rowBytes;
      v.push_back(bits == 16 ? UInt32(p[2 * x]) | UInt32(p[2 * x + 1]) << 8 : p[x * bits / 8]);
    }
  return v;
}

/// A progress reporter whose callback asks to stop at the first report.
struct CancellingProgress {
  static void callback(SInt16, void*, const std::string*, UInt8* cancel) { *cancel = 1; }
  ProgressReporter reporter{callback, nullptr};
};

/// A writer's record for a file in a scratch folder, with options of its own.
struct WriteTarget {
  ScratchFolder folder;
  ODDictionaryUserDefaults options;
  FSRef written{};
  CodecWriteArgs args(ODBContextManager* context, ODDocumentData* document, CGContextRef image,
                      const std::string& name) {
    CodecWriteArgs a;
    a.context = context;
    a.document = document;
    a.image = image;
    a.width = SInt64(CGBitmapContextGetWidth(image));
    a.height = SInt64(CGBitmapContextGetHeight(image));
    a.fileName = name;
    FSRefFromPOSIXPath(folder.path(), &a.folder);
    a.options = &options;
    a.alertKind = 1;
    a.written = &written;
    return a;
  }
};

}  // namespace od::test
