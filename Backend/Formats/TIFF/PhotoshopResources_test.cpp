#include "Backend/Formats/TIFF/PhotoshopResources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/CoreContextSupport.h"
#include "Backend/Formats/TIFF/TIFFDirectoryTestSupport.h"
#include "Backend/Formats/TIFF/TIFFTagsMetadataHooks.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {
namespace {

class ResourceBytes {
 public:
  explicit ResourceBytes(bool littleEndian = false) : le_(littleEndian) {}
  ResourceBytes& u8(UInt32 v) { return raw({UInt8(v)}); }
  ResourceBytes& u16(UInt32 v) { return le_ ? raw({UInt8(v), UInt8(v >> 8)}) : raw({UInt8(v >> 8), UInt8(v)}); }
  ResourceBytes& u32(UInt32 v) {
    return le_ ? raw({UInt8(v), UInt8(v >> 8), UInt8(v >> 16), UInt8(v >> 24)})
               : raw({UInt8(v >> 24), UInt8(v >> 16), UInt8(v >> 8), UInt8(v)});
  }
  ResourceBytes& text(const std::string& s) { return raw(std::vector<UInt8>(s.begin(), s.end())); }
  ResourceBytes& raw(const std::vector<UInt8>& b) {
    bytes.insert(bytes.end(), b.begin(), b.end());
    return *this;
  }
  std::vector<UInt8> bytes;

 private:
  bool le_;
};

/// One image resource record, padded as Photoshop pads them.
void addResource(ResourceBytes& out, SInt16 id, const std::string& name, const std::vector<UInt8>& data,
                 const char* signature = "8BIM") {
  out.text(signature).u16(UInt16(id)).u8(UInt32(name.size())).text(name);
  if (name.size() % 2 == 0) out.u8(0);
  out.u32(UInt32(data.size())).raw(data);
  if (data.size() % 2) out.u8(0);
}

std::string handleText(Handle h) { return h ? std::string(*h, size_t(GetHandleSize(h))) : std::string(); }

TEST(PhotoshopResources, ARecordListWithOddAndEvenNamesAndSizesIsAppliedUpToItsEnd) {
  ResourceBytes list;
  // Resolution: 72 pixels per inch across, 50 pixels per centimetre down (127 per inch).
  addResource(list, 1005, "", ResourceBytes().u32(72u << 16).u16(1).u16(1).u32(50u << 16).u16(2).u16(2).bytes);
  addResource(list, 2001, "A", {1, 2, 3, 4, 5});      // odd name, odd size
  addResource(list, 2002, "Bb", {6, 7, 8, 9, 10, 11});  // even name, even size
  addResource(list, 1060, "", std::vector<UInt8>(100, 'x'));  // 100 bytes or less: ignored
  addResource(list, 1060, "xmp", std::vector<UInt8>(120, 'y'));
  addResource(list, 1028, "", {0x1C, 2, 120, 0, 3, 'a', 'b', 'c'});
  addResource(list, 1024, "odd", {0, 1, 2});  // an ID the reader skips
  addResource(list, 2003, "C", {1}, "8BIX");   // the list ends at a foreign signature
  addResource(list, 2004, "D", {1});

  SInt64 iptcBytes = -1;
  TIFFMetadataHooks hooks;
  hooks.parseIPTCDatasetsIntoRecord = [&](ODBContextManager*, const UInt8*, SInt64 n, T_IPTCRecS**, SInt16,
                                          const std::string&, SInt32, SInt32, SInt32) { iptcBytes = n; };
  auto context = test::makeCoreContext();
  auto document = ODDocumentData::create(context.get());
  installTIFFMetadataHooks(hooks);  // in place of the started core's
  parsePhotoshopImageResources(context.get(), document.get(), list.bytes.data(), SInt64(list.bytes.size()), true,
                               true, true, false, 1, "list.psd");
  installTIFFMetadataHooks({});

  const T_BildRecS* r = document->bildPtr();
  EXPECT_DOUBLE_EQ(r->Xdpi, 72.0);
  EXPECT_DOUBLE_EQ(r->Ydpi, 127.0);  // a per-centimetre value converts to dots per inch
  ASSERT_EQ(r->PathAnz, 2);
  EXPECT_EQ(handleText(r->PathArr[0].NameHdl), std::string("\x01" "A"));
  EXPECT_EQ(handleText(r->PathArr[0].DataHdl), std::string("\x01\x02\x03\x04\x05"));
  EXPECT_EQ(r->PathArr[0].ResIndex, 2001);
  EXPECT_EQ(handleText(r->PathArr[1].NameHdl), std::string("\x02" "Bb"));
  EXPECT_EQ(r->PathArr[1].DataLen, 6);
  EXPECT_EQ(handleText(r->XMPHdl), std::string(120, 'y'));
  EXPECT_EQ(iptcBytes, 8);
}

// The resources a rewrite does not make anew are kept, with their names and bytes, for
// the writers to carry back; those it makes (resolution, IPTC, URL, EXIF, XMP, paths)
// are not, and the walk stops where the list does.
TEST(PhotoshopResources, TheResourcesNoWriterMakesAreKeptToBeCarriedBack) {
  ResourceBytes list;
  addResource(list, 1005, "", std::vector<UInt8>(16, 0));
  addResource(list, 1034, "", {1});
  addResource(list, 1028, "", {0x1C, 2, 5});
  addResource(list, 1035, "", {'h', 't', 't', 'p'});
  addResource(list, 1037, "angle", {0, 0, 0, 45});
  addResource(list, 2001, "A", {1, 2, 3});
  addResource(list, 1049, "", {0, 0, 0, 20});
  addResource(list, 1050, "", {1}, "8BIX");
  std::vector<std::string> kept;
  TIFFMetadataHooks hooks;
  hooks.addCarriedImageResource = [&](ODBContextManager*, SInt16 id, const unsigned char* name, const void* data,
                                      SInt64 n, T_IPTCRecS**) {
    kept.push_back(std::to_string(id) + " " + std::string(reinterpret_cast<const char*>(name + 1), name[0]) + " " +
                   std::to_string(n) + " " + std::to_string(static_cast<const UInt8*>(data)[n - 1]));
  };
  installTIFFMetadataHooks(hooks);
  T_IPTCRecS* record = nullptr;
  carryImageResources(nullptr, list.bytes.data(), SInt64(list.bytes.size()), &record);
  installTIFFMetadataHooks({});
  EXPECT_EQ(kept, (std::vector<std::string>{"1034  1 1", "1037 angle 4 45", "1049  4 20"}));
}

TEST(PhotoshopResources, TheIPTCParserSeesOnlyURLAndIPTCRecords) {
  ResourceBytes list;
  addResource(list, 1035, "", {'h', 't', 't', 'p'});
  addResource(list, 1005, "", std::vector<UInt8>(16, 0));
  addResource(list, 1028, "", {0x1C, 2, 5});
  std::vector<std::string> seen;
  TIFFMetadataHooks hooks;
  hooks.setIPTCURL = [&](ODBContextManager*, T_IPTCRecS**, const UInt8* b, SInt64 n) {
    seen.push_back("url " + std::string(reinterpret_cast<const char*>(b), size_t(n)));
  };
  hooks.parseIPTCData = [&](ODBContextManager*, const UInt8*, SInt64 n, T_IPTCRecS**) {
    seen.push_back("iptc " + std::to_string(n));
  };
  installTIFFMetadataHooks(hooks);
  T_IPTCRecS* record = nullptr;
  parsePhotoshopIPTCResources(nullptr, list.bytes.data(), SInt64(list.bytes.size()), &record);
  installTIFFMetadataHooks({});
  EXPECT_EQ(seen, (std::vector<std::string>{"url http", "iptc 3"}));
}

// ---- Document data block --------------------------------------------------------------------

struct Layer {
  SInt32 top, left, bottom, right;
  std::vector<std::vector<UInt8>> packedRows;
  UInt16 firstChannel = 65535;
  UInt16 layerCount = 1;
};

std::vector<UInt8> dataBlock(bool le, const Layer& layer) {
  ResourceBytes b(le);
  b.text("Adobe Photoshop Document Data Block").u8(0);
  const char* signature = le ? "MIB8" : "8BIM";
  // Another block first, of a length that is not a multiple of 4.
  b.text(signature).u32(0x50617474 /* "Patt" */).u32(3).raw({1, 2, 3, 0});
  ResourceBytes info(le);
  info.u16(layer.layerCount).u32(UInt32(layer.top)).u32(UInt32(layer.left)).u32(UInt32(layer.bottom));
  info.u32(UInt32(layer.right)).u16(1).u16(layer.firstChannel).u32(0);
  info.raw(std::vector<UInt8>(12, 0)).u32(4).raw({9, 9, 9, 9});
  info.u16(1);
  for (const auto& row : layer.packedRows) info.u16(UInt16(row.size()));
  for (const auto& row : layer.packedRows) info.raw(row);
  b.text(signature).u32(0x4C617972 /* "Layr" */).u32(UInt32(info.bytes.size())).raw(info.bytes);
  while (b.bytes.size() % 4) b.u8(0);
  return b.bytes;
}

std::vector<UInt8> maskPixels(CGContextRef mask) {
  const auto* p = static_cast<const UInt8*>(CGBitmapContextGetData(mask));
  std::vector<UInt8> out;
  for (size_t y = 0; y < CGBitmapContextGetHeight(mask); ++y)
    for (size_t x = 0; x < CGBitmapContextGetWidth(mask); ++x) out.push_back(p[y * CGBitmapContextGetBytesPerRow(mask) + x]);
  return out;
}

TEST(PhotoshopResources, BigAndLittleEndianDataBlocksGiveOneClippedMask) {
  // A 4 × 3 image; the layer covers rows 1 and 2 and columns -1 to 2: its first column
  // and everything outside it are clipped, image pixels outside the layer stay 255.
  Layer layer{1, -1, 3, 3, {{3, 0, 64, 128, 255}, {0xFD, 200}}};
  const std::vector<UInt8> expected = {255, 255, 255, 255,  //
                                       191, 127, 0, 255,    //
                                       55, 55, 55, 255};
  for (bool le : {false, true}) {
    SCOPED_TRACE(le ? "little-endian" : "big-endian");
    const std::vector<UInt8> block = dataBlock(le, layer);
    auto exact = std::make_unique<UInt8[]>(block.size());
    std::memcpy(exact.get(), block.data(), block.size());
    CGContextRef mask = nullptr;
    readPhotoshopDataBlockMask(nullptr, nullptr, exact.get(), SInt64(block.size()), 4, 3, &mask);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(maskPixels(mask), expected);
    CGContextRelease(mask);
  }
}

TEST(PhotoshopResources, ATIFFMaskIsHeldToWhatTheFileCanBuy) {
  // The mask of tag 37724 is as large as the image: a header of a few bytes claiming
  // 30,000 × 30,000 pixels must not buy 900 MB; the small image still gets its mask.
  struct Case {
    UInt32 width, height;
    bool masked;
  };
  const Case cases[] = {{4, 3, true}, {30000, 30000, false}};
  for (const Case& c : cases) {
    for (bool le : {false, true}) {
      SCOPED_TRACE(std::to_string(c.width) + (le ? " II" : " MM"));
      test::TiffBuilder t(le);
      t.addDirectory({t.longs(256, {c.width}), t.longs(257, {c.height}), t.shorts(258, {8}),
                      t.bytes(37724, 7, dataBlock(le, Layer{1, -1, 3, 3, {{3, 0, 64, 128, 255}, {0xFD, 200}}}))});
      test::ParsedTIFF p;
      p.parse(t.build());
      EXPECT_EQ(p.dir.layerTransparency != nullptr, c.masked);
    }
  }
}

TEST(PhotoshopResources, DataBlocksWithoutAUsableLayerOrWithHostileFieldsGiveNoMaskAndNoStrayRead) {
  struct Case {
    std::string name;
    Layer layer;
    SInt64 cut;  // bytes cut off the end of the block
    bool mask;
  };
  const std::vector<Case> cases = {
      {"two layers", {0, 0, 1, 1, {{0, 0}}, 65535, 2}, 0, false},
      {"colour channel first", {0, 0, 1, 1, {{0, 0}}, 0}, 0, false},
      {"bottom above top", {5, 0, 1, 1, {{0, 0}}}, 0, false},
      {"right of left reversed", {0, 3, 1, 1, {{0, 0}}}, 0, false},
      // Rows whose counts reach past the block decode what is there.
      {"row data cut", {0, 0, 2, 4, {{3, 1, 2, 3, 4}, {0xFD, 7}}}, 6, true},
      // Two billion rows: their counts cannot be in the block.
      {"row counts past the block", {-0x40000000, 0, 0x40000000, 2, {{0, 0}}}, 0, false},
      {"far outside the image", {1000000, 1000000, 1000002, 1000004, {{0xFD, 1}, {0xFD, 1}}}, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<UInt8> block = dataBlock(true, c.layer);
    block.resize(block.size() - size_t(c.cut));
    auto exact = std::make_unique<UInt8[]>(block.size());
    std::memcpy(exact.get(), block.data(), block.size());
    CGContextRef mask = nullptr;
    readPhotoshopDataBlockMask(nullptr, nullptr, exact.get(), SInt64(block.size()), 4, 3, &mask);
    EXPECT_EQ(mask != nullptr, c.mask);
    if (mask) {
      CGContextRelease(mask);
    }
  }
}

}  // namespace
}  // namespace od
