// Test support of the metadata file readers: the outputs of a metadata read freed at the
// end of a test, small TIFF, JPEG and Photoshop-resource structures built in memory,
// XMP packets of a chosen size and ExifTool's answers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Backend/Formats/Metadata/XMPLayer.h"
#include "Backend/Formats/MetadataFiles/FileMetadataBlocks.h"
#include "Backend/Formats/TIFFFiles/TIFFMetadataTestSupport.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/SizedBlock.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "tests/CoreContextSupport.h"
#include "tests/ToolSupport.h"

namespace od::mdtest {

/// One IIM dataset of record 2.
inline Bytes dataset(std::uint8_t record, std::uint8_t number, const Bytes& value) {
  return join({{0x1C, record, number}, be16(unsigned(value.size())), value});
}
/// One JPEG marker segment.
inline Bytes segment(std::uint8_t marker, const Bytes& payload) {
  return join({{0xFF, marker}, be16(unsigned(payload.size() + 2)), payload});
}
/// A Photoshop image resource ("8BIM", id, empty name, length, data padded to even).
inline Bytes resource(unsigned id, const Bytes& data) {
  Bytes r = join({text("8BIM"), be16(id), {0, 0}, be32(std::uint32_t(data.size())), data});
  if (data.size() % 2) r.push_back(0);
  return r;
}
/// An XMP packet of exactly n bytes holding the body (padded with blanks before the
/// trailer).
inline std::string packetOfSize(std::size_t n, const std::string& body) {
  const std::string head = "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>";
  const std::string tail = "</x:xmpmeta><?xpacket end='w'?>";
  std::string p = head + body;
  if (p.size() + tail.size() < n) p += std::string(n - p.size() - tail.size(), ' ');
  return p + tail;
}
/// A packet in RDF form with the description's attributes and elements.
inline std::string rdfPacket(const std::string& attributes, const std::string& elements, std::size_t minimum = 0) {
  const std::string body =
      "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' "
      "xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmlns:photoshop='http://ns.adobe.com/photoshop/1.0/' " +
      attributes + ">" + elements + "</rdf:Description></rdf:RDF>";
  return packetOfSize(minimum, body);
}
/// The APP1 payload of an XMP packet.
inline Bytes xmpPayload(const std::string& packet) {
  return join({text("http://ns.adobe.com/xap/1.0/"), {0}, text(packet)});
}
/// A minimal JPEG stream: SOI, the segments, then enough filler and EOI to pass 128 bytes.
inline Bytes jpegWith(const Bytes& segments) {
  return join({{0xFF, 0xD8}, segments, segment(0xFE, Bytes(130, 'x')), {0xFF, 0xD9}});
}

/// The outputs of readPathMetadataBlocks, freed at the end.
struct MetadataBlocks {
  T_IPTCRecS* iptc = nullptr;
  Handle packet = nullptr;
  XMPMetaObject* xmp = nullptr;
  void* comment = nullptr;
  OSType container = 0;
  MetadataBlocks() = default;
  explicit MetadataBlocks(const std::string& path, ODBContextManager* context = nullptr, bool exifText = false) {
    readPathMetadataBlocks(context, path, &iptc, &packet, &xmp, &comment, &container, exifText);
  }
  ~MetadataBlocks() {
    freeIPTCRecord(&iptc);
    if (packet) DisposeHandle(packet);
    releaseXMPObject(&xmp);
    freeSizedBlock(&comment);
  }
  MetadataBlocks(const MetadataBlocks&) = delete;
  MetadataBlocks& operator=(const MetadataBlocks&) = delete;
  std::string packetText() const {
    return packet ? std::string(*packet, std::size_t(GetHandleSize(packet))) : std::string("<none>");
  }
  std::string commentText() const {
    return comment ? std::string(static_cast<const char*>(comment), std::size_t(getSizedBlockSize(comment)))
                   : std::string("<none>");
  }
};

/// The reference of an existing item.
inline FSRef refOf(const std::string& path) {
  FSRef ref{};
  EXPECT_EQ(FSRefFromPOSIXPath(path, &ref), noErr) << path;
  return ref;
}

inline std::string fourCC(OSType code) {
  std::string s(4, ' ');
  for (int i = 0; i < 4; ++i) s[std::size_t(i)] = char(code >> (24 - 8 * i));
  return code ? s : std::string("0");
}

/// ExifTool's value of one tag (-s3), without the final line feed.
inline std::string exifToolValue(const std::string& path, const std::string& tag, const std::string& extra = "") {
  std::string out = test::captureCommand("exiftool -s3 " + extra + " -" + tag + " '" + path + "' 2>/dev/null");
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

/// The core as installed, with user defaults of the test's own and a scratch folder for
/// the files a test writes its metadata into.
class MetadataFileFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::startCoreAsInstalled());
    context = ODBContextManager::sharedInstance();
    defaults = std::make_shared<ODDictionaryUserDefaults>(ODUserDefaults::defaultsToRegister());
    context->setStandardUserDefaults(defaults);
  }
  void TearDown() override { context->setStandardUserDefaults(nullptr); }
  ODBSharedContextManager* context = nullptr;
  std::shared_ptr<ODDictionaryUserDefaults> defaults;
  test::ScratchFolder folder;
};

/// An MPO stream of n baseline JPEGs: the first carries the MPF index (big- or
/// little-endian), the others follow; the offsets of images 1.. count from the MP header.
inline Bytes makeMPO(const std::vector<Bytes>& images, bool big, std::uint32_t declaredImages = 0) {
  const std::size_t n = images.size();
  auto u16 = [&](unsigned v) { return big ? be16(v) : Bytes{std::uint8_t(v), std::uint8_t(v >> 8)}; };
  auto u32 = [&](std::uint32_t v) {
    return big ? be32(v) : Bytes{std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
  };
  // Header: byte order, 42, directory at 8; three entries; next 0; then the MP entries.
  const std::uint32_t entriesOffset = 8 + 2 + 3 * 12 + 4;
  auto header = [&](const std::vector<std::uint32_t>& offsets) {
    Bytes h = join({big ? text("MM") : text("II"), u16(42), u32(8), u16(3)});
    h = join({h, u16(0xB000), u16(7), u32(4), text("0100")});
    h = join({h, u16(0xB001), u16(4), u32(1), u32(declaredImages ? declaredImages : std::uint32_t(n))});
    h = join({h, u16(0xB002), u16(7), u32(std::uint32_t(16 * n)), u32(entriesOffset), u32(0)});
    for (std::size_t i = 0; i < n; ++i)
      h = join({h, u32(i == 0 ? 0x20030000u : 0), u32(std::uint32_t(images[i].size())), u32(offsets[i]), u32(0)});
    return h;
  };
  std::vector<std::uint32_t> offsets(n, 0);
  const Bytes app2 = segment(0xE2, join({text("MPF"), {0}, header(offsets)}));
  // The index goes behind SOI of the first image; the header starts 8 bytes into the file.
  const std::uint32_t base = 2 + 4 + 4;
  std::uint32_t at = std::uint32_t(images[0].size() + app2.size());
  for (std::size_t i = 1; i < n; ++i) {
    offsets[i] = at - base;
    at += std::uint32_t(images[i].size());
  }
  Bytes out = join({{0xFF, 0xD8}, segment(0xE2, join({text("MPF"), {0}, header(offsets)}))});
  out.insert(out.end(), images[0].begin() + 2, images[0].end());
  for (std::size_t i = 1; i < n; ++i) out.insert(out.end(), images[i].begin(), images[i].end());
  return out;
}

}  // namespace od::mdtest
