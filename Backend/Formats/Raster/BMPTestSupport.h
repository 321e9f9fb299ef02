// Shared by the bitmap tests of this folder: bitmap files built in memory and a reader
// whose document's pixels come back as R, G, B, A bytes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Backend/Formats/Raster/BMPReader.h"
#include "Backend/Formats/Raster/PNGTestSupport.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"

namespace od::test {

inline void appendLE16(Bytes& b, std::uint32_t v) {
  b.push_back(UInt8(v));
  b.push_back(UInt8(v >> 8));
}
inline void appendLE32(Bytes& b, std::uint32_t v) {
  appendLE16(b, v & 0xFFFF);
  appendLE16(b, v >> 16);
}

/// A bitmap file: file header, an info header of headerSize bytes (fields beyond the
/// header's size left out, masks at 40 when given), the colour table and the pixels.
struct TestBMPFile {
  std::uint32_t headerSize = 40;
  std::int32_t width = 1;
  std::int32_t height = 1;
  std::uint16_t bitCount = 24;
  std::uint32_t compression = 0;
  std::uint32_t coloursUsed = 0;
  std::vector<std::uint32_t> masks;    // written at offset 40 of the header
  Bytes colourTable;                    // as it stands in the file
  Bytes pixels;
};

inline Bytes bmpFile(const TestBMPFile& s) {
  Bytes info;
  appendLE32(info, s.headerSize);
  appendLE32(info, std::uint32_t(s.width));
  appendLE32(info, std::uint32_t(s.height));
  appendLE16(info, 1);
  appendLE16(info, s.bitCount);
  appendLE32(info, s.compression);
  appendLE32(info, std::uint32_t(s.pixels.size()));
  appendLE32(info, 2835);
  appendLE32(info, 2835);
  appendLE32(info, s.coloursUsed);
  appendLE32(info, 0);
  for (std::uint32_t m : s.masks) appendLE32(info, m);
  info.resize(s.headerSize, 0);
  const std::uint32_t offset = std::uint32_t(14 + info.size() + s.colourTable.size());
  Bytes f = {'B', 'M'};
  appendLE32(f, std::uint32_t(offset + s.pixels.size()));
  appendLE32(f, 0);
  appendLE32(f, offset);
  f.insert(f.end(), info.begin(), info.end());
  f.insert(f.end(), s.colourTable.begin(), s.colourTable.end());
  f.insert(f.end(), s.pixels.begin(), s.pixels.end());
  return f;
}

struct BMPReaderHarness {
  std::shared_ptr<ODBPrivateContextManager> context = makeCoreContext();
  std::shared_ptr<ODDocumentData> document = ODDocumentData::create(context.get());
  T_BildRecS* rec() { return document->bildPtr(); }
  bool read(const Bytes& bytes, const std::string& name = "test.bmp", bool skipRunLength = false) {
    return readBMPImage(context.get(), document.get(), bytes.data(), SInt64(bytes.size()), name, skipRunLength, 1,
                        nullptr);
  }
  std::string verfahren() { return std::string(reinterpret_cast<char*>(rec()->Verfahren + 1), rec()->Verfahren[0]); }
  Bytes rgba() { return documentRGBA(document.get()); }
  bool hasAlpha() { return getCurrentAlphaContext(document.get()) != nullptr; }
};

}  // namespace od::test
